/* The checker's run-time inside the debugged program.
 *
 * At load it registers a report callback with the checker.  Every report is rendered in
 * the package's format (mv_report.h), its error's address is chosen (mv_frames.h), and
 * the report goes to the debugger by a trap (mv_event.h) and, for tests and people
 * without a debugger, to the file MV_RUNTIME_REPORTS names.
 *
 * This file is never built with the checker's instrumentation: it runs inside the
 * checker's report.  The checker is reached through weak references, resolved at load
 * from the program (clang links the checker into it) or from libasan.so (gcc). */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sanitizer/asan_interface.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

#include "mv_event.h"
#include "mv_frames.h"
#include "mv_report.h"

#pragma weak __asan_set_error_report_callback

/* The debugger reads the struct before it knows the program's width. */
_Static_assert(sizeof(struct mv_event) == 56, "mv_event has one layout in both widths");
_Static_assert(offsetof(struct mv_event, address) == 16, "mv_event has one layout in both widths");

/* The IDE's debugger writes its source path here; the program may read it. */
__attribute__((visibility("default"), used)) char __MV_DBG_SRCPATH[MV_SRCPATH_SIZE];

static struct {
  int traps; /* a debugger that speaks mv_event.h traces this process */
  char reports_path[PATH_MAX];
  int reports_failed; /* the file could not be written: said once, not again */
  struct mv_module_map modules;
} g_runtime;

/* One report at a time, from rendering to the debugger's resuming the trap: the buffers
 * below are the report the debugger reads. */
static pthread_mutex_t g_report_lock = PTHREAD_MUTEX_INITIALIZER;
static char g_plain_text[MV_CHECKER_TEXT_MAX + 1];
static char g_rendered[MV_RENDERED_MAX];

static void say(const char* what, const char* detail) {
  fprintf(stderr, "marvolt run-time: %s%s\n", what, detail);
}

/* ---- The debugger ---- */

static int debugger_asked(void) {
  const char* value = getenv("MV_DEBUGGER");
  return value != NULL && strcmp(value, "1") == 0;
}

/* Without /proc the process counts as untraced: a trap nobody catches ends the program. */
static int traced(void) {
  char status[8192];
  size_t length = 0;
  int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  for (;;) {
    ssize_t n = read(fd, status + length, sizeof status - 1 - length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    length += (size_t)n;
    if (length == sizeof status - 1) break;
  }
  close(fd);
  status[length] = '\0';
  const char* field = strstr(status, "\nTracerPid:");
  return field != NULL && strtol(field + strlen("\nTracerPid:"), NULL, 10) != 0;
}

/* The debugger reads the struct's address from the accumulator, eax or rax. */
static void trap(struct mv_event* event) {
  __asm__ volatile("int3" : : "a"(event) : "memory");
}

static void fill_event(struct mv_event* event, enum mv_event_kind kind) {
  memset(event, 0, sizeof *event);
  event->magic = MV_EVENT_MAGIC;
  event->version = MV_EVENT_VERSION;
  event->kind = kind;
  event->srcpath = (uint64_t)(uintptr_t)__MV_DBG_SRCPATH;
  event->srcpath_size = MV_SRCPATH_SIZE;
}

static void announce(void) {
  struct mv_event event;
  fill_event(&event, MV_EVENT_ANNOUNCE);
  trap(&event);
}

static void trap_error(uint64_t address, pid_t thread, size_t length) {
  struct mv_event event;
  fill_event(&event, MV_EVENT_ERROR);
  event.thread = (uint32_t)thread;
  event.address = address;
  event.text = (uint64_t)(uintptr_t)g_rendered;
  event.text_length = length;
  trap(&event);
}

/* ---- The reports file ---- */

static void append_report(uint64_t address, pid_t thread, size_t length) {
  char header[160];
  int header_length = snprintf(header, sizeof header,
                               "--- marvolt report: pid %ld, thread %ld, error address 0x%llx, "
                               "%zu bytes ---\n",
                               (long)getpid(), (long)thread, (unsigned long long)address, length);
  struct iovec parts[2] = {{header, (size_t)header_length}, {g_rendered, length}};
  int fd = open(g_runtime.reports_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  /* One write, so that the processes of a test that share the file cannot interleave. */
  ssize_t written = fd < 0 ? -1 : writev(fd, parts, 2);
  int error = errno;
  if (fd >= 0) close(fd);
  if (written == (ssize_t)(parts[0].iov_len + parts[1].iov_len) || g_runtime.reports_failed) return;
  g_runtime.reports_failed = 1;
  char detail[PATH_MAX + 64];
  snprintf(detail, sizeof detail, "%s: %s", g_runtime.reports_path,
           written < 0 ? strerror(error) : "written only in part");
  say("cannot append reports to ", detail);
}

/* ---- The checker's report ---- */

static uint64_t error_address(const struct mv_error_stack* stack) {
  size_t own = mv_first_own_frame(&g_runtime.modules, stack->frames, stack->count);
  if (own < stack->count) return stack->frames[own];
  /* A stack wholly outside the program: its innermost frame is the best there is. */
  return stack->count > 0 ? stack->frames[0] : 0;
}

static void on_checker_report(const char* text) {
  pthread_mutex_lock(&g_report_lock);
  mv_strip_colours(text, g_plain_text, sizeof g_plain_text);
  struct mv_error_stack stack;
  size_t length = mv_render_report(g_plain_text, g_rendered, sizeof g_rendered, &stack);
  uint64_t address = error_address(&stack);
  pid_t thread = gettid();
  if (g_runtime.reports_path[0] != '\0') append_report(address, thread, length);
  if (g_runtime.traps) trap_error(address, thread, length);
  pthread_mutex_unlock(&g_report_lock);
}

/* A child of fork is traced only when the debugger follows forks: an int3 in a child it
 * does not follow would end the child.  The child's one thread holds no report. */
static void after_fork_in_child(void) {
  pthread_mutex_init(&g_report_lock, NULL);
  if (g_runtime.traps) g_runtime.traps = traced();
}

static void read_reports_path(void) {
  const char* path = getenv("MV_RUNTIME_REPORTS");
  if (path == NULL || path[0] == '\0') return;
  if (strlen(path) >= sizeof g_runtime.reports_path) {
    say("MV_RUNTIME_REPORTS is longer than a path can be; no reports file", "");
    return;
  }
  strcpy(g_runtime.reports_path, path);
}

__attribute__((constructor)) static void mv_runtime_load(void) {
  /* A program without the checker (the checker's own symbolizer, started with the same
   * environment, is one) has nothing to report and no business trapping. */
  if (!__asan_set_error_report_callback) return;
#ifdef MV_RUNTIME_SHARED
  uintptr_t runtime_code = (uintptr_t)&mv_runtime_load;
#else
  /* Linked into the program, the run-time shares its module, and none of its functions
   * can be on an error's stack: they run inside the checker's report, after the stack
   * was taken. */
  uintptr_t runtime_code = 0;
#endif
  mv_module_map_init(&g_runtime.modules, (uintptr_t)&__asan_set_error_report_callback,
                     runtime_code);
  read_reports_path();
  g_runtime.traps = debugger_asked() && traced();
  /* Otherwise a report would go nowhere: leave the checker, and a callback the program
   * may register itself, alone. */
  if (!g_runtime.traps && g_runtime.reports_path[0] == '\0') return;
  pthread_atfork(NULL, NULL, after_fork_in_child);
  __asan_set_error_report_callback(on_checker_report);
  if (g_runtime.traps) announce();
}
