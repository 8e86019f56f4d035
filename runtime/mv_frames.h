/* Whose code a call-stack frame is in, as far as choosing an error's address goes.
 *
 * An error's address is the first frame of its stack in the program's own code: not in
 * the checker (its interceptors of malloc, free, memcpy and the like head many stacks),
 * the C library, the dynamic loader or this run-time.  The dynamic loader tells the
 * modules apart.  The checker needs more care when it is linked into the program itself
 * (clang does that): then its exported functions are told by their names, and its
 * internal helpers, which export none (memcmp's and printf's), by where they return to.
 */
#ifndef MV_FRAMES_H
#define MV_FRAMES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct mv_module_map {
  uintptr_t checker_base; /* load address of the module that holds the checker */
  int checker_is_library; /* the checker has a library of its own (gcc's libasan) */
  uintptr_t runtime_base; /* this run-time's own library; 0 when linked into the program */
};

/* checker_code is the address of one of the checker's functions; runtime_code that of
 * one of this run-time's when it is a library of its own, 0 when it is linked into the
 * program. */
void mv_module_map_init(struct mv_module_map* map, uintptr_t checker_code, uintptr_t runtime_code);

/* The index of the first of frames (innermost first) in the program's own code; count
 * when there is none.
 *
 * In the checker's module a frame is the checker's when it is in one of the functions the
 * checker exports, or when it returns, through frames of that module that are not, into
 * one of them: user code calls only the checker's exported functions, and the checker
 * calls user code back only through the C library or the kernel (qsort, threads,
 * signals), never straight from an exported function.  (An internal helper that an
 * exported function reached by a tail call leaves no such frame; its error is then filed
 * at the helper.) */
size_t mv_first_own_frame(const struct mv_module_map* map, const uint64_t* frames, size_t count);

#ifdef __cplusplus
}
#endif

#endif /* MV_FRAMES_H */
