// Real programs under a real memory checker reach the unchanged package: the sample
// programs, built 64-bit and, where the machine builds them, 32-bit, by gcc and clang,
// with the run-time linked in or preloaded, run under the live back end with the package
// loaded at run time.  Each error arrives once, in order, stops the program when asked to,
// and is filed at the line its marker comment names, with the user's frames under it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "LiveSessionSupport.h"
#include "host/HostTestSupport.h"
#include "support/SampleMarkers.h"

namespace livesession {
namespace {

// The error's own stack: the frames under the report's first detail line.
const std::vector<Filed>& ErrorStack(const Filed& report) {
  static const std::vector<Filed> none;
  return report.children.empty() ? none : report.children.front().children;
}

// Checks one filed report against the marker it stands for: its title, the error's file
// and line as the package holds them, and the user's frames under the error's stack (the
// marked line, and main, which called it, in the program's source).
void ExpectFiledAt(const Filed& report, const samples::Marker& marker, const Sample& sample) {
  SCOPED_TRACE(marker.kind + " at line " + std::to_string(marker.line) + ", filed as \"" +
               report.text + "\"");
  EXPECT_TRUE(std::regex_match(report.text, samples::ErrorTitles().at(marker.kind)));
  EXPECT_TRUE(SameFile(report.file, sample.source)) << report.file;
  EXPECT_EQ(report.line, marker.line);
  const std::vector<Filed>& stack = ErrorStack(report);
  const auto inSource = [&](const Filed& frame) { return SameFile(frame.file, sample.source); };
  EXPECT_TRUE(std::any_of(stack.begin(), stack.end(), [&](const Filed& frame) {
    return inSource(frame) && frame.line == marker.line;
  })) << "no frame of the error's stack is at the marked line";
  EXPECT_TRUE(std::any_of(stack.begin(), stack.end(), [&](const Filed& frame) {
    return inSource(frame) && frame.text.find(": main + 0x") != std::string::npos;
  })) << "no frame of the error's stack is main's, described by the kernel";
}

class EveryError : public LiveSession, public testing::WithParamInterface<Sample> {};

// Stop on errors is on: every error stops the program with every thread stopped, the
// event log names its file and line, and the program runs on when continued.
TEST_P(EveryError, ArrivesOnceInOrderStopsAndIsFiledAtItsMarkedLine) {
  const Sample& sample = GetParam();
  const std::vector<samples::Marker> expected =
      samples::ExpectedErrors(samples::ReadMarkers(sample.source));
  hostlive::LiveProcess& process = StartSample(sample);
  const pid_t pid = process.Pid();
  const int id = process.Id();
  EXPECT_EQ(process.Width(), sample.width);
  EXPECT_EQ(process.Preloaded().empty(), !sample.withoutRuntime);
  EXPECT_EQ(process.BreakpointCount(), 1);
  std::size_t stops = 0;
  for (;;) {
    const hostlive::LiveStop stop = live->Run(process);
    if (stop.Ended()) {
      EXPECT_EQ(stop.kind, hostlive::StopKind::Exited);
      EXPECT_EQ(stop.exitStatus, 0);
      break;
    }
    ASSERT_EQ(stop.kind, hostlive::StopKind::Error);
    ASSERT_LT(stops, expected.size()) << "more stops than errors";
    SCOPED_TRACE("stop " + std::to_string(stops + 1));
    EXPECT_EQ(stop.thread, pid) << "the one thread of the program trapped";
    EXPECT_EQ(host->Debugger().GetProcessState(), kProcessStateStopped);
    for (const auto& [thread, state] : ThreadStates(pid))
      EXPECT_FALSE(Runs(state)) << "thread " << thread << " runs while the program is stopped";
    EXPECT_TRUE(LogWindow()->Visible()) << "the log comes up at the stop";
    ASSERT_EQ(EventLog().size(), stops + 1);
    const std::string line = EventLog().back();
    EXPECT_NE(line.find(sample.source), std::string::npos) << line;
    EXPECT_NE(line.find(" line " + std::to_string(expected[stops].line) + "."), std::string::npos)
        << line;
    ++stops;
  }
  EXPECT_EQ(stops, expected.size());
  EXPECT_EQ(host->Debugger().FindProcess(id), nullptr) << "the process is gone at its end";
  const std::vector<Filed> filed = FiledLines();
  ASSERT_EQ(filed.size(), expected.size());
  for (std::size_t i = 0; i < filed.size(); ++i)
    ExpectFiledAt(filed[i], expected[i], sample);
  const std::vector<hostlive::LiveNote> errors = NotesOf(hostlive::LiveNote::ErrorStopped);
  ASSERT_EQ(errors.size(), expected.size());
  for (const hostlive::LiveNote& note : errors)
    EXPECT_EQ(note.clientsCalled, 1);
  EXPECT_EQ(NotesOf(hostlive::LiveNote::Notified).size(), 1u) << "one announcement";
  EXPECT_FALSE(AnyChildLeft());
  ShutDownAndCheck();
}

// The interceptors sample errs inside the checker's string, memory and stdio functions;
// with clang the checker is in the program, some of its helpers without an exported name.
// The dlopen sample errs in a library it loads after its first error.
INSTANTIATE_TEST_SUITE_P(Live, EveryError,
                         testing::ValuesIn(SamplesOf({"demo", "preload", "interceptors",
                                                      "interceptors_preloaded", "dlopen"})),
                         TestNameOf);

// The checker's own options made hostile in the program's environment (report a code
// address once, check for leaks at the end): the options the debugger forces after them
// win, so that 1,000 errors at one site reach the package 1,000 times and 40 sites 40
// times, and the program ends as it does without them.
class ErrorStorm : public LiveSession, public testing::WithParamInterface<Sample> {};

TEST_P(ErrorStorm, EveryErrorOfEverySiteIsHit) {
  const Sample& sample = GetParam();
  const std::vector<samples::Marker> markers = samples::ReadMarkers(sample.source);
  StopOnErrorsOff();
  hostlive::LiveProcess& process =
      StartSample(sample, {}, {"ASAN_OPTIONS=suppress_equal_pcs=1:detect_leaks=1"});
  const int id = process.Id();
  int stops = 0;
  const hostlive::LiveStop end = RunToEnd(process, &stops);
  EXPECT_EQ(end.kind, hostlive::StopKind::Exited);
  EXPECT_EQ(end.exitStatus, 0);
  EXPECT_EQ(stops, 0) << "stop on errors is off";
  EXPECT_EQ(LastLine(OutputOf(id)), "storm: one error at each of 40 sites");
  std::map<int, int> hitsByLine;
  for (const Filed& report : FiledLines()) {
    EXPECT_TRUE(SameFile(report.file, sample.source)) << report.file;
    ++hitsByLine[report.line];
  }
  std::map<int, int> expected;
  for (const samples::Marker& marker : markers)
    expected[marker.line] += marker.count;
  EXPECT_EQ(hitsByLine, expected);
  EXPECT_EQ(NotesOf(hostlive::LiveNote::ErrorRanOn).size(), 1040u);
  ShutDownAndCheck();
}

INSTANTIATE_TEST_SUITE_P(Live, ErrorStorm, testing::ValuesIn(SamplesOf({"storm"})), TestNameOf);

// Two threads err at once: both errors arrive, each from its own thread, which is the
// thread the kernel hands to Hit; while either is stopped at, every thread is stopped.
class TwoThreads : public LiveSession, public testing::WithParamInterface<Sample> {};

TEST_P(TwoThreads, BothErrorsArriveEachInTheThreadThatTrapped) {
  const Sample& sample = GetParam();
  hostlive::LiveProcess& process = StartSample(sample);
  const pid_t pid = process.Pid();
  // A breakpoint client of the test's own beside the package's: what the kernel tells
  // a client at a live error, as at a simulated one.
  struct Seen {
    std::int32_t thread = 0;
    EventInfo info;
    std::string text;
  };
  std::vector<Seen> seen;
  TComPtr<hosttest::TestClient> client = hosttest::NewClient();
  TComPtr<IDbkMVEvBkPt> breakpoint;
  client->onHit = [&](IDbkBkPt* hit, IDbkThread* thread) {
    Seen s;
    if (thread) thread->GetThreadId(&s.thread);
    TComPtr<IDbkMVEvBkPt> event;
    TComPtr<IDbkBkPt>(hit).As(event);
    if (event && event->GetEventInfo(&s.info) == S_OK && s.info.TextLength > 0) {
      s.text.resize(static_cast<std::size_t>(s.info.TextLength));
      event->GetEventText(s.text.data(), s.info.TextLength);
    }
    seen.push_back(s);
  };
  ASSERT_EQ(process.GetDbkProcess()->NewMVEvBkPt(client.get(), breakpoint.ReleaseAndGetAddressOf()),
            S_OK);
  std::vector<std::int32_t> stoppedIn;
  for (;;) {
    const hostlive::LiveStop stop = live->Run(process);
    if (stop.Ended()) break;
    ASSERT_EQ(stop.kind, hostlive::StopKind::Error);
    stoppedIn.push_back(stop.thread);
    const std::map<pid_t, char> states = ThreadStates(pid);
    EXPECT_TRUE(states.count(stop.thread)) << "the thread that trapped is the program's";
    for (const auto& [thread, state] : states)
      EXPECT_FALSE(Runs(state)) << "thread " << thread << " runs while the program is stopped";
  }
  ASSERT_EQ(stoppedIn.size(), 2u);
  EXPECT_NE(stoppedIn[0], stoppedIn[1]);
  for (std::int32_t thread : stoppedIn)
    EXPECT_NE(thread, pid) << "the errors are the worker threads'";
  ASSERT_EQ(seen.size(), 2u);
  const std::vector<hostlive::LiveNote> errors = NotesOf(hostlive::LiveNote::ErrorStopped);
  ASSERT_EQ(errors.size(), 2u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].thread, stoppedIn[i]);
    EXPECT_EQ(seen[i].info.Address, errors[i].address);
    EXPECT_EQ(seen[i].text.substr(0, seen[i].text.find('\r')), errors[i].detail);
    EXPECT_TRUE(seen[i].text.ends_with("\r\n"));
  }
  std::vector<int> lines, expected;
  for (const Filed& report : FiledLines())
    lines.push_back(report.line);
  for (const samples::Marker& marker : samples::ExpectedErrors(samples::ReadMarkers(sample.source)))
    expected.push_back(marker.line);
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
  client.Reset();
  breakpoint.Reset();
  ShutDownAndCheck(1);  // the test's own breakpoint, never removed before the program ended
}

