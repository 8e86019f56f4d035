// How many of the debug kernel's reference-counted objects are alive, so that a test
// can show that every reference taken was given back: once the package and the test
// have let go, and the processes have ended, every count is back where it began.
#pragma once

#include <ostream>

namespace sim {

struct KernelObjectCounts {
  int processViews = 0;  // IDbkProc objects (one per GetDbkProcess call)
  int breakpoints = 0;   // error-event breakpoint objects
  int threads = 0;       // IDbkThread objects handed to Hit
  friend bool operator==(const KernelObjectCounts&, const KernelObjectCounts&) = default;
  friend std::ostream& operator<<(std::ostream& out, const KernelObjectCounts& c) {
    return out << "{processViews " << c.processViews << ", breakpoints " << c.breakpoints
               << ", threads " << c.threads << "}";
  }
};

KernelObjectCounts LiveKernelObjects();

}  // namespace sim
