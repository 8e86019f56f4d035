// The groups of figures, each measured by one function in the process it is called in.
// A group's function fills only its own figures of a Figures, keeping the fastest of its
// runs where it is called more than once.
#pragma once

#include "bench/BenchSupport.h"

namespace bench {

// The baseline: the minimal parser over the events' reports.
void MeasureParser(int events, Figures& f);
// The full path, Hit to tree node, over the simulated kernel: filing the events, the
// memory held, a new window over the full buffer, clear on run, shutdown.
void MeasureEvents(int events, Figures& f);
// The package's own share of filing the events, window included, and of filing the copy
// figure's report: over the table kernel, with the host's trackers and the library's
// tree nodes given the same items and nodes on their own and taken out.
void MeasureOwn(int events, int copyLines, Figures& f);
// ViewSource on the last line of a file that holds every line, after 1,000 edits above
// it; repeats: how many rounds of calls are timed.
void MeasureNavigation(int events, int repeats, Figures& f);
// Filing and copying one report of copyLines detail lines.
void MeasureCopy(int copyLines, int repeats, Figures& f);
// The stand-in IDE's session on a script of the events, with a user's visits to earlier
// reports between them, loading the package as the IDE does, so once per process.  warm:
// the heap is grown and touched before the events run, as the others' is by their
// earlier runs.
void MeasureSession(int events, bool warm, Figures& f);

}  // namespace bench
