/*
 * Turns the raw seconds, bytes and counts of a Run into columns on standard output. One list of
 * rows holds each figure's label, unit and formula; both tables walk that list in its order, so a
 * row added there appears in both. The unit also steers the output, as its prefix tells the ratio
 * table which values are times to be restated against the baseline parser. Warm and cold figures
 * are matched by position, entry i of each standing for the same size. Every figure ends in one
 * printing helper, which decides what a missing value looks like.
 */
#include "bench/Table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace bench {

namespace {

// 10000 as "10k", 1000000 as "1M", for the columns' heads.
std::string Short(int n) {
  // Millions are tried first, or 1000000 would come out as "1000k". Nothing is rounded: 1500 stays
  // "1500" and 2500000 becomes "2500k".
  if (n % 1000000 == 0) return std::to_string(n / 1000000) + "M";
  if (n % 1000 == 0) return std::to_string(n / 1000) + "k";
  return std::to_string(n);
}

// One line of either table. The value function gives the number already in the row's unit, so
// callers print it without scaling it further.
struct Row {
  const char* figure;
  // Read by SecondsOf as well as printed: a time has to begin with "ns/" or "us/", or the ratios
  // would show it as measured.
  const char* unit;
  std::function<double(const Figures&)> value;
  bool perLine;  // a cost, whose scaling is reported
};

// The package's own time and bytes for the events, window included: over the table
// kernel, less the host's trackers and the library's tree nodes.
double OwnIngest(const Figures& f) {
  // Can reach zero or less when the parts taken out measure as much as the whole; PrintValue then
  // shows a dash.
  return f.ownIngest - f.trackerAdds - f.treeAdds;
}

// Still holds the report texts; the row for the package's own memory subtracts textBytes itself.
double OwnBytes(const Figures& f) {
  return f.ownBytes - f.trackerBytes - f.treeBytes;
}

// Built on the first call and kept, so both tables share the same rows. Times are held in seconds
// and divided by their count here: 0.02 s over 100000 lines is 1e9 * 0.02 / 100000 = 200 ns/line.
// A count of zero makes the quotient infinite or not a number, which is left for PrintValue to
// catch. Leading spaces in a label show that the row is a part of, or a remark on, the one above.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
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
      {"  largest resident set, cold runs", "bytes/line",
       [](const Figures& f) { return f.sessionMaxRss / f.lines; }, false},
      {"    of which the script's text", "bytes/line",
       [](const Figures& f) { return f.sessionScript / f.lines; }, false},
      {"  page faults (on Linux minor ones)", "per 1k lines",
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
  return rows;
}

// A figure of time in seconds per its unit, 0 for any other.
double SecondsOf(const Row& row) {
  // Three characters are compared, so "us/edit", "us/call" and "us/event" all count as times,
  // while "ratio", "%" and "per 1k lines" fall through to 0.
  if (std::strncmp(row.unit, "ns/", 3) == 0) return 1e-9;
  if (std::strncmp(row.unit, "us/", 3) == 0) return 1e-6;
  return 0;
}

// Where the clock is rough a time is given as a ratio: as many of the baseline's lines
// as it takes the time of, in the same run at the same size.
double InBaselineLines(const Row& row, const Figures& f) {
  // At 250 ns/line, with a parser that took 0.05 s for 1000000 lines: 250 * 1e-9 / 5e-8 = 5 parser
  // lines. For a row per event or per call the result is parser lines per event or per call. The
  // baseline's own row comes out as 1.
  return row.value(f) * SecondsOf(row) / (f.parser / f.lines);
}

// Shared by the notes of both tables, where it is passed as an argument for "%s" and is not itself
// a format.
constexpr const char* kMemoryNote =
    "\nmemory: growth of the heap in use while the events were filed, over the lines filed;"
    "\n  the report texts are not counted (on Linux glibc's mallinfo2 uordblks + hblkhd; on"
    "\n  Windows the C run-time's heap walked, its busy blocks with the heap's own bytes).";

// A dash stands for zero, a negative difference, and the infinity or NaN of a division by zero, so
// that a figure not measured does not read as a cost of nothing. From 100 up the decimals are
// dropped: 123.4 prints as 123, 12.34 as 12.34. Both formats take the same width and value, and
// both put one space before the column.
void PrintValue(double v, int width) {
  if (!std::isfinite(v) || v <= 0)
    std::printf(" %*s", width, "-");
  else
    std::printf(v >= 100 ? " %*.0f" : " %*.2f", width, v);
}

}  // namespace

