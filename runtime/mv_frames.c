/* Telling the program's frames from the checker's and the system's; see mv_frames.h. */
#define _GNU_SOURCE
#include "mv_frames.h"

#include <dlfcn.h>
#include <string.h>

static int starts_with(const char* s, const char* prefix) {
  return strncmp(s, prefix, strlen(prefix)) == 0;
}

static const char* base_name(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

static int name_starts_with_any(const char* name, const char* const* prefixes, size_t count) {
  for (size_t i = 0; i < count; i++)
    if (starts_with(name, prefixes[i])) return 1;
  return 0;
}

/* The checker's libraries: gcc's, and clang's when it is linked as a shared library. */
static const char* const kCheckerLibraries[] = {"libasan.so", "libclang_rt.asan"};

/* The C library (with the threads library that older versions kept apart) and the dynamic
 * loader, in both widths. */
static const char* const kSystemLibraries[] = {"libc.so.", "libpthread.so.", "ld-linux"};

#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

static int is_checker_library(const char* path) {
  return name_starts_with_any(base_name(path), kCheckerLibraries, COUNT(kCheckerLibraries));
}

static int is_system_library(const char* path) {
  return is_checker_library(path) ||
         name_starts_with_any(base_name(path), kSystemLibraries, COUNT(kSystemLibraries));
}

/* What a checker linked into the program exports: its interface, its interceptors, and
 * the C++ allocation operators it replaces. */
static const char* const kCheckerNames[] = {"__interceptor_", "__asan_",  "__sanitizer_",
                                            "__lsan_",        "__ubsan_", "_Znw",
                                            "_Zna",           "_Zdl",     "_Zda"};

static int is_checker_function(const Dl_info* info) {
  if (!info->dli_sname || !info->dli_saddr) return 0;
  if (name_starts_with_any(info->dli_sname, kCheckerNames, COUNT(kCheckerNames))) return 1;
  /* An intercepted C library function (free, memcpy, ...) is also exported under its
   * plain name, an alias of its __interceptor_ name. */
  static const char kPrefix[] = "__interceptor_";
  char name[256];
  size_t length = strlen(info->dli_sname);
  if (sizeof kPrefix + length > sizeof name) return 0;
  memcpy(name, kPrefix, sizeof kPrefix - 1);
  memcpy(name + sizeof kPrefix - 1, info->dli_sname, length + 1);
  void* interceptor = dlsym(RTLD_DEFAULT, name);
  return interceptor != NULL && interceptor == info->dli_saddr;
}

void mv_module_map_init(struct mv_module_map* map, uintptr_t checker_code, uintptr_t runtime_code) {
  memset(map, 0, sizeof *map);
  Dl_info info;
  if (checker_code != 0 && dladdr((const void*)checker_code, &info) && info.dli_fname) {
    map->checker_base = (uintptr_t)info.dli_fbase;
    map->checker_is_library = is_checker_library(info.dli_fname);
  }
  if (runtime_code != 0 && dladdr((const void*)runtime_code, &info))
    map->runtime_base = (uintptr_t)info.dli_fbase;
}

/* Where a frame's code is. */
enum frame_owner {
  FRAME_FOREIGN,        /* the C library, the dynamic loader, this run-time, a checker library */
  FRAME_CHECKER_NAMED,  /* a function the checker exports, in the checker's module */
  FRAME_CHECKER_MODULE, /* anything else in the module the checker is linked into */
  FRAME_OWN             /* the program's own code in a module of its own */
};

static enum frame_owner owner_of(const struct mv_module_map* map, uintptr_t address) {
  Dl_info info;
  /* Code in no module at all (generated at run time) is not known to be anyone else's. */
  if (!dladdr((const void*)address, &info) || !info.dli_fname) return FRAME_OWN;
  uintptr_t base = (uintptr_t)info.dli_fbase;
  if (map->runtime_base != 0 && base == map->runtime_base) return FRAME_FOREIGN;
  if (map->checker_base != 0 && base == map->checker_base) {
    if (map->checker_is_library) return FRAME_FOREIGN;
    return is_checker_function(&info) ? FRAME_CHECKER_NAMED : FRAME_CHECKER_MODULE;
  }
  return is_system_library(info.dli_fname) ? FRAME_FOREIGN : FRAME_OWN;
}

size_t mv_first_own_frame(const struct mv_module_map* map, const uint64_t* frames, size_t count) {
  size_t i = 0;
  while (i < count) {
    enum frame_owner owner = owner_of(map, (uintptr_t)frames[i]);
    if (owner == FRAME_OWN) return i;
    if (owner != FRAME_CHECKER_MODULE) {
      i++;
      continue;
    }
    /* Where the run of such frames returns to decides whose they are. */
    size_t end = i + 1;
    enum frame_owner beyond = FRAME_FOREIGN;
    while (end < count && (beyond = owner_of(map, (uintptr_t)frames[end])) == FRAME_CHECKER_MODULE)
      end++;
    if (end == count || beyond != FRAME_CHECKER_NAMED) return i;
    i = end + 1;
  }
  return count;
}
