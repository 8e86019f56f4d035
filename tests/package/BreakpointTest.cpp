// The error-event breakpoint: attaching to the kernel, reference counting, and each
// error event filed, answered and logged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PackageTestSupport.h"
#include "capture/Mvbkpt.h"
#include "capture/Mvresourcestrings.h"
#include "host/sim/KernelObjectCounts.h"
#include "logwindow/Mvlog.h"
#include "vcl/SysUtils.h"

namespace {

using TBreakpointObject = TComObject<TDbkMVEvBreakpoint>;

// Every test ends with the same accounting: whatever kernel objects it made must be gone again,
// except breakpoints it declares in leftInKernel. A test that breaks the reference counting
// therefore fails here even if its own checks pass.
class Breakpoint : public mvtest::StoreFixture {
 protected:
  // Taken after the base fixture is built and before the test body runs, so the comparison covers
  // what the test itself adds.
  Breakpoint() : baseline(sim::LiveKernelObjects()) {}
  ~Breakpoint() override {
    // Detach comes first so that the kernel's reference goes before the creator's; Release then
    // drops the count from 1 to 0 and destroys the object. Some tests have already detached
    // theirs, so a second Detach must do no harm.
    for (TBreakpointObject* b : made) {
      b->Detach();
      b->Release();
    }
    // Processes started inside a test, and a breakpoint that could not be removed, live until
    // their process ends, so they have to end before the objects are counted.
    host.Debugger().EndAllProcesses();
    sim::KernelObjectCounts expected = baseline;
    expected.breakpointsLeft += leftInKernel;
    EXPECT_EQ(sim::LiveKernelObjects(), expected) << "a kernel reference was not given back";
  }

  // Breakpoints the test leaves in the kernel, which cannot remove them, at its end.
  int leftInKernel = 0;

  // As the commands module makes one: count 1 (the creator's), attached.
  TBreakpointObject* Attached(sim::SimProcess& p) {
    // The count is set by hand before Attach, because a new object has no owner yet. Were it still
    // 0, the first AddRef and Release pair during Attach would bring it back to 0 and destroy the
    // object under its caller.
    auto* b = new TBreakpointObject(&p);
    b->RefCount = 1;
    b->Attach();
    // From here the destructor gives back the creator's reference. A test must not release that
    // one itself, or the destructor would work on a freed object.
    made.push_back(b);
    return b;
  }

