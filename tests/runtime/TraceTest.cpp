// The samples traced by a debugger in miniature (Tracer.h), as the IDE's debugger will
// trace them: the run-time announces itself once, hands over every error by a trap whose
// struct and text the debugger reads from the program, and names as the error's address
// one whose line-table line is the marked line.  Traced but not told of a debugger, it
// never traps.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "SampleRun.h"
#include "Tracer.h"
#include "support/SampleMarkers.h"

namespace samples {
namespace {

const char kSourcePath[] = "/home/user/project/src:/home/user/project/lib";

std::vector<Sample> TracedSamples() {
  std::vector<Sample> traced;
  for (const char* program : {"demo", "preload", "threads"})
    for (const Sample& sample : SamplesOf(program))
      traced.push_back(sample);
  return traced;
}

class TracedSample : public testing::TestWithParam<Sample> {};

TEST_P(TracedSample, AnnouncesOnceThenTrapsEachErrorWithItsReportAndItsLine) {
  const Sample& sample = GetParam();
  Scratch scratch;
  const std::string reportsPath = scratch.Path("reports");
  const TracedOutcome outcome = RunTraced(
      sample, {"MV_DEBUGGER=1", "MV_RUNTIME_REPORTS=" + reportsPath}, scratch, kSourcePath);
  SCOPED_TRACE("standard error:\n" + outcome.err.substr(0, 4000));
  EXPECT_EQ(outcome.problems, std::vector<std::string>{});
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.status, 0);
  ASSERT_FALSE(outcome.traps.empty());

  const mv_event& announce = outcome.traps.front().event;
  EXPECT_EQ(announce.kind, MV_EVENT_ANNOUNCE);
  EXPECT_NE(announce.srcpath, 0u);
  EXPECT_EQ(announce.srcpath_size, static_cast<std::uint64_t>(MV_SRCPATH_SIZE));
  if (std::string(sample.program) != "threads") {
    EXPECT_EQ(LastLine(outcome.out), std::string("source path: ") + kSourcePath);
  }

  const std::vector<FiledReport> filed = ReadReportsFile(reportsPath);
  const std::vector<Trap> errors(outcome.traps.begin() + 1, outcome.traps.end());
  ASSERT_EQ(errors.size(), filed.size());
  std::vector<int> lines;
  for (std::size_t i = 0; i < errors.size(); ++i) {
    SCOPED_TRACE("error " + std::to_string(i + 1) + ":\n" + filed[i].text);
    const Trap& trap = errors[i];
    EXPECT_EQ(trap.event.magic, MV_EVENT_MAGIC);
    EXPECT_EQ(trap.event.version, MV_EVENT_VERSION);
    EXPECT_EQ(trap.event.kind, MV_EVENT_ERROR);
    EXPECT_EQ(trap.event.thread, static_cast<std::uint32_t>(trap.thread));
    EXPECT_EQ(trap.event.thread, static_cast<std::uint32_t>(filed[i].thread));
    EXPECT_EQ(trap.event.srcpath, announce.srcpath);
    EXPECT_EQ(trap.event.address, filed[i].address);
    EXPECT_EQ(trap.text, filed[i].text);
    ASSERT_TRUE(trap.position.has_value()) << "no line for " << std::hex << trap.event.address;
    EXPECT_EQ(std::filesystem::path(trap.position->file).filename(),
              std::filesystem::path(sample.source).filename());
    lines.push_back(trap.position->line);
  }
  std::vector<int> expected;
  for (const Marker& marker : ExpectedErrors(ReadMarkers(sample.source)))
    expected.push_back(marker.line);
  if (std::string(sample.program) == "threads") {
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
  }
  EXPECT_EQ(lines, expected);
}

std::string NameOf(const testing::TestParamInfo<Sample>& info) {
  return SampleName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Runtime, TracedSample, testing::ValuesIn(TracedSamples()), NameOf);

TEST(RuntimeTraced, NotToldOfADebuggerTheRunTimeNeverTraps) {
  for (const Sample& sample : SamplesOf("demo")) {
    SCOPED_TRACE(SampleName(sample));
    Scratch scratch;
    const std::string reportsPath = scratch.Path("reports");
    const TracedOutcome outcome = RunTraced(
        sample, {"MV_DEBUGGER=0", "MV_RUNTIME_REPORTS=" + reportsPath}, scratch, kSourcePath);
    EXPECT_EQ(outcome.problems, std::vector<std::string>{});
    EXPECT_EQ(outcome.traps.size(), 0u);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(LastLine(outcome.out), "source path: ");
    EXPECT_EQ(ReadReportsFile(reportsPath).size(),
              ExpectedErrors(ReadMarkers(sample.source)).size());
  }
}

// A debugger that does not follow forks leaves the child untraced: the child's error is
// reported, but not trapped, and the child ends as it would anyway.
TEST(RuntimeTraced, AChildOfForkThatIsNotTracedDoesNotTrap) {
  for (const Sample& sample : SamplesOf("fork")) {
    SCOPED_TRACE(SampleName(sample));
    Scratch scratch;
    const std::string reportsPath = scratch.Path("reports");
    const TracedOutcome outcome = RunTraced(
        sample, {"MV_DEBUGGER=1", "MV_RUNTIME_REPORTS=" + reportsPath}, scratch, kSourcePath);
    EXPECT_EQ(outcome.problems, std::vector<std::string>{});
    ASSERT_EQ(outcome.traps.size(), 1u);
    EXPECT_EQ(outcome.traps.front().event.kind, MV_EVENT_ANNOUNCE);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(LastLine(outcome.out), "fork: the child ended with status 0");
    EXPECT_EQ(ReadReportsFile(reportsPath).size(), 1u);
  }
}

}  // namespace
}  // namespace samples
