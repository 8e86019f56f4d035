// The environment a debugged program starts with: the debugger's own, the user's
// additions over it, and what the debugger forces last so that no user value can undo it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tracer {

// Appended to the program's ASAN_OPTIONS.  AddressSanitizer reads its options from left
// to right and a later value wins, so these hold whatever the user set before them: the
// program keeps running after an error so that every report reaches the debugger, each
// report is made even when its code address repeats, and no leak check runs at the end.
inline constexpr std::string_view kForcedAsanOptions =
    "halt_on_error=0:abort_on_error=0:suppress_equal_pcs=0:detect_leaks=0";

// The debugger's own environment, as NAME=value entries.
std::vector<std::string> CurrentEnvironment();

// inherited with each NAME=value of additions set over it (a name set twice takes its
// last value), then LD_PRELOAD with preload in front of the user's value when preload is
// not empty, then kForcedAsanOptions appended to ASAN_OPTIONS and MV_DEBUGGER=1.  Throws
// LiveError for an addition without a name or without '='.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& inherited,
                                          const std::vector<std::string>& additions,
                                          std::string_view preload);

}  // namespace tracer
