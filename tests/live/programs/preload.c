/* A library for LD_PRELOAD that says it was loaded. */
#include <stdio.h>

__attribute__((constructor)) static void say_loaded(void) {
  puts("preloaded");
  fflush(stdout);
}
