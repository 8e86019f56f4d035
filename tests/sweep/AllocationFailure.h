// Allocation failure on demand, for the whole process: this test program replaces the
// global operator new and new[] (every form) and, where the C library lets a program
// replace its allocator (glibc), malloc, calloc, realloc and the aligned kinds; it
// counts the allocations made while armed, and makes the Nth of them fail as an
// exhausted heap would (std::bad_alloc, or null with ENOMEM).  So a text of the
// component library, a list's storage and a block the standard library takes with
// malloc fail in turn as a new does.  It also counts the blocks outstanding, of either
// kind, so that a run can show it gave back everything it took, in any build.
#pragma once

#include <cstdint>

namespace sweep {

// From now on the failAt-th allocation (from 1) fails, once; 0 counts without failing.
void Arm(std::uint64_t failAt);
// Stops failing and counting; returns the allocations made while armed.
std::uint64_t Disarm();
// Whether the allocation meant to fail has failed since Arm.
bool Failed();
// Blocks allocated, through operator new or the C library, and not yet given back.
std::int64_t Outstanding();

// Keeps the sweep's own bookkeeping out of the count while it lives.
class Unarmed {
 public:
  Unarmed();
  ~Unarmed();
  Unarmed(const Unarmed&) = delete;
  Unarmed& operator=(const Unarmed&) = delete;

 private:
  bool wasArmed_;
};

}  // namespace sweep
