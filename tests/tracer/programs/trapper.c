/* Announces itself, then reports N errors (argument 1, default 1) at two sites in turn,
 * and prints the source path the debugger left in __MV_DBG_SRCPATH.  With argument 2
 * "bad" it first traps three times without a valid event: with a null pointer, with a
 * wrong magic and with a version this protocol does not have. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mvtrap.h"

char __MV_DBG_SRCPATH[MV_SRCPATH_SIZE];

/* Called only for their addresses: the error sites of the reports. */
void first_site(void) { puts("first"); } /* mv:mark first_site */

void second_site(void) { puts("second"); } /* mv:mark second_site */

static void bad_traps(void) {
  __asm__ volatile("int3" : : "a"(0) : "memory");
  struct mv_event event;
  memset(&event, 0, sizeof event);
  event.magic = 0x12345678u;
  __asm__ volatile("int3" : : "a"(&event) : "memory");
  event.magic = MV_EVENT_MAGIC;
  event.version = 99;
  event.kind = MV_EVENT_ERROR;
  __asm__ volatile("int3" : : "a"(&event) : "memory");
}

int main(int argc, char** argv) {
  int count = argc > 1 ? atoi(argv[1]) : 1;
  if (argc > 2 && strcmp(argv[2], "bad") == 0) bad_traps();
  mv_announce();
  int local = 0;
  for (int i = 0; i < count; ++i) {
    const void* site = i % 2 == 0 ? (const void*)first_site : (const void*)second_site;
    char report[256];
    snprintf(report, sizeof report,
             "Access overrun: 4 bytes written past a block of 16 (report %d)\r\n"
             " %#llx the write\r\n"
             "  %#llx in the C library\r\n"
             "  %#llx a local\r\n",
             i, (unsigned long long)mv_address(site), (unsigned long long)mv_address(puts) + 4,
             (unsigned long long)mv_address(&local));
    mv_error(mv_address(site), report);
  }
  printf("srcpath=%s\n", __MV_DBG_SRCPATH);
  return 0;
}
