// A project as the options dialog edits it: the option values of the level being
// edited, the values of the level it inherits from, and which options this level sets
// itself (overrides) rather than inherits.
#pragma once

#include <array>
#include <cstdint>

#include "host/PropertySheets.h"

namespace sim {

struct Project {
  std::int32_t Level = 1;  // 0 would be the base level, which inherits nothing
  TProjectOptions Options;
  TProjectOptions InheritedOptions;
  std::array<bool, kProjectOptionCount> Overridden{};
};

}  // namespace sim
