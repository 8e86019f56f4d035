/* Errors the checker raises inside its own functions: string, memory and stdio calls
 * handed a block too short for them.  With clang the checker is linked into the program,
 * and some of these errors are raised in its internal helpers, which export no name
 * (memcmp's and printf's); the error's address must still be the line of the call.
 * Markers as in demo.c.
 *
 * Also built without the run-time, to be preloaded. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Sizes the compiler cannot see through, so that it neither warns nor folds the calls
 * away. */
volatile size_t g_size = 16;
volatile size_t g_past_end = 17;

/* A block of size bytes with no NUL in it. */
static char* unterminated(size_t size) {
  char* block = malloc(size);
  memset(block, 'm', size);
  return block;
}

int main(void) {
  char* a = unterminated(g_size);
  char* longer = unterminated(2 * g_size);
  char copy[64];
  int order = memcmp(longer, a, g_past_end); /* mv:expect heap-buffer-overflow */
  printf("interceptors: memcmp %d\n", order);
  strncpy(copy, a, g_past_end);                    /* mv:expect heap-buffer-overflow */
  printf("interceptors: strlen %zu\n", strlen(a)); /* mv:expect heap-buffer-overflow */
  printf("interceptors: printf [%.3s]\n", a);      /* a bounded %s reads no further than it may */
  printf("interceptors: printf [%s]\n", a);        /* mv:expect heap-buffer-overflow */
  memcpy(copy, a, g_past_end);                     /* mv:expect heap-buffer-overflow */
  memmove(copy, a, g_past_end);                    /* mv:expect heap-buffer-overflow */
  free(a);
  free(longer);
  printf("interceptors: the end\n");
  return 0;
}
