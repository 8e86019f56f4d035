/* Starts and ends threads without pause, each adding to `progress` as the main thread
 * does, until it is killed. */
#include <pthread.h>

volatile unsigned long progress;

static void* work(void* unused) {
  (void)unused;
  for (int i = 0; i < 1000; ++i) ++progress;
  return NULL;
}

int main(void) {
  for (;;) {
    pthread_t threads[3];
    for (int i = 0; i < 3; ++i) pthread_create(&threads[i], NULL, work, NULL);
    ++progress;
    for (int i = 0; i < 3; ++i) pthread_join(threads[i], NULL);
  }
}
