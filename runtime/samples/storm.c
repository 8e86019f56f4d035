/* A storm of errors: 1,000 at one site, then one at each of 40 sites, more than the
 * checker's limit of distinct sites when it suppresses repeats.  Markers as in demo.c;
 * "xN" says the site errs N times.  An argument sets how often the first site errs, so
 * that a benchmark can tell the cost of one more error from the cost of a run. */
#include <stdio.h>
#include <stdlib.h>

#define BLOCK_SIZE 16

volatile int g_past_end = BLOCK_SIZE;

static void overflow_once(char* volatile block) {
  block[g_past_end] = 1; /* mv:expect heap-buffer-overflow x1000 */
}

/* One site a line: the code a macro expands to belongs to the line that uses it. */
#define OVERFLOW(block) ((block)[g_past_end] = 2)

static void overflow_at_40_sites(char* volatile block) {
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
  OVERFLOW(block); /* mv:expect heap-buffer-overflow */
}

int main(int argc, char** argv) {
  int repeats = argc > 1 ? atoi(argv[1]) : 1000;
  char* block = malloc(BLOCK_SIZE);
  for (int i = 0; i < repeats; i++)
    overflow_once(block);
  printf("storm: %d errors at one site\n", repeats);
  overflow_at_40_sites(block);
  printf("storm: one error at each of 40 sites\n");
  free(block);
  return 0;
}
