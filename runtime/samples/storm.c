/* A storm of errors: 1,000 at one site, then one at each of 40 sites, more than the
 * checker's limit of distinct sites when it suppresses repeats.  Markers as in demo.c;
 * "xN" says the site errs N times. */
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

int main(void) {
  char* block = malloc(BLOCK_SIZE);
  for (int i = 0; i < 1000; i++)
    overflow_once(block);
  printf("storm: 1000 errors at one site\n");
  overflow_at_40_sites(block);
  printf("storm: one error at each of 40 sites\n");
  free(block);
  return 0;
}
