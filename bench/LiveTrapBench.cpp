// What a run-time trap costs the live core, from the moment the debugger sees it to the
// moment everything the host asks of it has been answered: the trap's information, its
// report with 32-bit addresses, the error's source line with its file name, and the
// description of every address the report leads a line with.  Measured with the
// per-address cache and without it, on a real program that traps again and again; the
// wait (resume, the program's way to its next trap, the debugger noticing it) is shown
// beside it.
//
//   mv_live_bench [TRAPS]     (default 2000, at least 10)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tracer/Debuggee.h"
#include "tracer/LiveError.h"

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

// Everything the host's debugger asks at one error event.
std::size_t Handle(tracer::Debuggee& debuggee) {
  std::size_t answers = 0;
  std::optional<tracer::TrapInfo> trap = debuggee.CurrentTrap();
  if (!trap || trap->kind != MV_EVENT_ERROR) return 0;
  const std::string& report = debuggee.CurrentReport();
  answers += report.size();
  if (std::optional<tracer::SourcePos32> pos = debuggee.SourcePos(trap->address)) {
    if (const tracer::LinkUnit* unit = debuggee.FindLinkUnit(pos->unitId)) {
      answers += unit->FileName(pos->fileIndex).size();
    }
  }
  for (std::uint32_t address : LeadingAddresses(report)) {
    answers += debuggee.AddressText(address).value_or("").size();
    answers += debuggee.SourcePos(address).has_value();
  }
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

void Print(const char* name, const std::vector<double>& values) {
  std::printf("  %-28s %8.1f %8.1f %8.1f %9.1f\n", name, Percentile(values, 0.5),
              Percentile(values, 0.9), Percentile(values, 0.99),
              values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()));
}

}  // namespace

int main(int argc, char** argv) {
  int traps = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
  try {
    std::printf("live trap cost, %d error traps of %s (microseconds)\n", traps, MV_LIVE_TRAPPER);
    std::printf("  %-28s %8s %8s %8s %9s\n", "", "p50", "p90", "p99", "max");
    for (bool cache : {true, false}) {
      Figures figures = Run(MV_LIVE_TRAPPER, traps, cache);
      std::printf("%s (%zu traps)\n", cache ? "with the cache" : "without the cache",
                  figures.handled.size());
      Print("trap seen -> handled", figures.handled);
      Print("resume -> next trap seen", figures.waited);
    }
  } catch (const tracer::LiveError& error) {
    std::fprintf(stderr, "mv_live_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
