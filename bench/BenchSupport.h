// What every part of the benchmark shares: the clock, the checks that stop it when a
// result is wrong, and the figures one process hands back to the one that runs the
// benchmark.  What it asks of the system is in Platform.h.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start);

// A fast wrong answer is no figure: these stop the benchmark with a message.
[[noreturn]] void Fail(const std::string& what);
void Check(bool ok, const std::string& what);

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

// Every figure of a Figures is a double, side by side from lines on: these read and set
// them one by one, for what treats them all alike (the fastest of several runs, a run
// saved to a file).
inline constexpr std::size_t kFigureCount =
    (offsetof(Figures, digest) - offsetof(Figures, lines)) / sizeof(double);
double FigureAt(const Figures& f, std::size_t i);
void SetFigureAt(Figures& f, std::size_t i, double value);

void KeepFastest(double& best, double seconds);
// Takes into every figure of from: the smaller where both have one.  Counts and bytes
// are the same in every run, so the smaller is the fastest run's figure.
void TakeFastest(Figures& into, const Figures& from);

// A whole run of the benchmark: where it ran, the options that shaped its figures (the
// sizes, the runs, the groups and their order), and its figures at every size.
struct Run {
  std::string platform;
  std::vector<std::string> conditions;
  std::vector<Figures> warm, cold;
};

}  // namespace bench
