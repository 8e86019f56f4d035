// What a run-time trap costs the live core, from the moment the debugger sees it to the
// moment everything the host asks of it has been answered: the trap's information, its
// report with 32-bit addresses, the error's source line with its file name, and the
// description of every address the report leads a line with.  Measured with the
// per-address cache and without it, on a real program that traps again and again; the
// wait (resume, the program's way to its next trap, the debugger noticing it) is shown
// beside it.
//
// Then the per-address lookups on the generated program (30,720 functions, some 40 MB):
// for each of its 1,000 error sites the host's two questions, the source line with its
// file's name and the description, cold (each address's first lookup, at its trap,
// tables built as they are first needed) and cached (each again, once all were asked),
// and with the per-address memo off (the tables alone); beside them addr2line -f -i on
// the same addresses, in one run.
//
//   mv_live_bench [TRAPS]     (default 2000, at least 10; --quick: 200)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tracer/Debuggee.h"
#include "tracer/LiveError.h"
#include "tracer/TraceProbe.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  std::vector<double> handled;  // microseconds
  std::vector<double> waited;
};

// The leading addresses of a report's lines, as the host reads them.
std::vector<std::uint32_t> LeadingAddresses(const std::string& report) {
  std::vector<std::uint32_t> addresses;
  std::size_t at = 0;
  while (at < report.size()) {
    std::size_t end = report.find('\n', at);
    if (end == std::string::npos) end = report.size();
    std::size_t first = report.find_first_not_of(" \t", at);
    if (first < end && report.compare(first, 2, "0x") == 0) {
      unsigned long long value = std::strtoull(report.c_str() + first + 2, nullptr, 16);
      if (value <= UINT32_MAX) addresses.push_back(static_cast<std::uint32_t>(value));
    }
    at = end + 1;
  }
  return addresses;
}

// The host's two questions of an address: its source line with its file's name, and its
// description.
std::size_t LookUp(tracer::Debuggee& debuggee, std::uint32_t address) {
  std::size_t answers = 0;
  if (std::optional<tracer::SourcePos32> pos = debuggee.SourcePos(address)) {
    if (const tracer::LinkUnit* unit = debuggee.FindLinkUnit(pos->unitId)) {
      answers += unit->FileName(pos->fileIndex).size();
    }
  }
  answers += debuggee.AddressText(address).value_or("").size();
  return answers;
}

// Everything the host's debugger asks at one error event.
std::size_t Handle(tracer::Debuggee& debuggee) {
  std::optional<tracer::TrapInfo> trap = debuggee.CurrentTrap();
  if (!trap || trap->kind != MV_EVENT_ERROR) return 0;
  const std::string& report = debuggee.CurrentReport();
  std::size_t answers = report.size() + LookUp(debuggee, trap->address);
  for (std::uint32_t address : LeadingAddresses(report))
    answers += LookUp(debuggee, address);
  return answers;
}

double Microseconds(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

Figures Run(const std::string& program, int traps, bool cache) {
  tracer::DebuggeeOptions options;
  options.start.program = program;
  options.start.arguments = {std::to_string(traps)};
  options.start.outputFile = "/dev/null";
  options.cacheLookups = cache;
  auto debuggee = tracer::Debuggee::Start(options);
  Figures figures;
  for (;;) {
    auto resumed = Clock::now();
    debuggee->Continue();
    tracer::ProcessEvent event = debuggee->WaitForEvent(std::chrono::seconds(30));
    auto seen = Clock::now();
    if (event.kind != tracer::EventKind::RuntimeTrap) break;
    if (Handle(*debuggee) == 0) continue;
    auto handled = Clock::now();
    figures.waited.push_back(Microseconds(seen - resumed));
    figures.handled.push_back(Microseconds(handled - seen));
  }
  return figures;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values)
    sum += v;
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

void Print(const char* name, const std::vector<double>& values) {
  std::printf("  %-28s %8.1f %8.1f %8.1f %9.1f %9.1f\n", name, Percentile(values, 0.5),
              Percentile(values, 0.9), Percentile(values, 0.99),
              values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()), Mean(values));
}

