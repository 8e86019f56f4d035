// The benchmark's tables.  The full one: every figure at every size, warm and cold, with
// the warm per-line cost's scaling from one size to the next, and the notes that say what
// each figure holds.  The ratios: what holds where the clock is rough (a program run
// under Wine): every time as so many lines of the baseline in the same run, with its
// scaling, and the bytes and counts; one run's, or several runs' side by side.
#pragma once

#include <vector>

#include "bench/BenchSupport.h"

namespace bench {

void PrintTable(const Run& run);
void PrintRatios(const std::vector<Run>& runs);

}  // namespace bench
