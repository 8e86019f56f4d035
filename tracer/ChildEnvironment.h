// The environment a debugged program starts with: the debugger's own, the user's
// additions over it, and what the debugger forces last so that no user value can undo it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tracer {

// The debugger's settings of the checker's options, around the user's ASAN_OPTIONS.
// AddressSanitizer reads its options from left to right and a later value wins, so the
// defaults, put in front, give way to the user's own, and the forced ones, put after,
// hold whatever the user set.  By default the program keeps running after an error, so
// that every report reaches the debugger (a user's halt_on_error=1 is honoured: the
// program then ends after its first error, once the debugger has stopped at it, and an
// abort_on_error=1 ends it with SIGABRT, at which the debugger stops too).  Forced: each
// report is made even when its code address erred before, and no leak check runs at the
// end, as it cannot run under ptrace.
inline constexpr std::string_view kDefaultAsanOptions = "halt_on_error=0:abort_on_error=0";
inline constexpr std::string_view kForcedAsanOptions = "suppress_equal_pcs=0:detect_leaks=0";

// The debugger's own environment, as NAME=value entries.
std::vector<std::string> CurrentEnvironment();

// inherited with each NAME=value of additions set over it (a name set twice takes its
// last value), then LD_PRELOAD with preload in front of the user's value when preload is
// not empty, then ASAN_OPTIONS between kDefaultAsanOptions and kForcedAsanOptions and
// MV_DEBUGGER=1.  Throws LiveError for an addition without a name or without '='.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& inherited,
                                          const std::vector<std::string>& additions,
                                          std::string_view preload);

// The value of name in inherited with additions set over it, as ChildEnvironment sets
// it before the debugger's own; empty when it is not set.
std::string EnvironmentValue(const std::vector<std::string>& inherited,
                             const std::vector<std::string>& additions, std::string_view name);

// One of the user's own checker options that the debugger's settings meet: one it
// overrides, or a default of its own it lets the user's value replace.
struct AsanSetting {
  std::string name;         // "detect_leaks"
  std::string yours;        // the user's value, as written
  std::string debuggers;    // the value the program runs with
  bool overridden = false;  // the debugger's value, not the user's
  std::string why;          // what the value the program runs with means under the debugger
  friend bool operator==(const AsanSetting&, const AsanSetting&) = default;
};

// The settings of userOptions (an ASAN_OPTIONS value) that differ from the debugger's, in
// the order of kDefaultAsanOptions and kForcedAsanOptions; each option's last value
// counts, as the checker reads them (separated by ':', ',', blanks or line ends, values
// maybe in quotes, booleans as 0/1, no/yes, false/true).
std::vector<AsanSetting> AsanSettingsMet(std::string_view userOptions);

}  // namespace tracer
