// Starting a program under ptrace: what Process::Start does before there is a Process.
#pragma once

#include <sys/types.h>

#include "tracer/ExecutableWidth.h"

namespace tracer {

struct StartOptions;

struct LaunchedProgram {
  pid_t pid;
  Width width;
};

// Starts a child (sharing the debugger's memory until its exec), seizes it with
// ptraceOptions and lets it exec the program; returns once the child is stopped at its
// exec.  Throws LiveError, after reaping the child, when any
// step fails.
LaunchedProgram LaunchSeized(const StartOptions& options, long ptraceOptions);

}  // namespace tracer
