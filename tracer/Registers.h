// The registers of a stopped thread that the debugger needs, in either width.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace tracer {

struct Registers {
  std::uint64_t accumulator = 0;         // eax or rax
  std::uint64_t instructionPointer = 0;  // eip or rip
  std::uint64_t stackPointer = 0;        // esp or rsp
};

// The registers of a thread in a ptrace stop; nullopt when the thread cannot be read (it
// is running or gone).  A 32-bit thread's values are its 32-bit registers.
std::optional<Registers> ReadRegisters(pid_t thread);

}  // namespace tracer