// The lookups of the generated program's error sites, and addr2line's of the same.
void MeasureLookups() {
  constexpr int kSites = 1000;
  tracer::DebuggeeOptions options;
  options.start.program = MV_GENERATED_PROGRAM;
  options.start.arguments = {"sites", std::to_string(kSites)};
  options.start.outputFile = "/dev/null";
  auto debuggee = tracer::Debuggee::Start(options);
  std::vector<std::uint32_t> sites;
  std::vector<double> cold, cached, tablesOnly;
  std::size_t answers = 0;
  for (;;) {
    debuggee->Continue();
    tracer::ProcessEvent event = debuggee->WaitForEvent(std::chrono::seconds(60));
    if (event.kind != tracer::EventKind::RuntimeTrap) throw tracer::LiveError("no trap");
    std::optional<tracer::TrapInfo> trap = debuggee->CurrentTrap();
    if (!trap || trap->kind != MV_EVENT_ERROR) continue;
    const Clock::time_point begin = Clock::now();
    answers += LookUp(*debuggee, trap->address);
    cold.push_back(Microseconds(Clock::now() - begin));
    sites.push_back(trap->address);
    if (static_cast<int>(sites.size()) < kSites) continue;
    // The program is stopped at its last error: every site again, from the memo, then
    // from the tables alone.
    for (std::uint32_t site : sites) {
      const Clock::time_point again = Clock::now();
      answers += LookUp(*debuggee, site);
      cached.push_back(Microseconds(Clock::now() - again));
    }
    debuggee->GetDebugInfo().SetCaching(false);
    for (std::uint32_t site : sites) {
      const Clock::time_point again = Clock::now();
      answers += LookUp(*debuggee, site);
      tablesOnly.push_back(Microseconds(Clock::now() - again));
    }
    break;
  }
  // addr2line takes the file's addresses: the program is position-independent, loaded at
  // its module's start.
  std::vector<std::string> arguments = {"addr2line", "-f", "-i", "-e", MV_GENERATED_PROGRAM};
  const std::vector<tracer::ModuleWindow> modules = debuggee->ModuleListing();
  for (std::uint32_t site : sites) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(debuggee->ToReal(site).value_or(0) -
                                                  modules.front().module.start));
    arguments.push_back(text);
  }
  debuggee->Kill();
  std::vector<char*> argv;
  for (std::string& a : arguments)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const Clock::time_point begin = Clock::now();
  pid_t pid = 0;
  int status = -1;
  const bool spawned =
      posix_spawnp(&pid, "addr2line", &actions, nullptr, argv.data(), environ) == 0 &&
      waitpid(pid, &status, 0) == pid;
  const double addr2line = Microseconds(Clock::now() - begin);
  posix_spawn_file_actions_destroy(&actions);

  std::printf(
      "per-address lookups, %zu error sites of %s (us per address: source line, file name, "
      "description; %zu bytes of answers)\n",
      sites.size(), MV_GENERATED_PROGRAM, answers);
  std::printf("  %-28s %8s %8s %8s %9s %9s\n", "", "p50", "p90", "p99", "max", "mean");
  Print("cold (first, at its trap)", cold);
  Print("cached", cached);
  Print("the tables alone (no memo)", tablesOnly);
  if (spawned && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    std::printf(
        "  addr2line -f -i, the same %zu addresses in one run: %.1f ms, %.1f us per address\n",
        sites.size(), addr2line / 1e3, addr2line / static_cast<double>(sites.size()));
  } else {
    std::printf("  addr2line: not measured (it did not run here)\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  int traps = 2000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      traps = 200;
    } else {
      traps = std::max(10, std::atoi(argv[i]));
    }
  }
  if (const std::optional<std::string> refused = tracer::TracingRefused()) {
    std::printf("live trap cost: not measured, this machine cannot trace a program (%s)\n",
                refused->c_str());
    return 0;
  }
  try {
    std::printf("live trap cost, %d error traps of %s (microseconds)\n", traps, MV_LIVE_TRAPPER);
    std::printf("  %-28s %8s %8s %8s %9s %9s\n", "", "p50", "p90", "p99", "max", "mean");
    for (bool cache : {true, false}) {
      Figures figures = Run(MV_LIVE_TRAPPER, traps, cache);
      std::printf("%s (%zu traps)\n", cache ? "with the cache" : "without the cache",
                  figures.handled.size());
      Print("trap seen -> handled", figures.handled);
      Print("resume -> next trap seen", figures.waited);
    }
    MeasureLookups();
  } catch (const tracer::LiveError& error) {
    std::fprintf(stderr, "mv_live_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
