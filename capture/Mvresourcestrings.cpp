/*
 * Ties the event-log format to its id in a null-ended table that the exported record points at.
 */
#include "capture/Mvresourcestrings.h"

namespace {
const TStringTableEntry kEntries[] = {
    {kMVLogBreakpointId, "Marvolt Breakpoint at %s%p: %s line %d."},
    {0, nullptr},
};
const TStringTable kPackageStrings = {"marvoltide", kEntries};
}  // namespace

const TResStringRec _MV_LOG_BREAKPOINT = {&kPackageStrings, kMVLogBreakpointId};
