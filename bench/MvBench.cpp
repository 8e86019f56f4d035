// The package's benchmark: how much each path a checker report takes costs per line,
// and whether that cost stays the same as the log grows.
//
// Every full-path figure goes through the real path: the simulated kernel calls the
// breakpoint's Hit, the report is parsed, its addresses are looked up and described, its
// lines are filed and tracked, and the log window, alive as in the IDE, adds a node for
// each.  Each figure is measured at sizes ten times apart; a scaling column is the cost
// per line at a size divided by the cost per line at the size before it, so 1.0 means
// "grows exactly with the work".  Beside a full-path figure stands the package's own
// share where it has one (Measure.h, Table.cpp's notes), and the baseline the own share
// is held against is a minimal parser of the report format (MinimalParser.h).
//
// Every group of figures at every size runs in a process of its own (the benchmark runs
// itself again), so that no figure depends on what ran before it in the same heap: the
// groups may be given in any order.  Warm is the fastest of the runs in that process;
// cold is one run in a fresh process.
//
//   mv_bench                 10,000, 100,000 and 1,000,000 error events of 12 lines
//   mv_bench --quick         the smallest size only, once (and once cold): for CI
//   mv_bench --sizes A,B,... other sizes, in events
//   mv_bench --copy-lines A,B,...
//                            detail lines of the copy figure's report at each size (three
//                            tenths of the events unless given: a report is read up to
//                            16 MiB, which a million detail lines would pass)
//   mv_bench --reps N        run each group N times and keep the fastest of each figure
//                            (unless given: 5, and fewer for the larger sizes, down to 2
//                            at a million events; once with --quick); within a run,
//                            ViewSource and the copy are measured five times
//   mv_bench --only G,...    only these groups of figures, in this order: session, parser,
//                            events (ingest, memory, new window, clear on run, shutdown),
//                            own (the package's own share of filing), navigation, copy
//   mv_bench --warm          no cold runs
//   mv_bench --ratios        the table as ratios: what holds where the clock is rough (under
//                            Wine), every time as so many lines of the minimal parser
//   mv_bench --save FILE     the run's figures also written to FILE, with its platform and
//                            the options above that shaped them
//   mv_bench --beside FILE   a run with the options of the run saved in FILE (no others may
//                            be given), its ratios printed beside that run's
//
// A figure whose result is wrong (a line count, a tree node count, a position after
// edits, a copied text, a store filed over the table kernel that differs from the
// simulated kernel's) stops the benchmark with a message: a fast wrong answer is no
// figure.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/Measure.h"
#include "bench/Platform.h"
#include "bench/Reports.h"
#include "bench/SavedRun.h"
#include "bench/Table.h"
#include "capture/Mvbkpt.h"

