// The benchmark's table: every figure at every size, warm and cold, with the warm
// per-line cost's scaling from one size to the next, and the notes that say what each
// figure holds.
#pragma once

#include <vector>

#include "bench/BenchSupport.h"

namespace bench {

void PrintTable(const std::vector<Figures>& warm, const std::vector<Figures>& cold);

}  // namespace bench
