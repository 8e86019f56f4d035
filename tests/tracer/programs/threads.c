/* Two threads that report an error each, both at once, while the main thread waits. */
#include <pthread.h>
#include <stdio.h>

#include "mvtrap.h"

char __MV_DBG_SRCPATH[MV_SRCPATH_SIZE];

static pthread_barrier_t ready;

void thread_site(void) { puts("site"); } /* mv:mark thread_site */

static void* report_error(void* unused) {
  (void)unused;
  pthread_barrier_wait(&ready);
  mv_error(mv_address(thread_site), "Thread error\r\n");
  return NULL;
}

int main(void) {
  pthread_t threads[2];
  pthread_barrier_init(&ready, NULL, 2);
  for (int i = 0; i < 2; ++i) pthread_create(&threads[i], NULL, report_error, NULL);
  for (int i = 0; i < 2; ++i) pthread_join(threads[i], NULL);
  puts("joined");
  return 0;
}
