/* The run-time's side of the trap protocol, as small test programs speak it: fill one
 * struct mv_event, put its address into the accumulator, int3. */
#ifndef MVTRAP_H
#define MVTRAP_H

#include <stdint.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "runtime/mv_event.h"

extern char __MV_DBG_SRCPATH[MV_SRCPATH_SIZE];

static inline uint64_t mv_address(const void* p) { return (uint64_t)(uintptr_t)p; }

static inline void mv_trap(struct mv_event* event) {
  event->magic = MV_EVENT_MAGIC;
  event->version = MV_EVENT_VERSION;
  event->thread = (uint32_t)syscall(SYS_gettid);
  event->srcpath = mv_address(__MV_DBG_SRCPATH);
  event->srcpath_size = MV_SRCPATH_SIZE;
  __asm__ volatile("int3" : : "a"(event) : "memory");
}

static inline void mv_announce(void) {
  struct mv_event event;
  memset(&event, 0, sizeof event);
  event.kind = MV_EVENT_ANNOUNCE;
  mv_trap(&event);
}

static inline void mv_error(uint64_t address, const char* report) {
  struct mv_event event;
  memset(&event, 0, sizeof event);
  event.kind = MV_EVENT_ERROR;
  event.address = address;
  event.text = mv_address(report);
  event.text_length = strlen(report);
  mv_trap(&event);
}

#endif
