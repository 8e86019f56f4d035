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
//
// A figure whose result is wrong (a line count, a tree node count, a position after
// edits, a copied text, a store filed over the table kernel that differs from the
// simulated kernel's) stops the benchmark with a message: a fast wrong answer is no
// figure.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/Measure.h"
#include "bench/Reports.h"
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
// takes its figures back through a pipe.
Figures RunInProcessOfItsOwn(Group g, int size, int copyLines, int reps, bool cold) {
  int ends[2];
  Check(pipe(ends) == 0, "no pipe for a group's process");
  std::fflush(nullptr);
  const pid_t child = fork();
  Check(child >= 0, "a group's process could not be made");
  if (child == 0) {
    close(ends[0]);
    std::string args[] = {"mv_bench",
                          "--group",
                          std::to_string(static_cast<int>(g)),
                          std::to_string(size),
                          std::to_string(copyLines),
                          std::to_string(reps),
                          cold ? "cold" : "warm",
                          std::to_string(ends[1])};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(),
                    args[5].data(), args[6].data(), args[7].data(), nullptr};
    execv("/proc/self/exe", argv);
    _exit(127);
  }
  close(ends[1]);
  Figures f;
  auto* into = reinterpret_cast<char*>(&f);
  std::size_t got = 0;
  while (got < sizeof f) {
    const ssize_t n = ::read(ends[0], into + got, sizeof f - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  Check(got == sizeof f && WIFEXITED(status) && WEXITSTATUS(status) == 0,
        std::string("the ") + (cold ? "cold" : "warm") + " run of " + GroupName(g) + " at " +
            std::to_string(size) + " events ended without its figures");
  return f;
}

// One group's process: its runs, and its figures written to the pipe.
int GroupProcess(char** argv) {
  const int group = std::atoi(argv[2]);
  const int size = std::atoi(argv[3]);
  const int copyLines = std::atoi(argv[4]);
  const int reps = std::atoi(argv[5]);
  const bool cold = std::strcmp(argv[6], "cold") == 0;
  const int fd = std::atoi(argv[7]);
  if (group < 0 || group > static_cast<int>(Group::Copy) || size <= 0 || copyLines <= 0 ||
      reps <= 0)
    Fail("a group's process needs a group, a size, a copy size and a count of runs");
  KeepFreedMemory();
  const Figures f = RunGroup(static_cast<Group>(group), size, copyLines, reps, cold);
  const char* from = reinterpret_cast<const char*>(&f);
  for (std::size_t done = 0; done < sizeof f;) {
    const ssize_t n = write(fd, from + done, sizeof f - done);
    if (n <= 0) return 1;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

struct Options {
  bool quick = false;
  int reps = 0;  // 0: as many as suit the size
  std::vector<int> sizes{10000, 100000, 1000000};
  std::vector<int> copyLines;  // empty: three tenths of each size
  std::vector<Group> groups{std::begin(kGroups), std::end(kGroups)};
  bool cold = true;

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

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      o.quick = true;
    } else if (arg == "--sizes" && i + 1 < argc) {
      o.sizes = ParseSizes("--sizes", argv[++i]);
    } else if (arg == "--copy-lines" && i + 1 < argc) {
      o.copyLines = ParseSizes("--copy-lines", argv[++i]);
    } else if (arg == "--reps" && i + 1 < argc) {
      o.reps = std::atoi(argv[++i]);
      if (o.reps < 1 || o.reps > 100) Fail("--reps: give a count from 1 to 100");
    } else if (arg == "--only" && i + 1 < argc) {
      o.groups = ParseGroups(argv[++i]);
    } else if (arg == "--warm") {
      o.cold = false;
    } else {
      Fail("unknown argument \"" + arg +
           "\" (--quick, --sizes A,B,..., --copy-lines A,B,..., --reps N, --only G,..., --warm)");
    }
  }
  if (o.quick) o.sizes.resize(1);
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
  std::vector<Figures> warm, cold;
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
    warm.push_back(w);
    cold.push_back(c);
  }
  PrintTable(warm, cold);
  std::printf("\nthe whole run took %.0f s\n", Since(began));
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  if (argc == 8 && std::strcmp(argv[1], "--group") == 0) return bench::GroupProcess(argv);
  return bench::Main(argc, argv);
}