namespace bench {
namespace {

enum class Group : int { Session, Parser, Events, Own, Navigation, Copy };
constexpr Group kGroups[] = {Group::Session, Group::Parser,     Group::Events,
                             Group::Own,     Group::Navigation, Group::Copy};

const char* GroupName(Group g) {
  switch (g) {
    case Group::Session:
      return "session";
    case Group::Parser:
      return "parser";
    case Group::Events:
      return "events";
    case Group::Own:
      return "own";
    case Group::Navigation:
      return "navigation";
    case Group::Copy:
      return "copy";
  }
  return "?";
}

// The runs of one group at one size, in this process.
Figures RunGroup(Group g, int size, int copyLines, int reps, bool cold) {
  Figures f;
  f.events = size;
  const int repeats = reps > 1 ? 5 : 1;
  for (int rep = 0; rep < reps; ++rep) {
    switch (g) {
      case Group::Session:
        MeasureSession(size, !cold, f);
        break;
      case Group::Parser:
        MeasureParser(size, f);
        break;
      case Group::Events:
        MeasureEvents(size, f);
        break;
      case Group::Own:
        MeasureOwn(size, copyLines, f);
        break;
      case Group::Navigation:
        MeasureNavigation(size, repeats, f);
        break;
      case Group::Copy:
        MeasureCopy(copyLines, repeats, f);
        break;
    }
  }
  return f;
}

// Runs the benchmark again for one group at one size, in a process started afresh, and
// takes its figures back.
Figures RunInProcessOfItsOwn(Group g, int size, int copyLines, int reps, bool cold) {
  const std::vector<std::string> args = {"mv_bench",
                                         "--group",
                                         std::to_string(static_cast<int>(g)),
                                         std::to_string(size),
                                         std::to_string(copyLines),
                                         std::to_string(reps),
                                         cold ? "cold" : "warm"};
  std::string written;
  const bool ended = platform::RunAgain(args, written);
  Check(ended && written.size() == sizeof(Figures),
        std::string("the ") + (cold ? "cold" : "warm") + " run of " + GroupName(g) + " at " +
            std::to_string(size) + " events ended without its figures");
  Figures f;
  std::memcpy(&f, written.data(), sizeof f);
  return f;
}

// One group's process: its runs, and its figures written back.
int GroupProcess(char** argv) {
  const int group = std::atoi(argv[2]);
  const int size = std::atoi(argv[3]);
  const int copyLines = std::atoi(argv[4]);
  const int reps = std::atoi(argv[5]);
  const bool cold = std::strcmp(argv[6], "cold") == 0;
  if (group < 0 || group > static_cast<int>(Group::Copy) || size <= 0 || copyLines <= 0 ||
      reps <= 0)
    Fail("a group's process needs a group, a size, a copy size and a count of runs");
  platform::KeepFreedMemory();
  const Figures f = RunGroup(static_cast<Group>(group), size, copyLines, reps, cold);
  return platform::WriteBack(argv[7], &f, sizeof f) ? 0 : 1;
}

struct Options {
  // What shapes the figures, as given: a run beside another is made with the same.
  std::vector<std::string> conditions;
  bool quick = false;
  int reps = 0;  // 0: as many as suit the size
  std::vector<int> sizes{10000, 100000, 1000000};
  std::vector<int> copyLines;  // empty: three tenths of each size
  std::vector<Group> groups{std::begin(kGroups), std::end(kGroups)};
  bool cold = true;
  // How the figures are printed, and where they are saved.
  bool ratios = false;
  std::string save;
  std::optional<Run> beside;

  int RepsAt(int size) const {
    if (reps > 0) return reps;
    if (quick) return 1;
    return std::clamp(2000000 / size, 2, 5);
  }
};

std::vector<int> ParseSizes(const char* option, const std::string& list) {
  std::vector<int> sizes;
  for (std::size_t at = 0; at <= list.size();) {
    std::size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    const std::string item = list.substr(at, comma - at);
    char* end = nullptr;
    const long n = std::strtol(item.c_str(), &end, 10);
    if (item.empty() || *end != '\0' || n <= 0 || n > 10000000)
      Fail(std::string(option) + ": \"" + item + "\" is not a size from 1 to 10000000");
    sizes.push_back(static_cast<int>(n));
    at = comma + 1;
  }
  std::sort(sizes.begin(), sizes.end());
  return sizes;
}

std::vector<Group> ParseGroups(const std::string& list) {
  std::vector<Group> groups;
  for (std::size_t at = 0; at <= list.size();) {
    std::size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    const std::string name = list.substr(at, comma - at);
    const Group* g = std::find_if(std::begin(kGroups), std::end(kGroups),
                                  [&](Group k) { return name == GroupName(k); });
    if (g == std::end(kGroups))
      Fail("--only: \"" + name + "\" is none of session, parser, events, own, navigation, copy");
    groups.push_back(*g);
    at = comma + 1;
  }
  return groups;
}

constexpr const char* kUsage =
    "--quick, --sizes A,B,..., --copy-lines A,B,..., --reps N, --only G,..., --warm, --ratios, "
    "--save FILE, --beside FILE";

// The options that shape the figures.
Options ParseConditions(const std::vector<std::string>& args) {
  Options o;
  o.conditions = args;
  const std::size_t argc = args.size();
  for (std::size_t i = 0; i < argc; ++i) {
    const std::string& arg = args[i];
    if (arg == "--quick") {
      o.quick = true;
    } else if (arg == "--sizes" && i + 1 < argc) {
      o.sizes = ParseSizes("--sizes", args[++i]);
    } else if (arg == "--copy-lines" && i + 1 < argc) {
      o.copyLines = ParseSizes("--copy-lines", args[++i]);
    } else if (arg == "--reps" && i + 1 < argc) {
      o.reps = std::atoi(args[++i].c_str());
      if (o.reps < 1 || o.reps > 100) Fail("--reps: give a count from 1 to 100");
    } else if (arg == "--only" && i + 1 < argc) {
      o.groups = ParseGroups(args[++i]);
    } else if (arg == "--warm") {
      o.cold = false;
    } else {
      Fail("unknown argument \"" + arg + "\" (" + kUsage + ")");
    }
  }
  if (o.quick) o.sizes.resize(1);
  // A 32-bit process has 2 GiB for a size's reports, log and window (at a million events
  // the package, out of memory, files fewer lines than the events hold).
  constexpr int kMostEventsOn32Bits = 300000;
  if (sizeof(void*) < 8 && o.sizes.back() > kMostEventsOn32Bits)
    Fail("--sizes: a 32-bit process cannot hold the log of " + std::to_string(o.sizes.back()) +
         " events; give sizes up to " + std::to_string(kMostEventsOn32Bits));
  if (o.copyLines.empty()) {
    for (int size : o.sizes)
      o.copyLines.push_back(std::max(1, size / 10 * 3));
  } else if (o.quick) {
    o.copyLines.resize(1);
  }
  if (o.copyLines.size() != o.sizes.size())
    Fail("--copy-lines: give one report size for each of the " + std::to_string(o.sizes.size()) +
         " sizes");
  for (int lines : o.copyLines) {
    const std::size_t length = LargeReport(lines).text.size();
    if (length > static_cast<std::size_t>(kMVMaxReportLength))
      Fail("--copy-lines: a report of " + std::to_string(lines) + " detail lines takes " +
           std::to_string(length) + " characters, more than the " +
           std::to_string(kMVMaxReportLength) + " a report is read to");
  }
  return o;
}

Options ParseOptions(int argc, char** argv) {
  std::vector<std::string> conditions;
  bool ratios = false;
  std::string save, beside;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--ratios") {
      ratios = true;
    } else if (arg == "--save" && i + 1 < argc) {
      save = argv[++i];
    } else if (arg == "--beside" && i + 1 < argc) {
      beside = argv[++i];
    } else {
      conditions.push_back(arg);
    }
  }
  Options o;
  if (beside.empty()) {
    o = ParseConditions(conditions);
  } else {
    if (!conditions.empty())
      Fail("--beside: the run is made with the options of the run saved in " + beside +
           ", and no others (\"" + conditions.front() + "\" given)");
    Run saved = LoadRun(beside);
    o = ParseConditions(saved.conditions);
    o.beside = std::move(saved);
  }
  o.ratios = ratios || o.beside.has_value();
  o.save = save;
  return o;
}

