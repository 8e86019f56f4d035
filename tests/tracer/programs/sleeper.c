/* Blocks forever in three threads. */
#include <pthread.h>
#include <unistd.h>

static void* block(void* unused) {
  (void)unused;
  /* pause returns after a handled signal, so the loop puts the thread back to sleep. */
  for (;;) pause();
  return NULL;
}

int main(void) {
  pthread_t threads[2];
  for (int i = 0; i < 2; ++i) pthread_create(&threads[i], NULL, block, NULL);
  block(NULL);
  return 0;
}
