// The simulated debugger: process lifecycle and its events, the current process,
// checker errors delivered to breakpoint clients and the stops they ask for, memory
// access, the event log and the host's small services.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "HostTestSupport.h"

namespace {

using namespace hosttest;

// Drives the simulated debugger through `debugger()`, the face a test uses to start, stop and end
// processes, and reads much of the outcome through `Debugger`, the plain host interface. Handlers
// record what they see while an event is being sent, so the tests pin down the order of state
// changes and announcements as well as the final state. Error tests attach a client to a process,
// raise an error and check both what the client was told and what its answer did to the process.
class DebuggerTest : public HostTest {
 protected:
  // Creates the process's error-event breakpoint with client, as the package does.
  TComPtr<IDbkMVEvBkPt> Attach(sim::SimProcess& p, TestClient* client) {
    TComPtr<IDbkMVEvBkPt> breakpoint;
    // The view is a temporary, so the returned breakpoint is the only reference the caller
    // receives. EXPECT is used because gtest's ASSERT cannot leave a function that returns a
    // value.
    EXPECT_EQ(p.GetDbkProcess()->NewMVEvBkPt(client, breakpoint.ReleaseAndGetAddressOf()), S_OK);
    return breakpoint;
  }
};

TEST_F(DebuggerTest, ProcessesCountBeforeTheyAreAnnouncedAndStayValidWhileTheyLeave) {
  EventRecorder created, destroyed;
  created.Listen(debugger().EvProcessCreated);
  destroyed.Listen(debugger().EvProcessDestroyed);
  std::vector<int> countAtCreation, countAtDestruction, idAtDestruction;
  // The count is read inside the event: 1 and then 2 show that a process is counted before its
  // start is announced.
  created.onSend = [&](TObject*) { countAtCreation.push_back(Debugger->GetProcessCount()); };
  destroyed.onSend = [&](TObject* sender) {
    countAtDestruction.push_back(Debugger->GetProcessCount());
    // Reading the id through the sender shows that the process object is still usable while its
    // end is being announced.
    idAtDestruction.push_back(static_cast<sim::SimProcess*>(sender)->Id());
  };

  sim::SimProcess& first = debugger().StartProgram(SmallProgram());
  sim::SimProcess& second = debugger().StartProgram(SmallProgram());
  EXPECT_EQ(created.senders, (std::vector<TObject*>{&first, &second}));
  EXPECT_EQ(countAtCreation, (std::vector<int>{1, 2}));
  EXPECT_NE(first.Id(), second.Id());
  EXPECT_EQ(debugger().FindProcess(second.Id()), &second);

  // Copied now because `first` is not to be read once its process has ended.
  const int firstId = first.Id();
  debugger().EndProcess(first);
  EXPECT_EQ(countAtDestruction, (std::vector<int>{2}));  // still counts while it leaves
  EXPECT_EQ(idAtDestruction, (std::vector<int>{firstId}));
  EXPECT_EQ(Debugger->GetProcessCount(), 1);
  EXPECT_EQ(debugger().FindProcess(firstId), nullptr);
  EXPECT_EQ(debugger().Processes(), (std::vector<sim::DebuggedProcess*>{&second}));

  // `second` is still running, and the recorders and vectors are locals. Detaching them here means
  // that its later end finds no handler pointing into this function.
  created.StopListening(debugger().EvProcessCreated);
  destroyed.StopListening(debugger().EvProcessDestroyed);
}

TEST_F(DebuggerTest, TheCurrentProcessFollowsStartsStopsAndEnds) {
  EXPECT_EQ(Debugger->GetProcessState(), static_cast<int>(sim::ProcessState::NoProcess));
  sim::SimProcess& first = debugger().StartProgram(SmallProgram());
  EXPECT_EQ(debugger().CurrentProcess(), &first);
  EXPECT_EQ(Debugger->GetProcessState(), static_cast<int>(sim::ProcessState::Running));
  sim::SimProcess& second = debugger().StartProgram(SmallProgram());
  EXPECT_EQ(debugger().CurrentProcess(), &second);
  // A stop makes its process current even though the other one was started later.
  debugger().Stop(first);
  EXPECT_EQ(debugger().CurrentProcess(), &first);
  EXPECT_EQ(Debugger->GetProcessState(), kProcessStateStopped);
  // Ending the current process passes that role to the one that remains; ending the last leaves
  // none.
  debugger().EndProcess(first);
  EXPECT_EQ(debugger().CurrentProcess(), &second);
  debugger().EndProcess(second);
  EXPECT_EQ(debugger().CurrentProcess(), nullptr);
  // Compared with a plain 0, which also fixes the number behind the NoProcess state checked at the
  // start.
  EXPECT_EQ(Debugger->GetProcessState(), 0);
}

TEST_F(DebuggerTest, AnErrorReachesTheClientWithItsAddressAndReportDuringHit) {
  sim::SimProcess& p = debugger().StartProgram(SmallProgram());
  TComPtr<TestClient> client = NewClient();
  TComPtr<IDbkMVEvBkPt> breakpoint = Attach(p, client.get());
  const std::string report = sim::ReportText({"Access violation", " 0x00401004 main"});
  // Filled in by the handler and checked after RaiseError has returned, because the breakpoint
  // answers questions about an event only during the hit.
  EventInfo info;
  std::string text;
  std::int32_t threadId = 0;
  TComPtr<IDbkBkPt> asBkPt;
  // The client is handed an IDbkBkPt pointer, so the comparison needs the breakpoint's pointer for
  // that same interface.
  ASSERT_EQ(breakpoint.As(asBkPt), S_OK);
  client->onHit = [&](IDbkBkPt* hitBreakpoint, IDbkThread* thread) {
    EXPECT_EQ(hitBreakpoint, asBkPt.get());
    ASSERT_EQ(breakpoint->GetEventInfo(&info), S_OK);
    // TextLength does not count a terminator. The extra zero byte ends the string whether or not
    // GetEventText writes one.
    std::vector<char> buffer(static_cast<std::size_t>(info.TextLength) + 1, '\0');
    ASSERT_EQ(breakpoint->GetEventText(buffer.data(), info.TextLength), S_OK);
    text = buffer.data();
    ASSERT_NE(thread, nullptr);
    thread->GetThreadId(&threadId);
  };
  // The client runs inside this call, so `info`, `text` and `threadId` are set by the time it
  // returns.
  sim::ErrorOutcome outcome = debugger().RaiseError(p, kMainLine12 + 4, report);
  EXPECT_EQ(outcome.clientsCalled, 1);
  EXPECT_FALSE(outcome.stopped);
  EXPECT_EQ(info.Address, kMainLine12 + 4);
  EXPECT_EQ(info.TextLength, static_cast<std::int32_t>(report.size()));
  EXPECT_EQ(text, report);
  // The simulated thread that reports an error carries its process's id.
  EXPECT_EQ(threadId, p.Id());
  // Outside an event there is nothing to tell.
  EXPECT_EQ(breakpoint->GetEventInfo(&info), E_FAIL);
  // The handler refers to locals declared after `client`, which are destroyed before it, so it is
  // removed while they still exist.
  client->onHit = nullptr;
}

TEST_F(DebuggerTest, TheStopAnswerDecidesWhetherTheProcessStops) {
  // The answer is tested for being non-zero, so -5 stops the process as 1 does. In the first case
  // the client would answer 1, but without a breakpoint it is not asked.
  struct Case {
    const char* name;
    bool attach;
    int stopAnswer;
    bool stopped;
  } cases[] = {
      {"no breakpoint: nobody is called, the process runs on", false, 1, false},
      {"zero runs on", true, 0, false},
      {"one stops", true, 1, true},
      {"any non-zero stops", true, -5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimProcess& p = debugger().StartProgram(SmallProgram());
    // Started last and therefore current, which makes it visible whether the error moves that role
    // to `p`: it does so only when `p` stops.
    sim::SimProcess& other = debugger().StartProgram(SmallProgram());  // current before the error
    TComPtr<TestClient> client = NewClient();
    client->stopAnswer = c.stopAnswer;
    TComPtr<IDbkMVEvBkPt> breakpoint;
    if (c.attach) breakpoint = Attach(p, client.get());
    EventRecorder stateChanged;
    stateChanged.Listen(debugger().EvStateChanged);
    std::vector<int> stateSeen;
    // Records the state as seen during the event, showing that the process already counts as
    // stopped when the change is announced.
    stateChanged.onSend = [&](TObject*) { stateSeen.push_back(Debugger->GetProcessState()); };

    sim::ErrorOutcome outcome = debugger().RaiseError(p, kUtilLine7, sim::ReportText({"Leak"}));
    EXPECT_EQ(outcome.clientsCalled, c.attach ? 1 : 0);
    EXPECT_EQ(client->hits, c.attach ? 1 : 0);
    EXPECT_EQ(outcome.stopped, c.stopped);
    EXPECT_EQ(p.State(), c.stopped ? sim::ProcessState::Stopped : sim::ProcessState::Running);
    EXPECT_EQ(debugger().CurrentProcess(), c.stopped ? &p : &other);
    EXPECT_EQ(stateSeen, c.stopped ? std::vector<int>{kProcessStateStopped} : std::vector<int>{});
    if (c.stopped) {
      // A process that is stopped cannot raise another error until it is continued.
      EXPECT_THROW(debugger().RaiseError(p, kUtilLine7, "x\r\n"), EInvalidOperation);
      // Continuing is announced too, which makes the second recorded change.
      debugger().Continue(p);
      EXPECT_EQ(p.State(), sim::ProcessState::Running);
      EXPECT_EQ(stateSeen.size(), 2u);
    }
    // In each case `p` is running by now, either because it was continued or because it did not
    // stop, and a running process cannot be continued.
    EXPECT_THROW(debugger().Continue(p), EInvalidOperation);
    // The event belongs to the debugger, which outlives this round, whereas the recorder and the
    // vector it fills do not.
    stateChanged.StopListening(debugger().EvStateChanged);
    debugger().EndProcess(p);
    debugger().EndProcess(other);
    // `breakpoint` is still held here, so the count of 1 shows that the end of the process, not
    // the end of the breakpoint object, released the client.
    EXPECT_EQ(client->RefCount, 1);
  }
}

TEST_F(DebuggerTest, ANotificationMakesItsProcessCurrentForSymbolLookups) {
  sim::SimProgram other;
  // The same symbol lies at another address in this program, so the address returned tells which
  // process was asked.
  other.Variable("__MV_DBG_SRCPATH", 0x700000, 4096);
  sim::SimProcess& first = debugger().StartProgram(SmallProgram());
  sim::SimProcess& second = debugger().StartProgram(other);
  std::vector<std::int32_t> seen;
  EventRecorder notified;
  notified.onSend = [&](TObject* sender) {
    EXPECT_EQ(debugger().CurrentProcess(), sender);
    // The lookup names no process and answers for the current one; an unknown symbol gives 0.
    seen.push_back(SilentGetSymbolAddress("__MV_DBG_SRCPATH"));
    seen.push_back(SilentGetSymbolAddress("no_such_symbol"));
  };
  // Each process has a notification event of its own, so the one recorder has to listen to both.
  notified.Listen(first.EvProcessNotify);
  notified.Listen(second.EvProcessNotify);
  // `second` was started last and is current, so this notification has to switch processes for the
  // lookup to find the first one's address.
  debugger().Notify(first);
  debugger().Notify(second);
  EXPECT_EQ(seen, (std::vector<std::int32_t>{kSourcePath, 0, 0x700000, 0}));
  // Makes the starting point explicit, so that the check below shows the switch being undone and
  // not a process that was current by chance.
  debugger().SetCurrentProcess(&second);
  debugger().Notify(first);
  EXPECT_EQ(debugger().CurrentProcess(), &second) << "the current process comes back after";
}

TEST_F(DebuggerTest, AStartedProcessTakesTheIdesSourcePathBeforeItIsAnnounced) {
  // Started before any path is set, to show later that a new path does not reach a process already
  // running.
  sim::SimProcess& before = debugger().StartProgram(SmallProgram());
  EXPECT_EQ(before.SourcePath, "") << "no source path until the IDE sets one";
  debugger().SetSourcePath("C:\\src;D:\\more");
  std::vector<std::string> atCreation;
  EventRecorder created;
  created.onSend = [&](TObject* sender) {
    // Read while the start is announced, which proves that the path was in place by then and not
    // merely when StartProgram returned.
    atCreation.push_back(static_cast<sim::SimProcess*>(sender)->SourcePath.str());
  };
  created.Listen(debugger().EvProcessCreated);
  sim::SimProcess& after = debugger().StartProgram(SmallProgram());
  created.StopListening(debugger().EvProcessCreated);
  EXPECT_EQ(atCreation, (std::vector<std::string>{"C:\\src;D:\\more"}));
  EXPECT_EQ(after.SourcePath, "C:\\src;D:\\more");
  EXPECT_EQ(before.SourcePath, "") << "a running process keeps the path it started with";
}

TEST_F(DebuggerTest, MemoryIsReadAndWrittenWholeOrNotAtAll) {
  sim::SimProcess& p = debugger().StartProgram(SmallProgram());
  char buffer[4096];
  int done = -1;
  // Asks for the whole 4096-byte variable, the largest read that is allowed at this address.
  ASSERT_EQ(p.GetBytes(kSourcePath, 4096, buffer, &done), TDbkRet::Ok);
  EXPECT_EQ(done, 4096);
  EXPECT_STREQ(buffer, "C:\\lib");
  const char path[] = "D:\\src;C:\\lib";
  // sizeof counts the terminator, so 14 bytes are written for 13 characters, and ReadString finds
  // the end of the new path.
  ASSERT_EQ(p.SetBytes(kSourcePath, sizeof path, path, &done), TDbkRet::Ok);
  EXPECT_EQ(done, static_cast<int>(sizeof path));
  EXPECT_EQ(p.ReadString(kSourcePath, 4096), path);

  // Partly valid ranges are refused whole: 4 bytes from one before the variable contain 3 good
  // ones, and 4096 bytes from one after its start pass its end by a single byte.
  struct Case {
    const char* name;
    std::int32_t address;
    int count;
  } outside[] = {
      {"before the variable", kSourcePath - 1, 4},
      {"running past its end", kSourcePath + 1, 4096},
      {"nowhere", 0x10, 1},
      {"a high address", static_cast<std::int32_t>(0xFFFFFFF0u), 8},
      {"a negative count", kSourcePath, -1},
  };
  for (const Case& c : outside) {
    SCOPED_TRACE(c.name);
    // Recognisable contents in the buffer and -1 in `done` show that a refused read leaves the
    // buffer alone but does set the count to 0.
    std::memset(buffer, 'u', 8);
    done = -1;
    EXPECT_EQ(p.GetBytes(c.address, c.count, buffer, &done), TDbkRet::AccessDenied);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(buffer[0], 'u');
    done = -1;
    EXPECT_EQ(p.SetBytes(c.address, c.count, "xxxxxxxx", &done), TDbkRet::AccessDenied);
    EXPECT_EQ(done, 0);
  }
  EXPECT_EQ(p.ReadString(kSourcePath, 4096), path) << "failed writes change nothing";
  // ReadMemory reports an unreadable address by throwing, where GetBytes returns a code.
  EXPECT_THROW(p.ReadMemory(0x10, 1), EInvalidOperation);
}

TEST_F(DebuggerTest, EventLogLinesKeepTheirProcess) {
  sim::SimProcess& p = debugger().StartProgram(SmallProgram());
  EXPECT_TRUE(Debugger->LogBreakpointMessages());
  debugger().SetLogBreakpointMessages(false);
  EXPECT_FALSE(Debugger->LogBreakpointMessages());
  // The log stores the process's id and not the pointer; a null process is recorded as 0.
  Debugger->AddLogStrPID("stopped at main", &p);
  Debugger->AddLogStrPID("no process", nullptr);
  EXPECT_EQ(debugger().EventLog(),
            (std::vector<sim::EventLogLine>{{"stopped at main", p.Id()}, {"no process", 0}}));
}

TEST_F(DebuggerTest, DisassemblyViewsAndInternalErrorsAreRecorded) {
  // An invented address, good only for being passed on and recorded; nothing may read through it.
  auto* form = reinterpret_cast<TCustomForm*>(0x1234);
  EXPECT_FALSE(debugger().LastDisassemblyView());
  // An address above 0x7FFFFFFF does not fit a signed 32-bit integer as written, hence the cast.
  ShowDisassemblyView(static_cast<std::int32_t>(0x80000010u), form);
  // Passes no form, so the check of the last request would notice a form left over from the first.
  // The count still includes both.
  ShowDisassemblyView(kMainLine12, nullptr);
  EXPECT_EQ(debugger().DisassemblyViewCount(), 2);
  EXPECT_EQ(debugger().LastDisassemblyView(), (sim::DisassemblyRequest{kMainLine12, nullptr}));

  InternalError("IsOk(DbkRet)", "Mvcmds.cpp", 120);
  EXPECT_EQ(host->InternalErrors().Reports(),
            (std::vector<sim::InternalErrorReport>{{"IsOk(DbkRet)", "Mvcmds.cpp", 120}}));
}

TEST_F(DebuggerTest, AResetEndsEveryProcessAndForgetsWhatTheSessionLeft) {
  EventRecorder destroyed;
  destroyed.Listen(debugger().EvProcessDestroyed);
  sim::SimProcess& first = debugger().StartProgram(SmallProgram());
  sim::SimProcess& second = debugger().StartProgram(SmallProgram());
  // This and the next three lines change one thing each that the reset must put back, so that the
  // checks below do not pass on untouched defaults.
  debugger().SetLogBreakpointMessages(false);
  debugger().SetSourcePath("C:\\src");
  Debugger->AddLogStrPID("stopped", &first);
  ShowDisassemblyView(kMainLine12, nullptr);
  // Lists the latest start first, the order in which the reset ends them. The addresses are taken
  // beforehand and only compared afterwards, not followed.
  std::vector<TObject*> ended{&second, &first};

  debugger().Reset();
  EXPECT_EQ(destroyed.senders, ended) << "each process ends as EndProcess ends it";
  EXPECT_TRUE(debugger().Processes().empty());
  EXPECT_EQ(debugger().CurrentProcess(), nullptr);
  EXPECT_TRUE(debugger().EventLog().empty());
  EXPECT_TRUE(Debugger->LogBreakpointMessages());
  EXPECT_EQ(debugger().SourcePath(), "");
  EXPECT_FALSE(debugger().LastDisassemblyView());
  EXPECT_EQ(debugger().DisassemblyViewCount(), 0);
  // This start leaves a process running, which is why the recorder is detached on the next line
  // before it goes out of scope.
  EXPECT_EQ(debugger().StartProgram(SmallProgram()).Id(), 1) << "ids start again";
  destroyed.StopListening(debugger().EvProcessDestroyed);
}

TEST_F(DebuggerTest, TheDrivingFaceRefusesProcessesItDoesNotDebug) {
  // A separate debugger owns `stranger`, so the process is real and running but unknown to the
  // debugger under test.
  sim::SimDebugger elsewhere;
  sim::SimProcess& stranger = elsewhere.StartProgram(SmallProgram());
  // Each of the four calls has to recognise a foreign process and refuse it by throwing.
  EXPECT_THROW(debugger().Notify(stranger), EInvalidOperation);
  EXPECT_THROW(debugger().RaiseError(stranger, 0, ""), EInvalidOperation);
  EXPECT_THROW(debugger().EndProcess(stranger), EInvalidOperation);
  EXPECT_THROW(debugger().SetCurrentProcess(&stranger), EInvalidOperation);
}

}  // namespace

namespace {

// A handler of a process's end that throws: the exception reaches whoever ended the
// process, but the process goes all the same, and the debugger's own end still ends
// every process rather than trying the same one for ever.
TEST_F(DebuggerTest, AProcessEndsWhateverAHandlerOfItsEndThrows) {
  EventRecorder destroyed;
  destroyed.Listen(debugger().EvProcessDestroyed);
  // Throws at each end it hears of, so both the explicit end and those during the host's
  // destruction are disturbed.
  destroyed.onSend = [](TObject*) { throw std::runtime_error("the handler fails"); };
  TComPtr<TestClient> client = NewClient();
  sim::SimProcess& first = debugger().StartProgram(SmallProgram());
  TComPtr<IDbkMVEvBkPt> breakpoint = Attach(first, client.get());
  debugger().StartProgram(SmallProgram());
  debugger().StartProgram(SmallProgram());
  // The exception passes through to the caller, yet the process must be gone afterwards: three
  // were started and two are counted.
  EXPECT_THROW(debugger().EndProcess(first), std::runtime_error);
  EXPECT_EQ(debugger().GetProcessCount(), 2) << "the process went all the same";
  EXPECT_EQ(client->RefCount, 1) << "and the kernel let go of its client";
  // Given back while the host still exists, so that no kernel reference of the test outlasts it.
  breakpoint.Reset();
  host.reset();  // ends the other two, each throwing: the end must come
  // One end by hand and two from the host's destruction: each process was announced exactly once.
  // The recorder is declared in this test and so is still there to be read after the host has
  // gone.
  EXPECT_EQ(destroyed.senders.size(), 3u);
}

}  // namespace
