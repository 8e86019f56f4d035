/*
 * Gives each test a scratch folder, a running session and a live back end on that session's
 * debugger, and takes them down afterwards. StartSample sends a program's output to a file in the
 * folder and files its path under the process id, which is how OutputOf finds it again. The
 * observer set in SetUp gathers the notes that NotesOf later filters. The free functions pick and
 * name samples and ask the kernel about leftover children.
 */
#include "LiveSessionSupport.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/PtraceProbe.h"

namespace livesession {

const std::vector<Sample>& AllSamples() {
  static const std::vector<Sample> all = {
#include "Samples.inc"
  };
  return all;
}

// Keeps the order of AllSamples, not that of the names given; a name given twice yields its
// samples twice, an unknown one yields none.
std::vector<Sample> SamplesOf(std::initializer_list<const char*> programs) {
  std::vector<Sample> of;
  for (const Sample& sample : AllSamples())
    for (const char* program : programs)
      if (std::string(program) == sample.program) of.push_back(sample);
  return of;
}

std::string SampleName(const Sample& sample) {
  return std::string(sample.program) + "_" + sample.compiler + std::to_string(sample.width);
}

void PrintTo(const Sample& sample, std::ostream* os) {
  *os << sample.executable;
}

std::string TestNameOf(const testing::TestParamInfo<Sample>& info) {
  return SampleName(info.param);
}

// A path that cannot be examined sets the error code instead of throwing, and the answer is then
// false.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

bool AnyChildLeft() {
  siginfo_t info{};
  // WNOHANG also returns 0 when children exist but none has a state to report; si_pid then stays 0
  // and the answer is false. WNOWAIT leaves a child that is found still waitable, so asking
  // changes nothing.
  return ::waitid(P_ALL, 0, &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT | __WALL) == 0 &&
         info.si_pid != 0;
}

void LiveSession::SetUp() {
  if (const std::optional<std::string>& reason = samples::PtraceUnavailable()) {
    if (samples::SkipsMustFail()) FAIL() << "CI=true, so this must not be skipped: " << *reason;
    GTEST_SKIP() << *reason;
  }
  std::string pattern = testing::TempDir() + "mv-hostlive-XXXXXX";
  // mkdtemp writes the real name over the X's in place; scratch_ is set only after it succeeds, so
  // TearDown never removes a folder that was not made.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  scratch_ = pattern;
  // The checker's options of the test run (the sanitizer build's, read by this program at
  // its start) are not the user's: the programs start without them, unless a test gives
  // its own.
  if (const char* own = std::getenv("ASAN_OPTIONS")) testRunsAsanOptions_ = own;
  unsetenv("ASAN_OPTIONS");
  ASSERT_TRUE(Start()) << "the package did not install itself";
  live = std::make_unique<hostlive::LiveDebugger>(host->Debugger(), MV_RUNTIME_DIR);
  live->SetTimeout(kNoDeadline);
  live->SetObserver([this](const hostlive::LiveNote& note) { notes.push_back(note); });
}

void LiveSession::TearDown() {
  // Goes first, while the debugger it refers to and the notes its observer appends to still exist.
  // It is null here if SetUp skipped.
  live.reset();
  if (testRunsAsanOptions_) setenv("ASAN_OPTIONS", testRunsAsanOptions_->c_str(), 1);
  if (!scratch_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }
}

hostlive::LiveProcess& LiveSession::StartSample(const Sample& sample,
                                                const sim::InjectedFaults& faults,
                                                std::vector<std::string> environment,
                                                std::vector<std::string> arguments) {
  hostlive::LiveStart start;
  start.program = sample.executable;
  start.arguments = std::move(arguments);
  start.outputFile = scratch_ + "/out-" + std::to_string(outputs_.size() + 1);
  start.environment = std::move(environment);
  start.faults = faults;
  hostlive::LiveProcess& process = live->Start(start);
  outputs_[process.Id()] = start.outputFile;
  return process;
}

std::string LiveSession::OutputOf(int processId) const {
  auto it = outputs_.find(processId);
  return it == outputs_.end() ? std::string() : FileText(it->second);
}

void LiveSession::StopOnErrorsOff() {
  ClickLogItem("StopOnEventItem");
  auto* item = dynamic_cast<TMenuItem*>(LogWindow()->FindComponent("StopOnEventItem"));
  ASSERT_NE(item, nullptr);
  // A fatal failure here leaves only this method; the calling test goes on.
  ASSERT_FALSE(item->Checked()) << "Stop on Marvolt Errors is still on";
}

hostlive::LiveStop LiveSession::RunToEnd(hostlive::LiveProcess& process, int* stops) {
  if (stops) *stops = 0;
  for (int round = 0;; ++round) {
    const hostlive::LiveStop stop = live->Run(process);
    if (stop.Ended()) return stop;
    if (stops) ++*stops;
    // A guard against endless stopping: rounds count from 0, so the 100,002nd stop kills the
    // process, and that stop is counted too.
    if (round > 100000) {
      ADD_FAILURE() << "the program never ends";
      return live->Kill(process);
    }
  }
}

std::vector<hostlive::LiveNote> LiveSession::NotesOf(hostlive::LiveNote::Kind kind) const {
  std::vector<hostlive::LiveNote> of;
  for (const hostlive::LiveNote& note : notes)
    if (note.kind == kind) of.push_back(note);
  return of;
}

}  // namespace livesession