INSTANTIATE_TEST_SUITE_P(Live, TwoThreads, testing::ValuesIn(SamplesOf({"threads"})), TestNameOf);

// The IDE's source path goes into the program's variable at the run-time's announcement,
// linked or preloaded, and the program prints at its end what it found there.
class SourcePath : public LiveSession, public testing::WithParamInterface<Sample> {};

TEST_P(SourcePath, TheProgramPrintsWhatThePackageJoinedIntoItsVariable) {
  const Sample& sample = GetParam();
  const std::string path = "/home/user/project/src;/home/user/project/include;";
  host->Debugger().SetSourcePath(path);
  StopOnErrorsOff();
  hostlive::LiveProcess& process = StartSample(sample);
  const int id = process.Id();
  std::string written;
  live->SetObserver([&](const hostlive::LiveNote& note) {
    if (note.kind != hostlive::LiveNote::Notified) return;
    hostlive::LiveProcess* p = live->Find(note.processId);
    ASSERT_NE(p, nullptr);
    const std::int32_t variable = p->Answers().SymbolAddress("__MV_DBG_SRCPATH");
    EXPECT_EQ(variable, p->AnnouncedSourcePath());
    written = p->ReadString(variable, 4096);
    EXPECT_EQ(p->SourcePath.str(), path) << "the program's value was empty";
  });
  EXPECT_EQ(RunToEnd(process).kind, hostlive::StopKind::Exited);
  EXPECT_EQ(written, path);
  EXPECT_EQ(LastLine(OutputOf(id)), "source path: " + written);
  EXPECT_TRUE(InternalErrors().empty());
  ShutDownAndCheck();
}

INSTANTIATE_TEST_SUITE_P(Live, SourcePath, testing::ValuesIn(SamplesOf({"demo", "preload"})),
                         TestNameOf);

}  // namespace
}  // namespace livesession
