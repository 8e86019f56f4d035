/* A program with one error of each kind the IDE's log shows, built in the checker's
 * recover mode so that it runs on after each.  Each error's line carries a marker comment
 * naming the error, in the order the errors happen; tests read them from this file.
 *
 * The same source is also built without the run-time, to be preloaded: the source path
 * variable is then the preloaded run-time's, or absent. */
#include <stdio.h>
#include <stdlib.h>

extern char __MV_DBG_SRCPATH[] __attribute__((weak));

/* Indices the compiler cannot see through, so that it neither warns nor folds the
 * errors away. */
volatile int g_four = 4;
volatile int g_eight = 8;

int g_table[8];

static void overflow_heap_block(void) {
  int* block = malloc(4 * sizeof *block);
  block[g_four] = 1; /* mv:expect heap-buffer-overflow */
  free(block);
}

static int read_freed(int* volatile block) {
  return block[1]; /* mv:expect heap-use-after-free */
}

static void use_after_free(void) {
  int* volatile block = malloc(4 * sizeof *block);
  free(block);
  printf("demo: read a freed block: %d\n", read_freed(block));
}

static void overflow_stack_buffer(void) {
  char name[8] = "marvolt";
  volatile char* cursor = name;
  int past_end = cursor[g_eight]; /* mv:expect stack-buffer-overflow */
  printf("demo: read past a stack buffer: %d\n", past_end);
}

static void overflow_global_table(void) {
  int past_end = g_table[g_eight]; /* mv:expect global-buffer-overflow */
  printf("demo: read past a global table: %d\n", past_end);
}

static void free_twice(void) {
  void* volatile block = malloc(16);
  free(block);
  free(block); /* mv:expect double-free */
}

int main(void) {
  printf("demo: write past a heap block\n");
  overflow_heap_block();
  use_after_free();
  overflow_stack_buffer();
  overflow_global_table();
  printf("demo: free a block twice\n");
  free_twice();
  printf("source path: %s\n", __MV_DBG_SRCPATH ? __MV_DBG_SRCPATH : "(no run-time)");
  return 0;
}
