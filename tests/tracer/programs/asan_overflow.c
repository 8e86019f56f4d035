/* Two heap overflows under AddressSanitizer, built to recover from errors: with the
 * debugger's options the program reports both and runs to its end. */
#include <stdio.h>
#include <stdlib.h>

int main(void) {
  volatile char* block = malloc(16);
  for (int i = 0; i < 2; ++i) block[16 + i * 8] = 1;
  free((void*)block);
  puts("ran to the end");
  return 0;
}
