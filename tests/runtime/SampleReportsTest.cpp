// The sample programs run without a debugger, with the options the debugger forces and
// MV_RUNTIME_REPORTS set: every error reaches the reports file once, in order, whole and
// in the package's format, and its chosen address is the frame of its marked line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "SampleRun.h"
#include "support/RenderedReport.h"
#include "support/SampleMarkers.h"

namespace samples {
namespace {

// The last line each program prints, which shows it ran to its end.
const std::map<std::string, std::string> kLastLines = {
    {"demo", "source path: "},
    {"preload", "source path: "},
    {"storm", "storm: one error at each of 40 sites"},
    {"threads", "threads: both have ended"},
    {"fork", "fork: the child ended with status 0"},
    {"interceptors", "interceptors: the end"},
    {"dlopen", "dlopen: after the library's error"},
    {"exec", "exec: no program to exec"},
    {"inlined_O2", "inlined: the end"},
    {"inlined_O3", "inlined: the end"},
    {"interceptors_preloaded", "interceptors: the end"},
    {"unruly", "unruly: ends"},
};

struct Observed {
  int line = 0;
  std::string kind;
  bool operator<(const Observed& o) const { return line != o.line ? line < o.line : kind < o.kind; }
  bool operator==(const Observed&) const = default;
};

void PrintTo(const Observed& o, std::ostream* os) {
  *os << o.kind << " at line " << o.line;
}

// The kind whose title the report has, "" for none of the samples' kinds.
std::string KindOfTitle(const std::string& title) {
  for (const auto& [kind, pattern] : samples::ErrorTitles())
    if (std::regex_match(title, pattern)) return kind;
  return "";
}

// Checks one report and says which error it is: its kind by its title, its line by the
// frame of the error's stack whose address the run-time chose, which must name the
// sample's source.
Observed Examine(const FiledReport& report, const Sample& sample, std::size_t index) {
  SCOPED_TRACE("report " + std::to_string(index + 1) + ":\n" + report.text);
  std::vector<std::string> problems;
  const std::vector<ReportLine> lines = SplitReport(report.text, problems);
  EXPECT_EQ(problems, std::vector<std::string>{});
  Observed observed;
  if (lines.empty()) return observed;
  observed.kind = KindOfTitle(lines.front().text);
  EXPECT_NE(observed.kind, "") << "title: " << lines.front().text;
  const std::vector<ReportLine> stack = ErrorStack(lines);
  const auto chosen = std::find_if(stack.begin(), stack.end(), [&](const ReportLine& frame) {
    return FrameAddress(frame) == report.address;
  });
  if (chosen == stack.end()) {
    ADD_FAILURE() << "no frame of the error's stack has the chosen address " << std::hex
                  << report.address;
    return observed;
  }
  const auto position = FramePosition(*chosen);
  if (!position) {
    ADD_FAILURE() << "the chosen frame names no source line: " << chosen->text;
    return observed;
  }
  EXPECT_EQ(std::filesystem::path(position->file).filename(),
            std::filesystem::path(sample.source).filename());
  observed.line = position->line;
  return observed;
}

class SampleReports : public testing::TestWithParam<Sample> {};

TEST_P(SampleReports, EveryErrorArrivesOnceInOrderWholeAndAtItsMarkedLine) {
  const Sample& sample = GetParam();
  Scratch scratch;
  const std::string reportsPath = scratch.Path("reports");
  const Outcome outcome = RunSample(sample, {"MV_RUNTIME_REPORTS=" + reportsPath}, scratch);
  SCOPED_TRACE("standard error:\n" + outcome.err.substr(0, 4000));
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(LastLine(outcome.out).starts_with(kLastLines.at(sample.program))) << outcome.out;

  std::vector<Observed> expected;
  for (const Marker& marker : ExpectedErrors(ReadMarkers(sample.source)))
    expected.push_back({marker.line, marker.kind});
  const std::vector<FiledReport> reports = ReadReportsFile(reportsPath);
  std::vector<Observed> observed;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    observed.push_back(Examine(reports[i], sample, i));
    EXPECT_EQ(reports[i].pid, reports.front().pid);
  }
  // The threads' errors come in either order, each from its own thread.
  if (std::string(sample.program) == "threads") {
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].thread, reports[1].thread);
    std::sort(expected.begin(), expected.end());
    std::sort(observed.begin(), observed.end());
  }
  EXPECT_EQ(observed, expected);
}

std::string NameOf(const testing::TestParamInfo<Sample>& info) {
  return SampleName(info.param);
}

// gcc's checker names no line in a library loaded after its first report (its frames
// there read "(library+0xOFF)"), so that its reports of the dlopen sample cannot show
// which line the chosen frame is; the debugger's own reading of them is tested live.
std::vector<Sample> SamplesWhoseReportsNameTheirLines() {
  std::vector<Sample> samples;
  for (const Sample& sample : AllSamples()) {
    if (std::string(sample.program) == "dlopen" && std::string(sample.compiler) == "gcc") continue;
    samples.push_back(sample);
  }
  return samples;
}

INSTANTIATE_TEST_SUITE_P(Runtime, SampleReports,
                         testing::ValuesIn(SamplesWhoseReportsNameTheirLines()), NameOf);

// Without a tracer the run-time must not trap, even when told a debugger is there: an
// int3 nobody catches ends the program.
TEST(RuntimeUntraced, ToldOfADebuggerThatIsNotThereTheProgramRunsToItsEnd) {
  for (const Sample& sample : SamplesOf("demo")) {
    SCOPED_TRACE(SampleName(sample));
    Scratch scratch;
    const std::string reportsPath = scratch.Path("reports");
    const Outcome outcome =
        RunSample(sample, {"MV_DEBUGGER=1", "MV_RUNTIME_REPORTS=" + reportsPath}, scratch);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(LastLine(outcome.out), "source path: ");
    EXPECT_EQ(ReadReportsFile(reportsPath).size(),
              ExpectedErrors(ReadMarkers(sample.source)).size());
  }
}

TEST(RuntimeUntraced, AReportsFileThatCannotBeWrittenIsSaidOnceAndTheProgramRunsOn) {
  const std::vector<Sample> demos = SamplesOf("demo");
  ASSERT_FALSE(demos.empty());
  Scratch scratch;
  const std::string unwritable = scratch.Path("no-such-folder/reports");
  const Outcome outcome = RunSample(demos.front(), {"MV_RUNTIME_REPORTS=" + unwritable}, scratch);
  EXPECT_EQ(outcome.status, 0);
  const std::string message =
      "marvolt run-time: cannot append reports to " + unwritable + ": No such file or directory\n";
  const std::size_t first = outcome.err.find(message);
  EXPECT_NE(first, std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.err.find(message, first + 1), std::string::npos) << "said more than once";
}

}  // namespace
}  // namespace samples
