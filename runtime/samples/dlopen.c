/* An error, then a library loaded with dlopen, and an error inside it.  The first report
 * has the checker's symbolizer map the files it reads, read-only, beside the loaded
 * images; the library's error lies in a module the debugger has not seen yet.  Markers as
 * in demo.c.
 *
 * The same source is the library, built with MV_SAMPLE_LIBRARY defined; the program,
 * built with MV_SAMPLE_LIBRARY_NAME, loads it from its own folder. */
#include <stdlib.h>

/* An index the compiler cannot see through; each module has its own, as two globals of
 * one name would be an error of their own. */
static volatile int g_past_end = 16;

#ifndef MV_SAMPLE_LIBRARY

#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(void) {
  char* block = calloc(16, 1);
  /* Reads: a write past the block would change the allocator's next header. */
  char past_end = block[g_past_end]; /* mv:expect heap-buffer-overflow */
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return 2;
  path[length] = '\0';
  char* slash = strrchr(path, '/');
  if (!slash || (size_t)(slash + 1 - path) + strlen(MV_SAMPLE_LIBRARY_NAME) >= sizeof path)
    return 2;
  strcpy(slash + 1, MV_SAMPLE_LIBRARY_NAME);
  void* library = dlopen(path, RTLD_NOW);
  if (!library) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 2;
  }
  int (*overflow)(char*) = (int (*)(char*))dlsym(library, "library_overflow");
  if (!overflow) return 2;
  printf("dlopen: read past the block: %d\n", past_end + overflow(block));
  free(block);
  printf("dlopen: after the library's error\n");
  return 0;
}

#else

int library_overflow(char* volatile block) {
  return block[g_past_end]; /* mv:expect heap-buffer-overflow */
}

#endif
