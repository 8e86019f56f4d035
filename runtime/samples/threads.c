/* Two threads that err at the same moment, each at its own site, so that their reports
 * meet in the run-time.  Markers as in demo.c; the threads' order is not fixed. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

volatile int g_past_end = 8;
static pthread_barrier_t g_both_ready;

static void* overflow_heap_block(void* unused) {
  (void)unused;
  char* volatile block = malloc(8);
  pthread_barrier_wait(&g_both_ready);
  block[g_past_end] = 1; /* mv:expect heap-buffer-overflow */
  free(block);
  return NULL;
}

static void* use_after_free(void* unused) {
  (void)unused;
  int* volatile block = malloc(4 * sizeof(int));
  free(block);
  pthread_barrier_wait(&g_both_ready);
  block[2] = 1; /* mv:expect heap-use-after-free */
  return NULL;
}

int main(void) {
  pthread_t first, second;
  pthread_barrier_init(&g_both_ready, NULL, 2);
  pthread_create(&first, NULL, overflow_heap_block, NULL);
  pthread_create(&second, NULL, use_after_free, NULL);
  pthread_join(first, NULL);
  pthread_join(second, NULL);
  pthread_barrier_destroy(&g_both_ready);
  printf("threads: both have ended\n");
  return 0;
}
