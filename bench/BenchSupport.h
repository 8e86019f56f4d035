// What every part of the benchmark shares: the clock, the checks that stop it when a
// result is wrong, the heap's count of bytes in use, and the figures one process hands
// back to the one that runs the benchmark.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start);

// A fast wrong answer is no figure: these stop the benchmark with a message.
[[noreturn]] void Fail(const std::string& what);
void Check(bool ok, const std::string& what);

// Blocks in use, those the allocator carved from its heap and those it mapped apart.
std::size_t HeapInUse();

// The IDE is a long-running process whose heap is warm: what the log frees is reused,
// not handed back to the kernel and faulted in again.  So the allocator keeps what is
// freed and maps no block apart, and the repeated runs measure the work rather than the
// kernel's page faults (the first run of a size still pays them; the fastest is kept).
void KeepFreedMemory();

// Deterministic, so every run files the same reports.
struct Random {
  std::uint32_t state;
  std::uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
};

// The figures of one size; each is seconds, or bytes, or a count, for the whole size.
// Plain data, so that a process of its own can hand them back through a pipe.  A figure
// a group does not measure stays 0.
struct Figures {
  int events = 0;
  double lines = 0;      // message lines filed by the events
  double textBytes = 0;  // of which the lines' texts
  // The minimal parser (the baseline), over the same reports.
  double parser = 0;
  // The full path: the simulated kernel, the log window listening as in the IDE.
  double ingest = 0;          // filing every event, Hit to tree node
  double bytes = 0;           // heap held after filing, per the whole log
  double fillTree = 0;        // a new window over the full buffer
  double clearTree = 0;       // clear on run over the full tree
  double shutdown = 0;        // the window, then the buffer
  double shutdownWindow = 0;  //   of which the window
  // The package's own share: the table kernel, the window listening, the host's
  // trackers and the library's tree nodes measured alone and taken out.
  double ownIngest = 0;     // filing every event, Hit to tree node, trackers and nodes in
  double trackerAdds = 0;   // the same trackers' adds, alone
  double treeAdds = 0;      // the same tree nodes, alone
  double ownBytes = 0;      // heap held after filing, trackers' items and nodes in
  double trackerBytes = 0;  // the trackers' items, alone
  double treeBytes = 0;     // the tree's nodes, alone
  double ownShutdown = 0;   // deleting the buffer
  // Navigation.
  double trackedLines = 0;   // lines of the one file
  double edits = 0;          // 1,000 edits above them, seconds per edit
  double viewSource = 0;     // seconds per ViewSource of the last line
  double ownViewSource = 0;  // with an editor that only takes the request
  // The copy.
  double copyLines = 0;      // lines of the one large report
  double copyIngest = 0;     // filing it
  double ownCopyIngest = 0;  // filing it over the table kernel
  double copy = 0;           // copying it to the clipboard
  double ownCopy = 0;        // gathering its text
  double copyReference = 0;  // the same texts gathered from arrays in order
  // The stand-in IDE's session, a whole process.
  double session = 0;           // the events' script, read and run
  double showTree = 0;          // then show tree, one line per report
  double showTreeAll = 0;       // and show tree all, one line per node
  double sessionBytes = 0;      // heap the process held after the events, over before them
  double sessionScript = 0;     // of which the script's text, held to be read
  double sessionMaxRss = 0;     // the process's largest resident set, in bytes
  double sessionFaults = 0;     // minor page faults while the events ran
  double sessionSysTime = 0;    // system time while the events ran, in seconds
  std::uint64_t digest = 0;     // of the store the events filed on the full path
  std::uint64_t ownDigest = 0;  // and over the table kernel
};

void KeepFastest(double& best, double seconds);
// Takes into every figure of from: the smaller where both have one.  Counts and bytes
// are the same in every run, so the smaller is the fastest run's figure.
void TakeFastest(Figures& into, const Figures& from);

}  // namespace bench
