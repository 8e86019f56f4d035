/*
 * Turns a process event into one line of text. The event's kind picks the wording and decides
 * which other fields are read.
 */
#include "tracer/ProcessEvent.h"

#include <cstring>

namespace tracer {

namespace {

std::string InThread(pid_t thread) {
  return " in thread " + std::to_string(thread);
}

}  // namespace

std::string SignalName(int signal) {
  // The C library returns the name without its prefix, "SEGV" for SIGSEGV, and null for a number
  // it doesn't know, so null is tested before a string is built.
  const char* abbreviation = ::sigabbrev_np(signal);
  return abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

std::string DescribeEvent(const ProcessEvent& event) {
  switch (event.kind) {
    case EventKind::RuntimeTrap:
      return std::string("run-time trap (") +
             (event.runtime.kind == MV_EVENT_ANNOUNCE ? "announce" : "error") + ")" +
             InThread(event.thread);
    case EventKind::Breakpoint:
      return "breakpoint" + InThread(event.thread) + ": " + event.problem;
    case EventKind::Signal:
      return SignalName(event.signal) + InThread(event.thread) +
             (event.fatal ? ", which would end the program" : "");
    case EventKind::Exited:
      return "exited with status " + std::to_string(event.exitStatus);
    case EventKind::Killed:
      return "killed by " + SignalName(event.signal);
    case EventKind::Deadline:
      return "deadline reached; the program is stopped";
    case EventKind::Paused:
      return "paused";
    case EventKind::Interrupted:
      return "interrupted; the program is stopped";
  }
  // The switch has no default, so a compiler can warn about an unhandled kind; only a value
  // outside the enumeration gets here.
  return "unknown event";
}

}  // namespace tracer
