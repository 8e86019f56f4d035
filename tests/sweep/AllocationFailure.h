// Allocation failure on demand, for the whole process: this test program replaces the
// global operator new and new[] (every form), counts the allocations made while armed,
// and makes the Nth of them fail as an exhausted heap would (std::bad_alloc, or null for
// the nothrow forms).  It also counts the blocks outstanding, so that a run can show it
// gave back everything it took, in any build.
#pragma once

#include <cstdint>

namespace sweep {

// From now on the failAt-th allocation (from 1) fails, once; 0 counts without failing.
void Arm(std::uint64_t failAt);
// Stops failing and counting; returns the allocations made while armed.
std::uint64_t Disarm();
// Whether the allocation meant to fail has failed since Arm.
bool Failed();
// Blocks allocated through operator new and not yet deleted.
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