// Needs a cold entry for each warm one, since cold is read by warm's index; an entry of zeros
// there prints as dashes.
void PrintTable(const Run& run) {
  const std::vector<Figures>& warm = run.warm;
  const std::vector<Figures>& cold = run.cold;
  std::printf("\n%s\n", run.platform.c_str());
  std::printf("\n%-38s %-12s", "figure", "unit");
  // The heads must follow the order and widths of the cells below: a warm and a cold column of 10
  // for each size, then the scaling columns of 9.
  for (const Figures& f : warm) {
    std::printf(" %10s", (Short(f.events) + " warm").c_str());
    std::printf(" %10s", (Short(f.events) + " cold").c_str());
  }
  // Starts at 1 because each size is set against the one before it; a run of one size gets no
  // scaling columns. Sizes of 10000 and 100000 give the head "100k/10k".
  for (std::size_t i = 1; i < warm.size(); ++i)
    std::printf(" %9s", (Short(warm[i].events) + "/" + Short(warm[i - 1].events)).c_str());
  std::printf("\n");
  for (const Row& row : Rows()) {
    std::printf("%-38s %-12s", row.figure, row.unit);
    for (std::size_t i = 0; i < warm.size(); ++i) {
      PrintValue(row.value(warm[i]), 10);
      PrintValue(row.value(cold[i]), 10);
    }
    // A row that is not a cost simply ends here. Nothing follows the scaling columns on the line,
    // so no blanks are needed to keep the table straight. A cost of 120 after 100 prints 1.20.
    for (std::size_t i = 1; row.perLine && i < warm.size(); ++i)
      PrintValue(row.value(warm[i]) / row.value(warm[i - 1]), 9);
    std::printf("\n");
  }
  // The notes are format strings, so a percent sign added to their text has to be doubled.
  std::printf(
      "\nEvery group of figures runs in a process of its own, so no figure depends on the"
      "\n  groups run before it or their order."
      "\nwarm: the fastest of the runs in that process, whose heap keeps what it freed (the"
      "\n  session loads the package once per process, so each of its runs is a process"
      "\n  of its own, its heap grown and touched first); cold: one run in a fresh process,"
      "\n  whose heap grows and is faulted in as it goes.");
  // Printed only when there are scaling columns to explain.
  if (warm.size() > 1)
    std::printf(
        "\nscaling (the columns a/b, warm): the per-line (or per-call, per-event) cost at a size"
        "\n  over that at the size before it; 1.0 is flat.  The copy figure's report has lines of"
        "\n  its own, as the table says.");
  std::printf(
      "\nbaseline: what any parser of the report format must do for each line: split at CR LF,"
      "\n  read the level and the leading number, copy the text into a heap array of its own,"
      "\n  link the line to its parent, and keep it."
      "%s"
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
      "\n  (16-byte entries pointing to records of a line's size pointing to their texts),"
      "\n  gathered as the package gathers its lines; no package code: what memory asks of a"
      "\n  copy of that size on this machine."
      "\nsession: tobrane's session machinery over a script of the events; its heap's growth"
      "\n  while the events ran, its largest resident set in a cold run (a warm run's heap is"
      "\n  grown beyond what the events take; with the script's text, which the benchmark"
      "\n  holds for it to read, where tobrane reads a script file as it goes), its page"
      "\n  faults (minor ones on Linux; all on Windows, where Wine counts none) and its system"
      "\n  time, over the lines.\n",
      kMemoryNote);
}

