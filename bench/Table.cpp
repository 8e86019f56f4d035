#include "bench/Table.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace bench {

namespace {

// 10000 as "10k", 1000000 as "1M", for the columns' heads.
std::string Short(int n) {
  if (n % 1000000 == 0) return std::to_string(n / 1000000) + "M";
  if (n % 1000 == 0) return std::to_string(n / 1000) + "k";
  return std::to_string(n);
}

struct Row {
  const char* figure;
  const char* unit;
  std::function<double(const Figures&)> value;
  bool perLine;  // a cost, whose scaling is reported
};

// The package's own time and bytes for the events, window included: over the table
// kernel, less the host's trackers and the library's tree nodes.
double OwnIngest(const Figures& f) {
  return f.ownIngest - f.trackerAdds - f.treeAdds;
}

double OwnBytes(const Figures& f) {
  return f.ownBytes - f.trackerBytes - f.treeBytes;
}

void PrintValue(double v) {
  if (!std::isfinite(v) || v <= 0)
    std::printf(" %10s", "-");
  else
    std::printf(v >= 100 ? " %10.0f" : " %10.2f", v);
}

}  // namespace

void PrintTable(const std::vector<Figures>& warm, const std::vector<Figures>& cold) {
  const std::vector<Row> rows = {
      {"ingest, Hit to tree node", "ns/line",
       [](const Figures& f) { return 1e9 * f.ingest / f.lines; }, true},
      {"  package's own, window included", "ns/line",
       [](const Figures& f) { return 1e9 * OwnIngest(f) / f.lines; }, true},
      {"    host's trackers, taken out", "ns/line",
       [](const Figures& f) { return 1e9 * f.trackerAdds / f.lines; }, true},
      {"    library's tree nodes, taken out", "ns/line",
       [](const Figures& f) { return 1e9 * f.treeAdds / f.lines; }, true},
      {"baseline: a minimal parser", "ns/line",
       [](const Figures& f) { return 1e9 * f.parser / f.lines; }, true},
      {"ingest / baseline", "ratio", [](const Figures& f) { return f.ingest / f.parser; }, false},
      {"  package's own (goal: 5 at most)", "ratio",
       [](const Figures& f) { return OwnIngest(f) / f.parser; }, false},
      {"memory held per line", "bytes/line", [](const Figures& f) { return f.bytes / f.lines; },
       true},
      {"  of which its text", "bytes/line", [](const Figures& f) { return f.textBytes / f.lines; },
       false},
      {"  beyond its text", "bytes/line",
       [](const Figures& f) { return (f.bytes - f.textBytes) / f.lines; }, true},
      {"  package's own (goal: 100 at most)", "bytes/line",
       [](const Figures& f) { return (OwnBytes(f) - f.textBytes) / f.lines; }, true},
      {"    host's trackers, taken out", "bytes/line",
       [](const Figures& f) { return f.trackerBytes / f.lines; }, true},
      {"    library's tree nodes, taken out", "bytes/line",
       [](const Figures& f) { return f.treeBytes / f.lines; }, true},
      {"navigation: lines in the file", "lines", [](const Figures& f) { return f.trackedLines; },
       false},
      {"navigation: an edit above them", "us/edit", [](const Figures& f) { return 1e6 * f.edits; },
       true},
      {"navigation: ViewSource, last line", "us/call",
       [](const Figures& f) { return 1e6 * f.viewSource; }, true},
      {"  package's own", "us/call", [](const Figures& f) { return 1e6 * f.ownViewSource; }, true},
      {"copy: lines of the report", "lines", [](const Figures& f) { return f.copyLines; }, false},
      {"copy: filing the report", "ns/line",
       [](const Figures& f) { return 1e9 * f.copyIngest / f.copyLines; }, true},
      {"  package's own", "ns/line",
       [](const Figures& f) { return 1e9 * f.ownCopyIngest / f.copyLines; }, true},
      {"copy: the report to the clipboard", "ns/line",
       [](const Figures& f) { return 1e9 * f.copy / f.copyLines; }, true},
      {"  package's own", "ns/line", [](const Figures& f) { return 1e9 * f.ownCopy / f.copyLines; },
       true},
      {"  reference: the texts from arrays", "ns/line",
       [](const Figures& f) { return 1e9 * f.copyReference / f.copyLines; }, true},
      {"  package's own over the reference", "ratio",
       [](const Figures& f) { return f.ownCopy / f.copyReference; }, true},
      {"session: error event, script to tree", "us/event",
       [](const Figures& f) { return 1e6 * f.session / f.events; }, true},
      {"  over the package's ingest of it", "ratio",
       [](const Figures& f) { return f.session / f.ingest; }, false},
      {"  heap held after the events", "bytes/line",
       [](const Figures& f) { return f.sessionBytes / f.lines; }, true},
      {"  largest resident set", "bytes/line",
       [](const Figures& f) { return f.sessionMaxRss / f.lines; }, true},
      {"    of which the script's text", "bytes/line",
       [](const Figures& f) { return f.sessionScript / f.lines; }, false},
      {"  minor page faults", "per 1k lines",
       [](const Figures& f) { return 1e3 * f.sessionFaults / f.lines; }, true},
      {"  system time, of the events' time", "%",
       [](const Figures& f) { return 100 * f.sessionSysTime / f.session; }, false},
      {"session: show tree, per report", "ns/line",
       [](const Figures& f) { return 1e9 * f.showTree / f.events; }, true},
      {"session: show tree all, per node", "ns/line",
       [](const Figures& f) { return 1e9 * f.showTreeAll / f.lines; }, true},
      {"new window over the buffer", "ns/line",
       [](const Figures& f) { return 1e9 * f.fillTree / f.lines; }, true},
      {"clear on run, the full tree", "ns/line",
       [](const Figures& f) { return 1e9 * f.clearTree / f.lines; }, true},
      {"shutdown: window and buffer", "ns/line",
       [](const Figures& f) { return 1e9 * f.shutdown / f.lines; }, true},
      {"  of which the window", "ns/line",
       [](const Figures& f) { return 1e9 * f.shutdownWindow / f.lines; }, true},
      {"  package's own, the buffer alone", "ns/line",
       [](const Figures& f) { return 1e9 * f.ownShutdown / f.lines; }, true},
  };
  std::printf("\n%-38s %-12s", "figure", "unit");
  for (const Figures& f : warm) {
    std::printf(" %10s", (Short(f.events) + " warm").c_str());
    std::printf(" %10s", (Short(f.events) + " cold").c_str());
  }
  for (std::size_t i = 1; i < warm.size(); ++i)
    std::printf(" %9s", (Short(warm[i].events) + "/" + Short(warm[i - 1].events)).c_str());
  std::printf("\n");
  for (const Row& row : rows) {
    std::printf("%-38s %-12s", row.figure, row.unit);
    for (std::size_t i = 0; i < warm.size(); ++i) {
      PrintValue(row.value(warm[i]));
      PrintValue(row.value(cold[i]));
    }
    for (std::size_t i = 1; row.perLine && i < warm.size(); ++i)
      std::printf(" %9.2f", row.value(warm[i]) / row.value(warm[i - 1]));
    std::printf("\n");
  }
  std::printf(
      "\nEvery group of figures runs in a process of its own, so no figure depends on the"
      "\n  groups run before it or their order."
      "\nwarm: the fastest of the runs in that process, whose heap keeps what it freed (the"
      "\n  session loads the package once per process, so each of its runs is a process"
      "\n  of its own, its heap grown and touched first); cold: one run in a fresh process,"
      "\n  whose heap grows and is faulted in as it goes.");
  if (warm.size() > 1)
    std::printf(
        "\nscaling (the columns a/b, warm): the per-line (or per-call, per-event) cost at a size"
        "\n  over that at the size before it; 1.0 is flat.  The copy figure's report has lines of"
        "\n  its own, as the table says.");
  std::printf(
      "\nbaseline: what any parser of the report format must do for each line: split at CR LF,"
      "\n  read the level and the leading number, copy the text into a heap array of its own,"
      "\n  link the line to its parent, and keep it."
      "\nmemory: growth of glibc's heap in use (mallinfo2 uordblks + hblkhd) while the events"
      "\n  were filed, over the lines filed; the report texts are not counted."
      "\npackage's own: the same reports filed over a kernel of tables made in the benchmark"
      "\n  (source positions, descriptions and mappings found by arithmetic on the address, in"
      "\n  arrays made before the clock starts; the link units' names made once), with the log"
      "\n  window listening as in the IDE; the host's trackers and the component library's"
      "\n  tree nodes are then given the same items and nodes in the same order on their own,"
      "\n  and their time and bytes are taken out.  What stays is the package's code, the"
      "\n  window's handlers, and the library code the package's own"
      "\n  data runs (its texts' strings, its child lists, the host's events it sends).  The"
      "\n  store it files is checked to be the simulated kernel's, line for line.  ViewSource's"
      "\n  own share asks an editor that only takes the request (the tracker's lookup stays in"
      "\n  it); the copy's, the block gathered from the lines without the command's way through"
      "\n  the tree and the clipboard; shutdown's, the buffer alone, without a window."
      "\ncopy reference: the copied report's texts and depths in arrays laid out in order"
      "\n  (16-byte entries pointing to 56-byte records pointing to their texts), gathered"
      "\n  as the package gathers its lines; no package code: what memory asks of a copy"
      "\n  of that size on this machine."
      "\nsession: tobrane's session machinery over a script of the events; its heap's growth"
      "\n  while the events ran, its largest resident set (with the script's text, which the"
      "\n  benchmark holds for it to read, where tobrane reads a script file as it goes), its"
      "\n  minor page faults and its system time, over the lines.\n");
}

}  // namespace bench
