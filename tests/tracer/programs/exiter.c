/* Prints what the debugger put into its environment, writes a line to standard error and
 * exits with the status given as argument 1. */
#include <stdio.h>
#include <stdlib.h>

static void print_variable(const char* name) {
  const char* value = getenv(name);
  printf("%s=%s\n", name, value ? value : "(unset)");
}

int main(int argc, char** argv) {
  print_variable("ASAN_OPTIONS");
  print_variable("MV_DEBUGGER");
  print_variable("LD_PRELOAD");
  print_variable("MV_USER_VARIABLE");
  fflush(stdout);
  fputs("to stderr\n", stderr);
  return argc > 1 ? atoi(argv[1]) : 0;
}
