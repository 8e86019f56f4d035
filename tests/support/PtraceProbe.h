// Whether this machine lets a process trace its children: fork, trace, exec /bin/true.
// Tests of real debugged programs ask it first; where tracing is refused they are skipped
// with the reason, except under CI=true, where a skip would hide that nothing was tested
// and the test fails instead.
#pragma once

#include <optional>
#include <string>

namespace samples {

// Why tracing a child does not work here; nullopt when it works.  Probed once.
const std::optional<std::string>& PtraceUnavailable();

// Whether a skip must fail the run instead: CI=true in the environment.
bool SkipsMustFail();

}  // namespace samples
