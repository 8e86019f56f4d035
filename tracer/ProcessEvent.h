// What waiting for a traced program gives: one event.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/mv_event.h"
#include "tracer/Registers.h"

namespace tracer {

enum class EventKind {
  RuntimeTrap,  // the checker's run-time trapped with a valid struct mv_event
  Breakpoint,   // any other int3: the program stays stopped after it and goes on past it
  Signal,       // a signal arrived; it reaches the program when the program is continued
  Exited,       // the program ended with an exit status
  Killed,       // the program was ended by a signal
  Deadline,     // the wait's deadline passed; the debugger stopped the program
  Paused,       // the debugger stopped the program on request
  Interrupted,  // the wait's interruption came; the debugger stopped the program
};

struct ProcessEvent {
  EventKind kind = EventKind::Paused;
  // The thread that stopped: RuntimeTrap, Breakpoint, Signal.  0 otherwise.
  pid_t thread = 0;
  // That thread's registers at its stop.
  Registers registers;
  // RuntimeTrap: the struct as the run-time filled it.
  mv_event runtime{};
  // Breakpoint: why its trap is not the run-time's.
  std::string problem;
  // Signal: the signal that arrived; Killed: the signal that ended the program.
  int signal = 0;
  // Signal: whether it will end the program once it reaches it (no handler, not
  // ignored, a default action that ends programs), and for a fault the address whose
  // access faulted (for SIGILL and SIGFPE, the instruction's), as the program has it.
  bool fatal = false;
  std::optional<std::uint64_t> faultAddress;
  // Exited: the program's exit status.
  int exitStatus = 0;
};

// One line for logs and test messages, e.g. "run-time trap (error) in thread 1234".
std::string DescribeEvent(const ProcessEvent& event);

// "SIGSEGV", or "signal 99" for a number the C library has no name for.
std::string SignalName(int signal);

inline bool IsEnd(const ProcessEvent& event) {
  return event.kind == EventKind::Exited || event.kind == EventKind::Killed;
}

}  // namespace tracer