// Needs at least one run, as the first one sets the sizes and decides whether there are cold
// columns.
void PrintRatios(const std::vector<Run>& runs) {
  constexpr int kCell = 8;
  const std::vector<Figures>& first = runs.front().warm;
  for (const Run& run : runs) {
    // The heads come from the first run and the cells are found by index, so the others must have
    // the same event counts in the same order. The number of sizes is checked first because the
    // loop below indexes by it.
    Check(run.warm.size() == first.size(), "runs of different sizes cannot stand side by side");
    for (std::size_t i = 0; i < first.size(); ++i)
      Check(run.warm[i].events == first[i].events,
            "runs of different sizes cannot stand side by side");
  }
  // Cold columns where the runs had cold runs (they have the same conditions).
  bool cold = false;
  // An entry with no lines counts as a cold run that was not made. One entry with lines is enough
  // to give every size a cold column.
  for (const Figures& f : runs.front().cold)
    cold = cold || f.lines > 0;
  const int perSize = cold ? 2 : 1;
  // Each run's columns under its platform's name, widened where the name is wider.
  const int columns = perSize * static_cast<int>(first.size()) + static_cast<int>(first.size()) - 1;
  // Three sizes with cold runs make 2 * 3 values and 2 scalings, 8 columns of 9 characters with
  // their space, so 72. A platform name of 80 characters widens that to 81, and pad becomes 9. One
  // width serves all the runs, which keeps their groups aligned.
  int width = columns * (kCell + 1);
  for (const Run& run : runs)
    width = std::max(width, static_cast<int>(run.platform.size()) + 1);
  const int pad = width - columns * (kCell + 1);

  // The name is given width - 1 because a space follows the bar; that makes each group as wide
  // here as in the rows below.
  std::printf("\n%-38s %-12s", "", "");
  for (const Run& run : runs)
    std::printf(" | %-*s", width - 1, run.platform.c_str());
  std::printf("\n%-38s %-12s", "figure", "unit");
  for (std::size_t r = 0; r < runs.size(); ++r) {
    // The padding goes before the cells, so they stay at the right edge of a group widened for its
    // name.
    std::printf(" |%*s", pad, "");
    for (const Figures& f : first) {
      std::printf(" %*s", kCell, (Short(f.events) + " warm").c_str());
      if (cold) std::printf(" %*s", kCell, (Short(f.events) + " cold").c_str());
    }
    for (std::size_t i = 1; i < first.size(); ++i)
      std::printf(" %*s", kCell,
                  (Short(first[i].events) + "/" + Short(first[i - 1].events)).c_str());
  }
  std::printf("\n");
  for (const Row& row : Rows()) {
    // Only times are restated; bytes, counts and ratios keep their value and their unit.
    const bool time = SecondsOf(row) != 0;
    std::printf("%-38s %-12s", row.figure, time ? "parser lines" : row.unit);
    for (const Run& run : runs) {
      std::printf(" |%*s", pad, "");
      for (std::size_t i = 0; i < run.warm.size(); ++i) {
        PrintValue(time ? InBaselineLines(row, run.warm[i]) : row.value(run.warm[i]), kCell);
        if (cold)
          PrintValue(time ? InBaselineLines(row, run.cold[i]) : row.value(run.cold[i]), kCell);
      }
      // The scaling is taken from the plain values, without the baseline, whose own change from
      // size to size would otherwise enter the ratio.
      for (std::size_t i = 1; i < run.warm.size(); ++i) {
        // Unlike in PrintTable, a row without scaling prints blank cells, since the next run's
        // group follows on the same line.
        if (row.perLine)
          PrintValue(row.value(run.warm[i]) / row.value(run.warm[i - 1]), kCell);
        else
          std::printf(" %*s", kCell, "");
      }
    }
    std::printf("\n");
  }
  std::printf(
      "\nThe figures as ratios: what holds where a program's clock is rough, as under Wine."
      "\n  A time is given in parser lines: as many lines of the baseline, the minimal parser,"
      "\n  as it takes the time of, in the same run at the same size (warm over warm, cold over"
      "\n  cold); its scaling is the warm per-line cost at a size over that at the size before"
      "\n  it (1.0 is flat).  Bytes and counts are as measured.  A time of one platform is never"
      "\n  set against one of another, and runs side by side were made with the same options:"
      "\n  the same sizes, runs, groups and order."
      "%s"
      "\ndoc/benchmark.md says what each figure holds; without --ratios the table has them"
      "\n  all, with the notes.\n",
      kMemoryNote);
}

}  // namespace bench
