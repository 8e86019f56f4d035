/* What a trap of the checker's run-time tells the debugger.
 *
 * The run-time inside a debugged program stops at a trap for two reasons: once, when it
 * has been loaded, to say where its variables are (MV_EVENT_ANNOUNCE), and at every
 * checker error, to hand over the error's report (MV_EVENT_ERROR).  Either way it fills
 * one struct mv_event, puts the struct's address into the accumulator register (eax in a
 * 32-bit program, rax in a 64-bit one) and executes int3.  The debugger reads the
 * register at the SIGTRAP, reads the struct from the program's memory, checks its magic
 * and version, and resumes the program after the int3; the run-time's frame keeps the
 * struct and the text alive until then.
 *
 * Every field has a fixed width, so that the layout is the same in 32-bit and 64-bit
 * programs and the debugger can read the struct before it knows the program's width.
 * Addresses are the program's own, zero-extended in a 32-bit program.
 *
 * The run-time traps only while a debugger that speaks this protocol traces it: the
 * debugger sets MV_DEBUGGER=1 in the program's environment and the run-time also checks
 * that the process is being traced.  Otherwise an int3 would end the program.
 */
#ifndef MV_EVENT_H
#define MV_EVENT_H

#include <stdint.h>

#define MV_EVENT_MAGIC 0x5645564Du /* "MVEV" in memory order on a little-endian machine */
#define MV_EVENT_VERSION 1u

/* The size of the run-time's __MV_DBG_SRCPATH: a NUL-terminated source path. */
#define MV_SRCPATH_SIZE 4096

enum mv_event_kind {
  MV_EVENT_ANNOUNCE = 1, /* the run-time is loaded; only srcpath and srcpath_size are set */
  MV_EVENT_ERROR = 2     /* a checker error; every field is set */
};

struct mv_event {
  uint32_t magic;        /* MV_EVENT_MAGIC */
  uint32_t version;      /* MV_EVENT_VERSION */
  uint32_t kind;         /* enum mv_event_kind */
  uint32_t thread;       /* the kernel's id of the thread that traps (gettid) */
  uint64_t address;      /* the error's code address: the first frame outside the
                            checker, the C library and the run-time itself */
  uint64_t text;         /* the address of the report text, in the report format */
  uint64_t text_length;  /* the text's length in bytes, without its terminating NUL */
  uint64_t srcpath;      /* the address of __MV_DBG_SRCPATH */
  uint64_t srcpath_size; /* MV_SRCPATH_SIZE */
};

#endif /* MV_EVENT_H */
