/* A library for LD_PRELOAD that says it was loaded, and for dlopen a function to name as
 * an error site. */
#include <stdio.h>

__attribute__((constructor)) static void say_loaded(void) {
  puts("preloaded");
  fflush(stdout);
}

void library_site(void) { puts("library"); } /* mv:mark library_site */
