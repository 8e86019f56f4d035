/* A program whose error happens in a child of fork, which a debugger may not follow:
 * then the child is not traced, and must not trap.  Markers as in demo.c. */
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

volatile int g_past_end = 8;

static void overflow_heap_block(void) {
  char* volatile block = malloc(8);
  block[g_past_end] = 1; /* mv:expect heap-buffer-overflow */
  free(block);
}

int main(void) {
  fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    overflow_heap_block();
    _exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return 1;
  if (WIFSIGNALED(status))
    printf("fork: the child was ended by signal %d\n", WTERMSIG(status));
  else
    printf("fork: the child ended with status %d\n", WEXITSTATUS(status));
  return 0;
}
