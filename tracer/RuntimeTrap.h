// The checker's run-time at a trap: the struct mv_event whose address it put into the
// accumulator, read from the program and checked.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/mv_event.h"

namespace tracer {

struct RuntimeTrapRead {
  std::optional<mv_event> event;  // set when the struct is there and speaks this protocol
  std::string problem;            // otherwise why the trap is not the run-time's
};

// Reads the struct at address in the program and checks its magic, version and kind.
RuntimeTrapRead ReadRuntimeTrap(pid_t pid, std::uint64_t address);

}  // namespace tracer
