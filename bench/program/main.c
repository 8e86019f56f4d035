/* The generated program's main: what the live benchmark asks of it.
 *
 *   mvbench-generated main         says when main was reached (CLOCK_MONOTONIC) and ends
 *   mvbench-generated sites N      one error in each of N functions, spread over all units
 *   mvbench-generated one N        N errors in the first function
 *
 * Every function of the table (mv_functions, generated) has an error site of its own. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

extern int (*const mv_functions[])(const int*, int);
extern const int mv_function_count;

/* An index the compiler cannot see through, past the end of a block of four ints, and a
 * sink it cannot drop.  The errors read: a write past the block would change the
 * allocator's next header. */
volatile int g_past_end = 4;
volatile int g_sink;

/* A step prime to the table's size, so that N calls reach N different functions in every
 * unit. */
enum { kStride = 31 };

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "main";
  if (strcmp(mode, "main") == 0) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    printf("main reached at %lld.%09ld\n", (long long)now.tv_sec, now.tv_nsec);
    return 0;
  }
  const int count = argc > 2 ? atoi(argv[2]) : 1000;
  const int* block = calloc(4, sizeof *block);
  long total = 0;
  if (strcmp(mode, "sites") == 0) {
    for (int i = 0; i < count; i++)
      total += mv_functions[(long)i * kStride % mv_function_count](block, -1);
  } else if (strcmp(mode, "one") == 0) {
    for (int i = 0; i < count; i++)
      total += mv_functions[0](block, -1);
  } else {
    fprintf(stderr, "usage: %s [main | sites N | one N]\n", argv[0]);
    return 2;
  }
  free((void*)block);
  printf("%s: %d errors, %ld\n", mode, count, total);
  return 0;
}
