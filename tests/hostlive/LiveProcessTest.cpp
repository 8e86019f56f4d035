// A live process as the host serves it: its memory through the debugger (refused, busy,
// gone), its ends in every state with nothing left in the kernel, the deadline and the
// user's pause, injected faults through the base it shares with simulated processes, and
// programs the live back end must refuse.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "LiveSessionSupport.h"
#include "host/HostTestSupport.h"

namespace livesession {
namespace {

using hostlive::LiveNote;
using hostlive::LiveStop;
using hostlive::StopKind;

std::vector<Sample> DemosOfEachWidth() {
  std::vector<Sample> demos;
  for (const Sample& sample : SamplesOf({"demo"}))
    if (std::string(sample.compiler) == "gcc") demos.push_back(sample);
  return demos;
}

Sample FirstDemo() {
  const std::vector<Sample> demos = SamplesOf({"demo"});
  return demos.empty() ? Sample{} : demos.front();
}

// A program that is surely still running when a deadline of kDeadline passes: the storm,
// whose 1,040 errors take a second, with Stop on Marvolt Errors off.  (A deadline shorter
// than a program's way to its first event is no sure thing: a debugger that is not
// scheduled for a while sees the event first.)
Sample FirstStorm() {
  const std::vector<Sample> storms = SamplesOf({"storm"});
  return storms.empty() ? Sample{} : storms.front();
}
constexpr std::chrono::milliseconds kDeadline{200};

class LiveMemory : public LiveSession, public testing::WithParamInterface<Sample> {};

TEST_P(LiveMemory, RefusedBusyAndGoneEachSayTheirOwnResult) {
  hostlive::LiveProcess& process = StartSample(GetParam());
  const pid_t pid = process.Pid();
  const LiveStop stop = live->Run(process);
  ASSERT_EQ(stop.kind, StopKind::Error);
  const std::int32_t variable = process.Answers().SymbolAddress("__MV_DBG_SRCPATH");
  ASSERT_NE(variable, 0);
  std::vector<char> buffer(4096, '#');
  int done = -1;
  EXPECT_EQ(process.GetBytes(variable, 4096, buffer.data(), &done), TDbkRet::Ok);
  EXPECT_EQ(done, 4096);
  // Nothing lives at 16, in either width; the code cannot be written.
  done = -1;
  EXPECT_EQ(process.GetBytes(0x10, 16, buffer.data(), &done), TDbkRet::AccessDenied);
  EXPECT_EQ(done, 0);
  done = -1;
  EXPECT_EQ(process.SetBytes(stop.address, 4, "\xCC\xCC\xCC\xCC", &done), TDbkRet::AccessDenied);
  EXPECT_EQ(done, 0);
  // A running program is not reached.
  live->Resume(process);
  EXPECT_EQ(process.GetBytes(variable, 16, buffer.data(), &done), TDbkRet::Busy);
  EXPECT_EQ(process.SetBytes(variable, 1, "x", &done), TDbkRet::Busy);
  const LiveStop paused = live->Pause(process);
  ASSERT_FALSE(paused.Ended());
  EXPECT_EQ(process.GetBytes(variable, 16, buffer.data(), &done), TDbkRet::Ok);
  // Killed behind the debugger's back: the debugger learns of it when it lets the program
  // run on, and while the process's end is told, its memory is gone.
  std::vector<TDbkRet> atTheEnd;
  hosttest::EventRecorder destroyed;
  destroyed.onSend = [&](TObject* sender) {
    auto* gone = dynamic_cast<TProcess*>(sender);
    ASSERT_NE(gone, nullptr);
    int moved = -1;
    atTheEnd.push_back(gone->GetBytes(variable, 16, buffer.data(), &moved));
    atTheEnd.push_back(gone->SetBytes(variable, 1, "x", &moved));
    EXPECT_EQ(moved, 0);
  };
  destroyed.Listen(Debugger->EvProcessDestroyed);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  // An error the program reached before the pause is still delivered first.
  LiveStop end = live->Run(process);
  for (int more = 0; !end.Ended() && more < 3; ++more)
    end = live->Run(process);
  destroyed.StopListening(Debugger->EvProcessDestroyed);
  EXPECT_EQ(end.kind, StopKind::Killed);
  EXPECT_EQ(end.signal, SIGKILL);
  EXPECT_EQ(atTheEnd, (std::vector<TDbkRet>{TDbkRet::ProcessGone, TDbkRet::ProcessGone}));
  EXPECT_EQ(host->Debugger().GetProcessCount(), 0);
  EXPECT_FALSE(AnyChildLeft());
  ShutDownAndCheck();
}

INSTANTIATE_TEST_SUITE_P(Live, LiveMemory, testing::ValuesIn(DemosOfEachWidth()), TestNameOf);

// However the program ends, its process goes with EvProcessDestroyed, the package lets go
// of its breakpoint, and the kernel of everything else: the counts are back where they
// were, and no child is left to reap.
struct EndCase {
  const char* name;
  std::function<LiveStop(hostlive::LiveDebugger&, hostlive::LiveProcess&)> end;
  StopKind kind;
  bool storm = false;  // the storm with stop on errors off, rather than the demo
};

const EndCase kEnds[] = {
    {"KilledBeforeItRan",
     [](hostlive::LiveDebugger& live, hostlive::LiveProcess& p) { return live.Kill(p); },
     StopKind::Killed},
    {"KilledStoppedAtAnError",
     [](hostlive::LiveDebugger& live, hostlive::LiveProcess& p) {
       EXPECT_EQ(live.Run(p).kind, StopKind::Error);
       return live.Kill(p);
     },
     StopKind::Killed},
    {"KilledWhilePaused",
     [](hostlive::LiveDebugger& live, hostlive::LiveProcess& p) {
       EXPECT_EQ(live.Run(p).kind, StopKind::Error);
       live.Resume(p);
       EXPECT_FALSE(live.Pause(p).Ended());
       return live.Kill(p);
     },
     StopKind::Killed},
    {"KilledAtTheDeadline",
     [](hostlive::LiveDebugger& live, hostlive::LiveProcess& p) {
       live.SetTimeout(kDeadline);
       EXPECT_EQ(live.Run(p).kind, StopKind::Deadline);
       return live.Kill(p);
     },
     StopKind::Killed, true},
    {"ExitsAfterEveryStop",
     [](hostlive::LiveDebugger& live, hostlive::LiveProcess& p) {
       for (;;) {
         const LiveStop stop = live.Run(p);
         if (stop.Ended()) return stop;
       }
     },
     StopKind::Exited},
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class LiveEnd : public LiveSession, public testing::WithParamInterface<EndCase> {};

TEST_P(LiveEnd, LeavesNothingInTheKernel) {
  const EndCase& c = GetParam();
  if (c.storm) StopOnErrorsOff();
  hostlive::LiveProcess& process = StartSample(c.storm ? FirstStorm() : FirstDemo());
  const int id = process.Id();
  const LiveStop end = c.end(*live, process);
  EXPECT_EQ(end.kind, c.kind);
  if (c.kind == StopKind::Killed) {
    EXPECT_EQ(end.signal, SIGKILL);
  }
  EXPECT_EQ(host->Debugger().FindProcess(id), nullptr);
  EXPECT_EQ(host->Debugger().GetProcessCount(), 0);
  EXPECT_EQ(host->Debugger().GetProcessState(), 0) << "no current process";
  EXPECT_EQ(sim::LiveKernelObjects(), kernelBefore) << "a kernel reference was kept";
  EXPECT_FALSE(AnyChildLeft());
  ShutDownAndCheck();
}

INSTANTIATE_TEST_SUITE_P(Live, LiveEnd, testing::ValuesIn(kEnds),
                         [](const testing::TestParamInfo<EndCase>& info) {
                           return info.param.name;
                         });

// The deadline stops a program that has not stopped by then, every thread of it, and
// says so with the debugger's state; the program then runs on to its error as before.
TEST_F(LiveSession, AtTheDeadlineTheDebuggerStopsTheProgramWhichThenRunsOn) {
  StopOnErrorsOff();
  hostlive::LiveProcess& process = StartSample(FirstStorm());
  const int id = process.Id();
  live->SetTimeout(kDeadline);
  const LiveStop deadline = live->Run(process);
  ASSERT_EQ(deadline.kind, StopKind::Deadline);
  EXPECT_EQ(process.State(), sim::ProcessState::Stopped);
  EXPECT_EQ(host->Debugger().GetProcessState(), kProcessStateStopped);
  for (const auto& [thread, state] : ThreadStates(process.Pid()))
    EXPECT_FALSE(Runs(state)) << "thread " << thread;
  EXPECT_THROW(live->Pause(process), hostlive::LiveDebugError) << "stopped already";
  EXPECT_THROW(live->WaitForStop(process), hostlive::LiveDebugError) << "stopped, not running";
  const std::size_t filedByTheDeadline = FiledLines().size();
  EXPECT_LT(filedByTheDeadline, 1040u);
  live->Resume(process);
  EXPECT_THROW(live->Resume(process), hostlive::LiveDebugError) << "running already";
  EXPECT_EQ(live->Pause(process).kind, StopKind::Paused);
  live->SetTimeout(kNoDeadline);
  const LiveStop end = live->Run(process);
  EXPECT_EQ(end.kind, StopKind::Exited);
  EXPECT_EQ(FiledLines().size(), 1040u) << "every error, before the deadline and after";
  EXPECT_EQ(LastLine(OutputOf(id)), "storm: one error at each of 40 sites");
  ShutDownAndCheck();
}

// The user's notification reaches a running program too: the debugger holds it for the
// package's write and lets it run on.
TEST_F(LiveSession, ANotificationOfARunningProgramHoldsItForThePackage) {
  hostlive::LiveProcess& process = StartSample(FirstDemo());
  ASSERT_EQ(live->Run(process).kind, StopKind::Error);
  process.SourcePath = "/elsewhere;";
  live->Resume(process);
  live->Notify(process);
  EXPECT_EQ(process.Debuggee().GetProcess().State(), tracer::ProcessState::Running);
  EXPECT_EQ(live->Pause(process).kind, StopKind::Paused);
  const std::int32_t variable = process.Answers().SymbolAddress("__MV_DBG_SRCPATH");
  EXPECT_EQ(process.ReadString(variable, 4096), "/elsewhere;");
  EXPECT_TRUE(InternalErrors().empty());
  live->Kill(process);
  ShutDownAndCheck();
}

// Injected faults shape a live process's answers as they shape a simulated one's: they
// are applied in the base both share.
struct FaultCase {
  const char* name;
  std::function<void(sim::InjectedFaults&)> arrange;
  std::function<void(LiveSession&, const std::vector<Filed>&, const std::string& output,
                     const std::vector<std::string>& internalErrors,
                     const std::vector<std::string>& eventLog)>
      check;
};

const FaultCase kFaults[] = {
    {"NoSourcePosition", [](sim::InjectedFaults& f) { f.sourcePosNone = true; },
     [](LiveSession&, const std::vector<Filed>& filed, const std::string&,
        const std::vector<std::string>&, const std::vector<std::string>& log) {
       ASSERT_EQ(filed.size(), 5u);
       for (const Filed& report : filed)
         EXPECT_EQ(report.line, -1) << report.text;
       ASSERT_EQ(log.size(), 5u);
       EXPECT_TRUE(std::regex_match(log[0], std::regex("Marvolt Breakpoint at 0x[0-9A-F]{8}[.]")))
           << log[0];
     }},
    {"DescriptionsFail", [](sim::InjectedFaults& f) { f.addressTextFails = true; },
     [](LiveSession&, const std::vector<Filed>& filed, const std::string&,
        const std::vector<std::string>&, const std::vector<std::string>&) {
       ASSERT_EQ(filed.size(), 5u);
       ASSERT_FALSE(filed[0].children.empty());
       for (const Filed& frame : filed[0].children.front().children)
         EXPECT_TRUE(std::regex_match(frame.text, std::regex("0x[0-9a-f]{8}")))
             << "an undescribed frame shows its address alone: " << frame.text;
     }},
    {"ReadingTheVariableFails", [](sim::InjectedFaults& f) { f.getBytesFails = TDbkRet::Busy; },
     [](LiveSession&, const std::vector<Filed>& filed, const std::string& output,
        const std::vector<std::string>& internalErrors, const std::vector<std::string>&) {
       EXPECT_EQ(filed.size(), 5u);
       EXPECT_EQ(internalErrors, std::vector<std::string>{"IsOk(DbkRet)"});
       EXPECT_EQ(LastLine(output), "source path: ");
     }},
    {"WritingTheVariableComesUpShort", [](sim::InjectedFaults& f) { f.setBytesShortBy = 3; },
     [](LiveSession&, const std::vector<Filed>&, const std::string& output,
        const std::vector<std::string>& internalErrors, const std::vector<std::string>&) {
       EXPECT_EQ(internalErrors, std::vector<std::string>{"IsOk(DbkRet) && (numBytes == pathLen)"});
       // "/src;" and its NUL, three bytes short: the program's zeroed variable ends the text.
       EXPECT_EQ(LastLine(output), "source path: /sr");
     }},
    {"NoSymbols", [](sim::InjectedFaults& f) { f.symbolsAbsent = true; },
     [](LiveSession&, const std::vector<Filed>&, const std::string& output,
        const std::vector<std::string>& internalErrors, const std::vector<std::string>&) {
       EXPECT_TRUE(internalErrors.empty());
       EXPECT_EQ(LastLine(output), "source path: ");
     }},
    {"NoBreakpoint",
     [](sim::InjectedFaults& f) { f.newBreakpoint = sim::InjectedFaults::NewBreakpoint::Fails; },
     [](LiveSession& s, const std::vector<Filed>& filed, const std::string& output,
        const std::vector<std::string>&, const std::vector<std::string>& log) {
       EXPECT_TRUE(filed.empty());
       EXPECT_TRUE(log.empty());
       EXPECT_EQ(LastLine(output), "source path: /src;") << "notified all the same";
       const std::vector<LiveNote> errors = s.NotesOf(LiveNote::ErrorRanOn);
       ASSERT_EQ(errors.size(), 5u);
       for (const LiveNote& note : errors)
         EXPECT_EQ(note.clientsCalled, 0);
     }},
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class LiveFault : public LiveSession, public testing::WithParamInterface<FaultCase> {};

TEST_P(LiveFault, ShapesTheSessionAsOnASimulatedProcess) {
  const FaultCase& c = GetParam();
  sim::InjectedFaults faults;
  c.arrange(faults);
  host->Debugger().SetSourcePath("/src;");
  hostlive::LiveProcess& process = StartSample(FirstDemo(), faults);
  const int id = process.Id();
  // Every error stops, unless there is no breakpoint to ask for it.
  int stops = 0;
  EXPECT_EQ(RunToEnd(process, &stops).kind, StopKind::Exited);
  EXPECT_EQ(stops, faults.newBreakpoint == sim::InjectedFaults::NewBreakpoint::Fails ? 0 : 5);
  c.check(*this, FiledLines(), OutputOf(id), InternalErrors(), EventLog());
  ShutDownAndCheck();
}

INSTANTIATE_TEST_SUITE_P(Live, LiveFault, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           return info.param.name;
                         });

// What the live back end must refuse, each with its own reason; nothing is announced and
// nothing is left running.
TEST_F(LiveSession, ProgramsThatCannotBeDebuggedAreRefusedWithTheirReason) {
  const std::string text = testing::TempDir() + "mv-hostlive-not-a-program";
  {
    std::ofstream file(text);
    file << "#!/bin/sh\necho hello\n";
  }
  std::filesystem::permissions(text, std::filesystem::perms::owner_all);
  // A FIFO is refused before it is opened as a program would be, which would block.
  const std::string fifo = ScratchPath("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0700), 0);
  const std::string library = std::string(MV_RUNTIME_DIR) + "/libmarvoltrt64.so";
  const struct {
    std::string program;
    std::string reason;
  } cases[] = {
      {"/nonexistent/prog", "cannot start /nonexistent/prog: No such file or directory"},
      {text, text + " is not an ELF program"},
      {"/bin/true", "is not built with the address checker"},
      {"/", "cannot debug it: / is a directory, not a program"},
      {fifo, "cannot debug it: " + fifo + " is a FIFO, not a program"},
      {library, "cannot debug it: " + library + " is a shared library, not a program"},
      {"", "no program named"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    hostlive::LiveStart start;
    start.program = c.program;
    try {
      live->Start(start);
      ADD_FAILURE() << "started";
    } catch (const hostlive::LiveDebugError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    EXPECT_EQ(host->Debugger().GetProcessCount(), 0);
    EXPECT_FALSE(AnyChildLeft());
  }
  std::filesystem::remove(text);
  ShutDownAndCheck();
}

}  // namespace
}  // namespace livesession
