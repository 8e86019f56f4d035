/* An error, then an exec of the program named by argument 1 (without one it ends), from
 * the main thread or, with "thread" as argument 2, from a thread of its own.  The new image brings
 * its own debugging information, whose link units the debugger meets afresh; its errors must be
 * filed against its own files.  Marker as in demo.c. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* An index the compiler cannot see through. */
volatile int g_past_end = 16;

static void* exec_program(void* program) {
  char* arguments[] = {program, NULL};
  execv(program, arguments);
  perror("exec: execv");
  exit(2);
}

int main(int argc, char** argv) {
  char* block = calloc(16, 1);
  char past_end = block[g_past_end]; /* mv:expect heap-buffer-overflow */
  printf("exec: read past a block: %d\n", past_end);
  if (argc < 2) {
    printf("exec: no program to exec\n");
    return 0;
  }
  fflush(stdout);
  if (argc > 2 && strcmp(argv[2], "thread") == 0) {
    pthread_t thread;
    if (pthread_create(&thread, NULL, exec_program, argv[1]) != 0) return 2;
    pthread_join(thread, NULL);
    return 2;
  }
  exec_program(argv[1]);
}
