// The debugger as people expect one to be, on the unruly sample in every width and
// compiler the build made: a child the program forked ends with it, however it ends; a
// fatal fault stops the program where it happened; the user's halt_on_error=1 is
// honoured.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LiveSessionSupport.h"

namespace livesession {
namespace {

using hostlive::LiveStop;
using hostlive::StopKind;
using Clock = std::chrono::steady_clock;

// The pid of the child the unruly sample forked, from what it printed.
pid_t ChildOf(const std::string& output) {
  std::smatch match;
  if (!std::regex_search(output, match, std::regex("unruly: child ([0-9]+)\n"))) return 0;
  return static_cast<pid_t>(std::stol(match[1].str()));
}

// The line of the file that holds the text; 0 when none does.
int MarkedLine(const std::string& file, const std::string& text) {
  std::istringstream lines(FileText(file));
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number)
    if (line.find(text) != std::string::npos) return number;
  return 0;
}

// Whether the process has ended (gone, or a zombie for its new parent to reap) within
// ten seconds.
bool Ends(pid_t pid) {
  const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    const char state = tracer::ThreadState(pid, pid);
    if (state == 0 || state == 'Z' || state == 'X') return true;
    if (Clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// How the program, stopped at its error, ends.
enum class Ending { End, OwnExit, IdesEnd };

void PrintTo(Ending ending, std::ostream* os) {
  *os << (ending == Ending::End       ? "AtEnd"
          : ending == Ending::OwnExit ? "AtItsOwnExit"
                                      : "AtTheIdesEnd");
}

class ForkedChild : public LiveSession,
                    public testing::WithParamInterface<std::tuple<Sample, Ending>> {};

TEST_P(ForkedChild, EndsWithTheProgram) {
  const auto& [sample, ending] = GetParam();
  hostlive::LiveProcess& process = StartSample(sample, {}, {}, {"child"});
  const int id = process.Id();
  ASSERT_EQ(live->Run(process).kind, StopKind::Error);
  const pid_t child = ChildOf(OutputOf(id));
  ASSERT_NE(child, 0) << OutputOf(id);
  const char state = tracer::ThreadState(child, child);
  ASSERT_TRUE(state != 0 && state != 'Z') << "the child lives while its parent is stopped";
  switch (ending) {
    case Ending::End:
      EXPECT_EQ(live->Kill(process).kind, StopKind::Killed);
      break;
    case Ending::OwnExit: {
      const LiveStop end = live->Run(process);
      EXPECT_EQ(end.kind, StopKind::Exited);
      EXPECT_EQ(end.exitStatus, 0);
      break;
    }
    case Ending::IdesEnd:
      ShutDownAndCheck();
      break;
  }
  EXPECT_TRUE(Ends(child)) << "the child " << child << " outlived its debugged parent";
  if (host) ShutDownAndCheck();
}

INSTANTIATE_TEST_SUITE_P(Live, ForkedChild,
                         testing::Combine(testing::ValuesIn(SamplesOf({"unruly"})),
                                          testing::Values(Ending::End, Ending::OwnExit,
                                                          Ending::IdesEnd)),
                         [](const auto& info) {
                           return SampleName(std::get<0>(info.param)) + "_" +
                                  testing::PrintToString(std::get<1>(info.param));
                         });

// A fault the program does not handle (the checker's own handler is off) stops it at the
// faulting instruction before the signal reaches it, every thread stopped, with the
// address that faulted and the instruction's source line; running it on passes the
// signal on, which ends it.
class FatalSignal : public LiveSession, public testing::WithParamInterface<Sample> {};

TEST_P(FatalSignal, StopsTheProgramWhereItFaultedBeforeItEnds) {
  const Sample& sample = GetParam();
  hostlive::LiveProcess& process = StartSample(sample, {}, {}, {"segv"});
  ASSERT_EQ(live->Run(process).kind, StopKind::Error);
  const LiveStop fault = live->Run(process);
  ASSERT_EQ(fault.kind, StopKind::Signal) << hostlive::Describe(fault);
  EXPECT_EQ(fault.signal, SIGSEGV);
  EXPECT_EQ(fault.thread, process.Pid());
  EXPECT_EQ(fault.faultAddress, std::optional<std::uint64_t>(0)) << "a write through null";
  EXPECT_NE(fault.address, 0);
  EXPECT_NE(fault.description.find("main + 0x"), std::string::npos) << fault.description;
  EXPECT_TRUE(SameFile(fault.file, sample.source)) << fault.file;
  EXPECT_EQ(fault.line, MarkedLine(sample.source, "/* mv:fault SIGSEGV */"));
  EXPECT_EQ(process.State(), sim::ProcessState::Stopped);
  EXPECT_EQ(host->Debugger().GetProcessState(), kProcessStateStopped);
  for (const auto& [thread, state] : ThreadStates(process.Pid()))
    EXPECT_FALSE(Runs(state)) << "thread " << thread;
  const LiveStop end = live->Run(process);
  EXPECT_EQ(end.kind, StopKind::Killed);
  EXPECT_EQ(end.signal, SIGSEGV);
  EXPECT_EQ(FiledLines().size(), 1u) << "the fault is the debugger's to show, not the checker's";
  ShutDownAndCheck();
}

INSTANTIATE_TEST_SUITE_P(Live, FatalSignal, testing::ValuesIn(SamplesOf({"unruly"})), TestNameOf);

// A halt_on_error=1 of the user's own is honoured: the program stops at its first error
// and, run on, ends with the checker's exit status; the options the debugger overrides
// are said as such.
class UsersHaltOnError : public LiveSession, public testing::WithParamInterface<Sample> {};

TEST_P(UsersHaltOnError, EndsTheProgramAfterTheDebuggerStoppedAtItsFirstError) {
  hostlive::LiveProcess& process =
      StartSample(GetParam(), {}, {"ASAN_OPTIONS=halt_on_error=1:detect_leaks=1"});
  std::vector<std::pair<std::string, bool>> met;
  for (const tracer::AsanSetting& setting : process.AsanSettings())
    met.emplace_back(setting.name + "=" + setting.debuggers, setting.overridden);
  EXPECT_EQ(met, (std::vector<std::pair<std::string, bool>>{{"halt_on_error=1", false},
                                                            {"detect_leaks=0", true}}));
  ASSERT_EQ(live->Run(process).kind, StopKind::Error);
  const LiveStop end = live->Run(process);
  EXPECT_EQ(end.kind, StopKind::Exited);
  EXPECT_EQ(end.exitStatus, 1);
  EXPECT_EQ(FiledLines().size(), 1u);
  ShutDownAndCheck();
}

INSTANTIATE_TEST_SUITE_P(Live, UsersHaltOnError, testing::ValuesIn(SamplesOf({"demo"})),
                         TestNameOf);

}  // namespace
}  // namespace livesession
