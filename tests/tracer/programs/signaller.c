/* Raises SIGUSR1 and forks a child that exits at once, so that SIGCHLD arrives too; a
 * handler counts both, and the program exits with the count as its status.  With
 * argument "unhandled" it raises SIGTERM afterwards, which ends it. */
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

static volatile sig_atomic_t handled;

static void count(int signal) {
  (void)signal;
  ++handled;
}

int main(int argc, char** argv) {
  signal(SIGUSR1, count);
  signal(SIGCHLD, count);
  raise(SIGUSR1);
  pid_t child = fork();
  if (child == 0) _exit(0);
  while (waitpid(child, NULL, 0) < 0) {
  }
  printf("handled %d\n", (int)handled);
  fflush(stdout);
  if (argc > 1 && strcmp(argv[1], "unhandled") == 0) raise(SIGTERM);
  return (int)handled;
}