void CheckSameStore(const Figures& f, const char* how) {
  if (!f.digest || !f.ownDigest) return;
  Check(f.digest == f.ownDigest,
        std::string("over the table kernel the store differs from the simulated kernel's (") + how +
            " runs at " + std::to_string(f.events) + " events)");
}

int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const Clock::time_point began = Clock::now();
  std::printf("groups, in the order run, each in a process of its own:");
  for (Group g : options.groups)
    std::printf(" %s", GroupName(g));
  std::printf("\n");
  Run run;
  run.platform = platform::Name();
  run.conditions = options.conditions;
  for (std::size_t at = 0; at < options.sizes.size(); ++at) {
    const int size = options.sizes[at];
    const int copyLines = options.copyLines[at];
    const int reps = options.RepsAt(size);
    Figures w, c;
    w.events = c.events = size;
    for (Group g : options.groups) {
      std::fprintf(stderr, "mv_bench: %d events, %s, %d warm run%s\n", size, GroupName(g), reps,
                   reps == 1 ? "" : "s");
      if (g == Group::Session) {
        for (int rep = 0; rep < reps; ++rep)
          TakeFastest(w, RunInProcessOfItsOwn(g, size, copyLines, 1, false));
      } else {
        TakeFastest(w, RunInProcessOfItsOwn(g, size, copyLines, reps, false));
      }
      if (options.cold) {
        std::fprintf(stderr, "mv_bench: %d events, %s, cold\n", size, GroupName(g));
        TakeFastest(c, RunInProcessOfItsOwn(g, size, copyLines, 1, true));
      }
    }
    CheckSameStore(w, "the warm");
    CheckSameStore(c, "the cold");
    run.warm.push_back(w);
    run.cold.push_back(c);
  }
  if (options.beside)
    PrintRatios({run, *options.beside});
  else if (options.ratios)
    PrintRatios({run});
  else
    PrintTable(run);
  if (!options.save.empty()) SaveRun(run, options.save);
  std::printf("\nthe whole run took %.0f s\n", Since(began));
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  if (argc == 8 && std::strcmp(argv[1], "--group") == 0) return bench::GroupProcess(argv);
  return bench::Main(argc, argv);
}
