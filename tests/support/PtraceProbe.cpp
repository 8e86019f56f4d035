/*
 * Keeps the tracing probe's answer for the process but reads CI afresh.
 */
#include "support/PtraceProbe.h"

#include <cstdlib>

#include "tracer/TraceProbe.h"

namespace samples {

const std::optional<std::string>& PtraceUnavailable() {
  static const std::optional<std::string> reason = tracer::TracingRefused();
  return reason;
}

bool SkipsMustFail() {
  const char* ci = std::getenv("CI");
  // Only exactly "true" counts: CI=1 gives false.
  return ci && std::string(ci) == "true";
}

}  // namespace samples