  sim::KernelObjectCounts baseline;
  std::vector<TBreakpointObject*> made;
  // One leading blank puts a line at depth 1, two put it at depth 2. Filed whole, this report
  // makes four nodes at depths 0, 1, 2 and 2, with a single child under the top one.
  const std::string report = sim::ReportText({"Access overrun", " 0x00402004 writes past the block",
                                              "  0x00402014 fill_table", "  0x00401004 main"});
};

// The count shows who holds the client: 1 from Attached, 2 once the kernel has it, 1 again after
// Detach. The error raised last confirms that the kernel no longer calls it.
TEST_F(Breakpoint, AttachGivesTheKernelTheClientAndDetachTakesItBack) {
  TBreakpointObject* b = Attached(process);
  EXPECT_TRUE(static_cast<bool>(b->EvBkPt));
  EXPECT_EQ(process.BreakpointCount(), 1);
  EXPECT_EQ(b->RefCount, 2) << "the creator's reference and the kernel's";
  b->Detach();
  EXPECT_EQ(process.BreakpointCount(), 0);
  EXPECT_EQ(b->RefCount, 1);
  EXPECT_EQ(host.Debugger().RaiseError(process, 0x401004, report).clientsCalled, 0);
}

// In both modes EvBkPt stays empty and the count stays 1, so the kernel holds no reference that
// Detach would have to take back.
TEST_F(Breakpoint, WhenTheKernelMakesNoBreakpointNothingComesAndDetachDoesNothing) {
  struct Case {
    const char* name;
    sim::InjectedFaults::NewBreakpoint mode;
  } cases[] = {
      {"creation fails", sim::InjectedFaults::NewBreakpoint::Fails},
      {"succeeds without a breakpoint",
       sim::InjectedFaults::NewBreakpoint::SucceedsWithoutBreakpoint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::InjectedFaults faults;
    faults.newBreakpoint = c.mode;
    // Faults are handed over when a program starts, so each case needs a process of its own.
    sim::SimProcess& p = host.Debugger().StartProgram(mvtest::DemoProgram(), faults);
    TBreakpointObject* b = Attached(p);
    EXPECT_FALSE(static_cast<bool>(b->EvBkPt));
    EXPECT_EQ(b->RefCount, 1);
    EXPECT_EQ(host.Debugger().RaiseError(p, 0x401004, report).clientsCalled, 0);
    b->Detach();
    EXPECT_EQ(MVLineBuffer->GetCount(), 0);
  }
}

TEST_F(Breakpoint, ABreakpointWithoutItsRemovalInterfaceIsLeftToTheKernel) {
  sim::InjectedFaults faults;
  // The process does get a breakpoint, but one that does not offer the interface Detach needs, so
  // the breakpoint count stays at 1 after the call.
  faults.breakpointWithoutBkPt = true;
  sim::SimProcess& p = host.Debugger().StartProgram(mvtest::DemoProgram(), faults);
  TBreakpointObject* b = Attached(p);
  b->Detach();  // cannot be removed: the kernel keeps it until the process ends
  EXPECT_EQ(p.BreakpointCount(), 1);
  leftInKernel = 1;  // and a least host need not take it back then
}

TEST_F(Breakpoint, QueryInterfaceAnswersTheClientInterfacesAndCountsTheReference) {
  TBreakpointObject* b = Attached(process);
  struct Case {
    IID iid;
    HRESULT result;
  } cases[] = {
      {IUnknown::iid, S_OK},
      {IDbkBkPtClntOps::iid, S_OK},
      {IDbkBkPt::iid, E_NOINTERFACE},
      {IDbkProc::iid, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(GuidToString(c.iid));
    const std::int32_t before = b->RefCount;
    // Starts as a value that is not null, so the null check for a refused interface proves that
    // QueryInterface wrote it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(b->QueryInterface(c.iid, &out), c.result);
    if (c.result == S_OK) {
      // Both accepted interfaces give the same pointer, which is why the cast back from IUnknown
      // below is enough to release it.
      EXPECT_EQ(out, static_cast<IDbkBkPtClntOps*>(b));
      EXPECT_EQ(b->RefCount, before + 1);
      static_cast<IUnknown*>(out)->Release();
    } else {
      EXPECT_EQ(out, nullptr);
    }
    // Holds for both outcomes: a granted reference has been given back by now, and a refusal must
    // not have taken one.
    EXPECT_EQ(b->RefCount, before);
  }
}

TEST_F(Breakpoint, TheLastReleaseDestroysTheObjectAndReleasesItsBreakpoint) {
  // Made without Attached, since this test releases the object to 0 and the destructor must not
  // find it in its list.
  auto* b = new TBreakpointObject(&process);
  b->RefCount = 1;
  b->Attach();
  b->Detach();
  // Read after Detach on purpose: the process has lost the breakpoint by then, but the object
  // still holds its own reference to it. Only the Release that reaches 0 lets that go, which
  // lowers this number by one.
  const int breakpointsAlive = sim::LiveKernelObjects().breakpoints;
  EXPECT_EQ(b->AddRef(), 2u);
  EXPECT_EQ(b->Release(), 1u);
  EXPECT_EQ(b->Release(), 0u);  // destroyed: its reference to the breakpoint goes too
  EXPECT_EQ(sim::LiveKernelObjects().breakpoints, breakpointsAlive - 1);
}

// Whatever the arguments, the answer is S_OK, the count stays at the creator's and the kernel's 2,
// and nothing is filed.
TEST_F(Breakpoint, NotifyChangesNothing) {
  TBreakpointObject* b = Attached(process);
  EXPECT_EQ(b->Notify(1, 2), S_OK);
  EXPECT_EQ(b->Notify(0, -1), S_OK);
  EXPECT_EQ(b->RefCount, 2);
  EXPECT_EQ(MVLineBuffer->GetCount(), 0);
}

// Filing depends on neither switch. Stopping follows StopOnMVErrors alone, and the event log line
// needs both: with stopping off, nothing is logged even though logging is on.
TEST_F(Breakpoint, EachEventIsFiledAndAnsweredByTheTwoSwitches) {
  HexDisplayPrefix = "0x";
  struct Case {
    bool stopOnErrors;
    bool logMessages;
    bool stops;
    std::vector<sim::EventLogLine> log;
  } cases[] = {
      {false, true, false, {}},
      {true, false, true, {}},
      {true, true, true, {{"Marvolt Breakpoint at 0x00401014: C:\\demo\\main.cpp line 20.", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stop " << c.stopOnErrors << ", log " << c.logMessages);
    sim::SimProcess& p = host.Debugger().StartProgram(mvtest::DemoProgram());
    Attached(p);
    TMarvoltLog* log = GetMarvoltLog();
    log->StopOnMVErrors = c.stopOnErrors;
    // Cleared beforehand, so that finding it set afterwards shows that this event did it, and that
    // an event which does not stop leaves it alone.
    log->ShowOnStop = false;
    host.Debugger().SetLogBreakpointMessages(c.logMessages);
    // The buffer keeps the lines of earlier cases, so each case looks only at what it adds. In the
    // third case this is 2, and the new line is the one at index 2.
    const int linesBefore = MVLineBuffer->GetCount();
    const std::size_t logBefore = host.Debugger().EventLog().size();

    sim::ErrorOutcome outcome = host.Debugger().RaiseError(p, 0x401014, report);
    EXPECT_EQ(outcome.clientsCalled, 1);
    EXPECT_EQ(outcome.stopped, c.stops);
    EXPECT_EQ(MVLineBuffer->GetCount(), linesBefore + 1) << "filed whether or not it stops";
    EXPECT_EQ(MVLineBuffer->GetLine(linesBefore)->GetChildCount(), 1);
    EXPECT_EQ(log->ShowOnStop, c.stops);
    std::vector<sim::EventLogLine> written(
        host.Debugger().EventLog().begin() + static_cast<long>(logBefore),
        host.Debugger().EventLog().end());
    std::vector<sim::EventLogLine> expected = c.log;
    // The table cannot know the process id, which exists only once the program has started, so it
    // holds 0 until here.
    for (sim::EventLogLine& line : expected)
      line.processId = p.Id();
    EXPECT_EQ(written, expected);
    if (c.stops) host.Debugger().Continue(p);
  }
}

// The address is written as eight hex digits after the prefix. 0xFFFF0010 is -65520 as a signed
// 32-bit number and must still come out as FFFF0010.
TEST_F(Breakpoint, TheEventLogLineTakesThePrefixAndFallsBackWithoutASourcePosition) {
  Attached(process);
  struct Case {
    const char* name;
    const char* prefix;
    std::int32_t address;
    bool hideResource;
    std::vector<std::string> expected;
  } cases[] = {
      {"empty prefix",
       "",
       0x402014,
       false,
       {"Marvolt Breakpoint at 00402014: C:\\demo\\util.cpp line 7."}},
      {"high address keeps its bits",
       "$",
       static_cast<std::int32_t>(0xFFFF0010u),
       false,
       {"Marvolt Breakpoint at $FFFF0010."}},  // no source position: the address alone
      {"resource missing writes nothing", "0x", 0x402014, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HexDisplayPrefix = c.prefix;
    if (c.hideResource) HiddenStringResources().insert(kMVLogBreakpointId);
    const std::size_t before = host.Debugger().EventLog().size();
    host.Debugger().RaiseError(process, c.address, report);
    host.Debugger().Continue(process);
    // Cleared after every case, so that a hidden resource cannot silence the log of a later one.
    HiddenStringResources().clear();
    std::vector<std::string> written;
    for (std::size_t i = before; i < host.Debugger().EventLog().size(); ++i)
      written.push_back(host.Debugger().EventLog()[i].text);
    EXPECT_EQ(written, c.expected);
  }
  // The prefix is a global that the cases have changed, so it is put back.
  HexDisplayPrefix = "0x";
}

TEST_F(Breakpoint, TheLogWindowIsCreatedToReadItsSwitchWhenThereIsNone) {
  Attached(process);
  // The point of the test depends on this: with a window already there, the event would have no
  // need to create one.
  ASSERT_EQ(MarvoltLogWindow, nullptr);
  EXPECT_TRUE(host.Debugger().RaiseError(process, 0x401014, report).stopped);  // a new window stops
  ASSERT_NE(MarvoltLogWindow, nullptr);
  EXPECT_FALSE(MarvoltLogWindow->Visible());
  EXPECT_TRUE(MarvoltLogWindow->ShowOnStop);
  EXPECT_EQ(MarvoltLogWindow->mvTreeView->Items()->Count(), 4);
}

// The tree the log holds, one line a line, two blanks a level; a long text is shown by
// its start and its length.
std::vector<std::string> LoggedTree() {
  std::vector<std::string> out;
  for (const mvtest::LineView& v : mvtest::StoreContents()) {
    std::string text = v.text;
    // The length is taken before the indent is added, and a text of exactly 80 characters is still
    // shown whole. It keeps lines of many megabytes out of a failure message.
    if (text.size() > 80) text = text.substr(0, 10) + "... (" + std::to_string(text.size()) + ")";
    out.push_back(std::string(static_cast<std::size_t>(2 * v.depth), ' ') + text);
  }
  return out;
}

// A report the kernel cannot deliver whole keeps the whole lines that were read and ends
// with a line that says how much was left out; nothing is shown cut as if it were whole,
// and the event is answered all the same.  Found by the report fuzz target: a kernel
// that announced a length of 2^31 for a short report made Hit take, and clear, 2 GB, so a
// report is read no further than the longest a report can be.
TEST_F(Breakpoint, AReportNotReadWholeKeepsItsWholeLinesAndSaysWhatWasLeftOut) {
  const std::string head = sim::ReportText({"Huge report", " 0x00402004 first detail"});
  const std::size_t limit = kMVMaxReportLength;
  // The head, this text and its CR LF add up to exactly the limit, so only "past" and its CR LF
  // are left out, 6 bytes.
  const std::string atLimit = std::string(limit - head.size() - 2, 'x');  // its CR LF ends there
  // Ends 8 characters beyond the limit. The line is not whole, so all of it is dropped, and the
  // bytes left out count its full length, its CR LF and the 6 bytes of the next line.
  const std::string pastLimit = std::string(limit - head.size() + 8, 'x');
  // Lines of a report, then one with a NUL inside it (octal 000, then "2014").
  const std::string withNul =
      sim::ReportText({"Leak", " 0x00402004 block"}) + std::string("  0x0040\0002014 f\r\n", 16);
  // What LoggedTree gives for the report when nothing is missing. The words after an address are
  // not part of a node's text here.
  const std::vector<std::string> whole = {"Access overrun", "  0x00402004", "    0x00402014",
                                          "    0x00401004"};
  // Takes the tree by value, so the shared list stays as it is for the other cases.
  auto with = [](std::vector<std::string> tree, const std::string& note) {
    tree.push_back(note);
    return tree;
  };
  // The fault is a plain function pointer, so its lambdas can capture nothing. A textLengthDelta
  // shifts the announced length: the report has 95 bytes, so 40 announces 135 and leaves 40
  // missing, while -7 takes off just " main" and the CR LF, and the last address survives.
  struct Case {
    const char* name;
    void (*fault)(sim::InjectedFaults&, std::size_t reportSize);
    std::string report;
    std::vector<std::string> tree;
  } cases[] = {
      {"empty report", [](sim::InjectedFaults&, std::size_t) {}, "", {}},
      {"event info fails: nothing announced",
       [](sim::InjectedFaults& f, std::size_t) { f.eventInfoFails = true; },
       report,
       {}},
      {"event text fails: the error is still told of",
       [](sim::InjectedFaults& f, std::size_t) { f.eventTextFails = true; },
       report,
       {"(report stops at a NUL: " + std::to_string(report.size()) + " bytes left out)"}},
      {"text shorter than announced",
       [](sim::InjectedFaults& f, std::size_t) { f.textLengthDelta = 40; }, report,
       with(whole, "  (report stops at a NUL: 40 bytes left out)")},
      {"text shorter than announced, unterminated",
       [](sim::InjectedFaults& f, std::size_t) {
         f.textLengthDelta = 40;
         f.eventTextUnterminated = true;
       },
       report, with(whole, "  (report stops at a NUL: 40 bytes left out)")},
      {"TextLength counts the text's NUL: nothing is left out",
       [](sim::InjectedFaults& f, std::size_t) { f.textLengthDelta = 1; }, report, whole},
      {"NULs to the end of the text's length: nothing is left out",
       [](sim::InjectedFaults&, std::size_t) {}, report + std::string(3, '\0'), whole},
      {"one character announced and never written",
       [](sim::InjectedFaults& f, std::size_t) {
         // The announced length is the same as when it counts the text's NUL, but here that byte
         // is never written, so it is reported as left out.
         f.textLengthDelta = 1;
         f.eventTextUnterminated = true;
       },
       report, with(whole, "  (report stops at a NUL: 1 byte left out)")},
      {"a NUL inside a line: the lines before it",
       [](sim::InjectedFaults&, std::size_t) {},
       withNul,
       {"Leak", "  0x00402004", "  (report stops at a NUL: 16 bytes left out)"}},
      {"announced far beyond a short text",
       [](sim::InjectedFaults& f, std::size_t) { f.textLengthDelta = INT32_MAX; }, report,
       with(whole, "  (report stops at a NUL: " + std::to_string(INT32_MAX - report.size()) +
                       " bytes left out)")},
      {"the announced length cuts the last line: it is what the kernel says the report is",
       [](sim::InjectedFaults& f, std::size_t) { f.textLengthDelta = -7; },
       report,
       {"Access overrun", "  0x00402004", "    0x00402014", "    0x00401004"}},
      {"last line without its line end",
       [](sim::InjectedFaults&, std::size_t) {},
       "Leak\r\n 0x00402004 never freed",
       {"Leak", "  0x00402004"}},
      {"longer than any report, a line ending at the limit",
       [](sim::InjectedFaults&, std::size_t) {},
       head + sim::ReportText({atLimit, "past"}),
       {"Huge report", "  0x00402004",
        atLimit.substr(0, 10) + "... (" + std::to_string(atLimit.size()) + ")",
        "  (report cut at 16 MiB: 6 bytes left out)"}},
      {"longer than any report, a line across the limit",
       [](sim::InjectedFaults&, std::size_t) {},
       head + sim::ReportText({pastLimit, "past"}),
       {"Huge report", "  0x00402004",
        "  (report cut at 16 MiB: " + std::to_string(pastLimit.size() + 2 + 6) +
            " bytes left out)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh window and an empty buffer for each case: the tree then holds this report alone, and
    // the new window's switch is at its default, which stops.
    ReleaseMarvoltLog();
    delete MVLineBuffer;
    MVLineBuffer = new TMVLineBuffer;
    sim::InjectedFaults faults;
    c.fault(faults, c.report.size());
    sim::SimProcess& p = host.Debugger().StartProgram(mvtest::DemoProgram(), faults);
    Attached(p);
    sim::ErrorOutcome outcome = host.Debugger().RaiseError(p, 0x401014, c.report);
    EXPECT_TRUE(outcome.stopped) << "the event is answered all the same";
    EXPECT_EQ(LoggedTree(), c.tree);
    host.Debugger().Continue(p);
  }
}

}  // namespace
