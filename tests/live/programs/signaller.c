/* Raises SIGUSR1, which its handler counts, then exits with the count as its status; with
 * argument "unhandled" it raises SIGTERM afterwards, which ends it. */
#include <signal.h>
#include <stdio.h>
#include <string.h>

static volatile sig_atomic_t handled;

static void count(int signal) {
  (void)signal;
  ++handled;
}

int main(int argc, char** argv) {
  signal(SIGUSR1, count);
  raise(SIGUSR1);
  printf("handled %d\n", (int)handled);
  fflush(stdout);
  if (argc > 1 && strcmp(argv[1], "unhandled") == 0) raise(SIGTERM);
  return (int)handled;
}
