/* A program that is hard on its debugger, in the ways its arguments ask for:
 *   child  it forks a child first, which outlives it (the child sleeps for a minute)
 *   segv   after its error it writes through a null pointer, with the checker's own
 *          handler of the fault off, so that the signal ends it
 *   wait   after its error it sleeps for a minute before it ends
 * Whatever it is asked, it errs once.  Without arguments it errs and ends, as the other
 * samples do.  Markers as in demo.c; the fault's line is marked "mv:fault SIGSEGV". */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The checker would catch the fault and make a report of it. */
const char* __asan_default_options(void) {
  return "handle_segv=0";
}

volatile int g_past_end = 8;
int* volatile g_nowhere;

static void overflow_heap_block(void) {
  char* volatile block = malloc(8);
  block[g_past_end] = 1; /* mv:expect heap-buffer-overflow */
  free(block);
}

static int asked(int argc, char** argv, const char* what) {
  for (int i = 1; i < argc; i++)
    if (strcmp(argv[i], what) == 0) return 1;
  return 0;
}

int main(int argc, char** argv) {
  if (asked(argc, argv, "child")) {
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
      sleep(60);
      _exit(0);
    }
    printf("unruly: child %d\n", (int)child);
    fflush(stdout);
  }
  overflow_heap_block();
  if (asked(argc, argv, "segv")) *g_nowhere = 1; /* mv:fault SIGSEGV */
  if (asked(argc, argv, "wait")) {
    printf("unruly: waiting\n");
    fflush(stdout);
    sleep(60);
  }
  printf("unruly: ends\n");
  return 0;
}
