/* An error in code the compiler inlined, built optimised (-O2 and -O3): get is inlined into
 * sum, and sum into main, so that one code address is get's line, sum's call of get and
 * main's call of sum at once.  The checker's report gives each of the three frames; each
 * must take the user to its own line and name its own function.  The error's marker as in
 * demo.c; the calls carry "mv:mark" comments. */
#include <stdio.h>
#include <stdlib.h>

/* An index and a block the compiler cannot see through (it would fold loads from memory
 * it knows to be zeroed), and a sink it cannot drop. */
volatile int g_last = 4;
int* volatile g_block;
volatile int g_sink;

static int get(const int* block, int index) {
  return block[index]; /* mv:expect heap-buffer-overflow */
}

static int sum(const int* block, int last) {
  int first = get(block, 0);
  int other = get(block, last); /* mv:mark sum-calls-get */
  return first + other;
}

int main(void) {
  g_block = calloc(4, sizeof *g_block);
  g_sink = sum(g_block, g_last); /* mv:mark main-calls-sum */
  free(g_block);
  printf("inlined: the end\n");
  return 0;
}
