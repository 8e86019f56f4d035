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
  // Breakpoints whose process ended before their client removed them, ever: the host
  // does not promise to take them back (HostKindness::KernelTakesBackBreakpoints), so on
  // the least host each counts as left in the kernel, though the stand-in lets it go.
  int breakpointsLeft = 0;
  friend bool operator==(const KernelObjectCounts&, const KernelObjectCounts&) = default;
  friend std::ostream& operator<<(std::ostream& out, const KernelObjectCounts& c) {
    return out << "{processViews " << c.processViews << ", breakpoints " << c.breakpoints
               << ", threads " << c.threads << ", breakpointsLeft " << c.breakpointsLeft << "}";
  }
};

KernelObjectCounts LiveKernelObjects();

}  // namespace sim
