// Whether this machine lets the IDE trace a program at all: a child is forked, asks to be
// traced and runs /bin/true.  Containers and hardened kernels may refuse ptrace; the IDE
// then says so once rather than failing at every program it starts.
#pragma once

#include <optional>
#include <string>

namespace tracer {

// Why a program cannot be traced here; nullopt when it can.  Probed once per process.
std::optional<std::string> TracingRefused();

}  // namespace tracer
