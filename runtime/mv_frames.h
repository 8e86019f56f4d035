/* Whose code a call-stack frame is in, as far as choosing an error's address goes.
 *
 * An error's address is the first frame of its stack in the program's own code: not in
 * the checker (its interceptors of malloc, free, memcpy and the like head many stacks),
 * the C library, the dynamic loader or this run-time.  The dynamic loader tells the
 * modules apart.  The checker needs more care when it is linked into the program itself
 * (clang does that): then its frames are told by the names of the functions it exports.
 */
#ifndef MV_FRAMES_H
#define MV_FRAMES_H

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

/* Non-zero when the code at address is not the program's own. */
int mv_frame_is_foreign(const struct mv_module_map* map, uintptr_t address);

#ifdef __cplusplus
}
#endif

#endif /* MV_FRAMES_H */
