// A run of the benchmark saved to a file, so that a run elsewhere (under Wine, say) can
// be printed beside one here: its platform, its conditions and its figures, as text.
#pragma once

#include <string>

#include "bench/BenchSupport.h"

namespace bench {

// Both stop the benchmark with a message when the file cannot be written or read, or
// holds no run of this benchmark's figures.
void SaveRun(const Run& run, const std::string& path);
Run LoadRun(const std::string& path);

}  // namespace bench
