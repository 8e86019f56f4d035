// The package's string resources.
#pragma once

#include "vcl/ResourceStrings.h"

// The event-log line written when a checker error stops the debugger.  Its conversions
// take, in order: the hexadecimal prefix, the error address, the source file, the line.
inline constexpr int kMVLogBreakpointId = 65520;
extern const TResStringRec _MV_LOG_BREAKPOINT;
