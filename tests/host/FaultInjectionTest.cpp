// Every call the package makes of the kernel and the host can be made to fail or to
// answer oddly, one call kind at a time, so that each fallback can be shown.  A failing
// call leaves its outputs as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "HostTestSupport.h"

namespace {

using namespace hosttest;

// Put into outputs before a call that should leave them alone. The value is neither zero nor an
// address, line or count that the cases expect, so a write by the call shows up in the comparison.
constexpr std::int32_t kUntouched = 0x5A5A5A5A;

// Handed to each case's check. The test fills the first three members and leaves client to its
// default, so each case gets a fresh client with a reference count of 1 and no hits. The client
// and the kernel view hold references, so a Context must be gone before the kernel's objects are
// counted.
struct Context {
  sim::SimDebugger& debugger;
  sim::SimProcess& process;
  TComPtr<IDbkProc> kernel;
  TComPtr<TestClient> client = NewClient();

  // Uses EXPECT rather than ASSERT because ASSERT needs a function returning void. After a failure
  // the pointer may therefore come back null, and DuringHit tests it for that reason.
  TComPtr<IDbkMVEvBkPt> Attach() {
    TComPtr<IDbkMVEvBkPt> breakpoint;
    EXPECT_EQ(kernel->NewMVEvBkPt(client.get(), breakpoint.ReleaseAndGetAddressOf()), S_OK);
    return breakpoint;
  }
  // Raises an error with report and runs during() inside the client's Hit.
  void DuringHit(std::string_view report, std::function<void(IDbkMVEvBkPt&)> during) {
    TComPtr<IDbkMVEvBkPt> breakpoint = Attach();
    ASSERT_TRUE(breakpoint);
    // The lambda refers to the local breakpoint and to during, so onHit has to be cleared before
    // this function returns. The breakpoint itself is not removed here, and the kernel can still
    // call the client until the process ends.
    client->onHit = [&](IDbkBkPt*, IDbkThread*) { during(*breakpoint.get()); };
    // RaiseError calls the client before it returns. The count of 1 matters because the
    // expectations sit inside during(): if Hit were never called they would not run, and the case
    // would pass without having checked anything.
    EXPECT_EQ(debugger.RaiseError(process, kMainLine12, report).clientsCalled, 1);
    client->onHit = nullptr;
  }
};

using Faults = sim::InjectedFaults;

// One row of the table. inject runs on default faults before the program starts, check runs
// against the started process, and name labels a failure in the test's output.
struct Case {
  const char* name;
  std::function<void(Faults&)> inject;
  std::function<void(Context&)> check;
};

// 26 characters long, which the text length cases build on: a delta of 5 reports 31, a delta of -3
// reports 23 and a delta of 4 reports 30.
constexpr std::string_view kReport = "Bad pointer\r\n 0x00401004\r\n";

// The rows don't depend on one another, as the test starts a new process for each. An ASSERT that
// fails inside a check leaves that lambda alone, so the process is still ended and the counts are
// still compared.
std::vector<Case> FaultCases() {
  return {
      {"GetSourcePos fails", [](Faults& f) { f.sourcePosFails = true; },
       [](Context& c) {
         SourcePos pos{kUntouched, kUntouched, kUntouched};
         std::int32_t start = kUntouched;
         EXPECT_EQ(c.kernel->GetSourcePos(kMainLine12, &pos, &start, nullptr), E_FAIL);
         EXPECT_EQ(pos.FileIndex, kUntouched);
         EXPECT_EQ(pos.Line, kUntouched);
         EXPECT_EQ(start, kUntouched);
       }},
      {"GetDbkProcess gives no view", [](Faults& f) { f.dbkProcessNull = true; },
       [](Context& c) { EXPECT_FALSE(c.process.GetDbkProcess()); }},
      {"GetSourcePos gives a file index and line of its own",
       [](Faults& f) {
         f.sourcePosFileIndex = -1;
         f.sourcePosLine = 0;
       },
       [](Context& c) {
         SourcePos pos;
         EXPECT_EQ(c.kernel->GetSourcePos(kMainLine12, &pos, nullptr, nullptr), S_OK);
         EXPECT_EQ(pos.FileIndex, -1);
         EXPECT_EQ(pos.Line, 0);
         EXPECT_EQ(pos.UnitId, 1);
         // 0x7000 lies outside the program's line ranges, so the injected -1 must not appear here:
         // the fault alters a position that was found and doesn't invent one.
         EXPECT_EQ(c.kernel->GetSourcePos(0x7000, &pos, nullptr, nullptr), S_OK);
         EXPECT_EQ(pos.FileIndex, 0) << "an address without a position still has none";
       }},
      {"GetSourcePos gives no position", [](Faults& f) { f.sourcePosNone = true; },
       [](Context& c) {
         SourcePos pos{kUntouched, kUntouched, kUntouched};
         // kMainLine12 does have a position, but the fault hides it. The call still answers S_OK,
         // so a caller learns that there is no position from FileIndex being 0 and not from the
         // result.
         EXPECT_EQ(c.kernel->GetSourcePos(kMainLine12, &pos, nullptr, nullptr), S_OK);
         EXPECT_EQ(pos.FileIndex, 0);
       }},
      {"FindLinkUnit finds nothing", [](Faults& f) { f.linkUnitMissing = true; },
       [](Context& c) { EXPECT_EQ(c.process.FindLinkUnit(1), nullptr); }},
      {"GetFileName gives an empty name", [](Faults& f) { f.fileName = ""; },
       [](Context& c) { EXPECT_EQ(c.process.FindLinkUnit(1)->GetFileName(1), ""); }},
      {"GetFileName gives 300 characters", [](Faults& f) { f.fileName = std::string(300, 'n'); },
       [](Context& c) { EXPECT_EQ(c.process.FindLinkUnit(1)->GetFileName(1).Length(), 300); }},
      {"MapAddress fails", [](Faults& f) { f.mapAddressFails = true; },
       [](Context& c) {
         std::int32_t mapped = kUntouched;
         // The program maps 0x00600000 to kUtilLine7, so the failure comes from the fault and not
         // from an unknown address.
         EXPECT_EQ(c.kernel->MapAddress(0x00600000, &mapped), E_FAIL);
         EXPECT_EQ(mapped, kUntouched);
       }},
      {"MapAddress gives 0", [](Faults& f) { f.mapAddressZero = true; },
       [](Context& c) {
         std::int32_t mapped = kUntouched;
         // A zero mapping arrives with S_OK, so a caller that looks at the result alone would take
         // 0 for a real address.
         EXPECT_EQ(c.kernel->MapAddress(0x00600000, &mapped), S_OK);
         EXPECT_EQ(mapped, 0);
       }},
      {"GetAddressText fails", [](Faults& f) { f.addressTextFails = true; },
       [](Context& c) {
         char text[16] = "untouched";
         std::int32_t status = kUntouched;
         EXPECT_EQ(c.kernel->GetAddressText(kMainLine12 + 4, text, sizeof text, &status), E_FAIL);
         EXPECT_STREQ(text, "untouched");
         EXPECT_EQ(status, kUntouched);
       }},
      {"GetAddressText gives a status other than 1", [](Faults& f) { f.addressTextStatus = 2; },
       [](Context& c) {
         char text[64];
         std::int32_t status = 0;
         // The fault changes the status and nothing else: the call succeeds and the program's own
         // text for this address is still written.
         EXPECT_EQ(c.kernel->GetAddressText(kMainLine12 + 4, text, sizeof text, &status), S_OK);
         EXPECT_EQ(status, 2);
         EXPECT_STREQ(text, "app.exe!main+0x4");
       }},
      {"GetAddressText gives a description longer than the room",
       [](Faults& f) { f.addressText = std::string(2000, 'd'); },
       [](Context& c) {
         char text[1024];
         std::int32_t status = 0;
         // The 2000 characters are cut to 1023 and a NUL to fit the room of 1024. The status stays
         // 1, so nothing but the length hints that the text was cut.
         EXPECT_EQ(c.kernel->GetAddressText(0x1234, text, sizeof text, &status), S_OK);
         EXPECT_EQ(status, 1);
         EXPECT_EQ(std::strlen(text), 1023u);
       }},
      {"GetAddressText fills its room without a NUL",
       [](Faults& f) {
         f.addressText = std::string(20, 'd');
         f.addressTextUnterminated = true;
       },
       [](Context& c) {
         char text[17];
         // A guard just past the 16 bytes the kernel is told about. All 16 receive a 'd' and no
         // NUL follows, so the comparison below gives its length explicitly instead of searching
         // for an end.
         text[16] = '#';
         std::int32_t status = 0;
         EXPECT_EQ(c.kernel->GetAddressText(0x1234, text, 16, &status), S_OK);
         EXPECT_EQ(std::string(text, 17), std::string(16, 'd') + "#");
       }},
      {"GetAddressText gives a short description", [](Faults& f) { f.addressText = "x"; },
       [](Context& c) {
         char text[64];
         std::int32_t status = 0;
         EXPECT_EQ(c.kernel->GetAddressText(0x1234, text, sizeof text, &status), S_OK);
         EXPECT_EQ(status, 1);
         EXPECT_STREQ(text, "x");
       }},
      {"NewMVEvBkPt fails", [](Faults& f) { f.newBreakpoint = Faults::NewBreakpoint::Fails; },
       [](Context& c) {
         // A raw pointer is used because a TComPtr would try to release the address 1 when it went
         // out of scope. The sentinel is compared and never followed.
         auto* sentinel = reinterpret_cast<IDbkMVEvBkPt*>(0x1);
         IDbkMVEvBkPt* breakpoint = sentinel;
         EXPECT_EQ(c.kernel->NewMVEvBkPt(c.client.get(), &breakpoint), E_FAIL);
         EXPECT_EQ(breakpoint, sentinel);
         EXPECT_EQ(c.process.BreakpointCount(), 0);
         // The one reference is the test's own, so the failed call kept no hold on the client.
         EXPECT_EQ(c.client->RefCount, 1);
       }},
      {"NewMVEvBkPt succeeds without creating a breakpoint",
       [](Faults& f) { f.newBreakpoint = Faults::NewBreakpoint::SucceedsWithoutBreakpoint; },
       [](Context& c) {
         TComPtr<IDbkMVEvBkPt> breakpoint;
         EXPECT_EQ(c.kernel->NewMVEvBkPt(c.client.get(), breakpoint.ReleaseAndGetAddressOf()),
                   S_OK);
         // S_OK came with a null breakpoint, so a caller has to test the pointer as well as the
         // result before using it.
         EXPECT_FALSE(breakpoint);
         EXPECT_EQ(c.process.BreakpointCount(), 0);
         EXPECT_EQ(c.client->RefCount, 1);
         EXPECT_EQ(c.debugger.RaiseError(c.process, kMainLine12, kReport).clientsCalled, 0);
       }},
      {"RemoveBkPt fails: the client stays held until the process ends",
       [](Faults& f) { f.removeBreakpointFails = true; },
       [](Context& c) {
         TComPtr<IDbkMVEvBkPt> breakpoint = c.Attach();
         TComPtr<IDbkBkPt> asBkPt;
         ASSERT_EQ(breakpoint.As(asBkPt), S_OK);
         EXPECT_EQ(c.kernel->RemoveBkPt(asBkPt.get()), E_FAIL);
         EXPECT_EQ(c.process.BreakpointCount(), 1);
         // One reference is the test's and the other the kernel's. A failed removal leaves both
         // the breakpoint and the hold on the client in place; the test's loop later sees the
         // count fall to 1 once the process has ended.
         EXPECT_EQ(c.client->RefCount, 2);
       }},
      {"the breakpoint does not answer IDbkBkPt", [](Faults& f) { f.breakpointWithoutBkPt = true; },
       [](Context& c) {
         TComPtr<IDbkMVEvBkPt> breakpoint = c.Attach();
         TComPtr<IDbkBkPt> asBkPt;
         // Other cases use this same query to get what they pass to RemoveBkPt. With the fault it
         // is refused and the output stays null, while the breakpoint still answers for its own
         // interface below.
         EXPECT_EQ(breakpoint.As(asBkPt), E_NOINTERFACE);
         EXPECT_FALSE(asBkPt);
         TComPtr<IDbkMVEvBkPt> again;
         EXPECT_EQ(breakpoint.As(again), S_OK);
       }},
      {"GetEventInfo fails", [](Faults& f) { f.eventInfoFails = true; },
       [](Context& c) {
         c.DuringHit(kReport, [](IDbkMVEvBkPt& b) {
           EventInfo info{kUntouched, kUntouched, kUntouched};
           EXPECT_EQ(b.GetEventInfo(&info), E_FAIL);
           EXPECT_EQ(info.Address, kUntouched);
           EXPECT_EQ(info.TextLength, kUntouched);
         });
       }},
      {"GetEventText fails", [](Faults& f) { f.eventTextFails = true; },
       [](Context& c) {
         c.DuringHit(kReport, [](IDbkMVEvBkPt& b) {
           char text[8] = "keep";
           EXPECT_EQ(b.GetEventText(text, 7), E_FAIL);
           EXPECT_STREQ(text, "keep");
         });
       }},
      {"the text is shorter than TextLength", [](Faults& f) { f.textLengthDelta = 5; },
       [](Context& c) {
         c.DuringHit(kReport, [](IDbkMVEvBkPt& b) {
           EventInfo info;
           ASSERT_EQ(b.GetEventInfo(&info), S_OK);
           EXPECT_EQ(info.TextLength, static_cast<std::int32_t>(kReport.size()) + 5);
           // Has one character more than TextLength and is filled with '#', so what the call wrote
           // can be told from what it left.
           std::string text(static_cast<std::size_t>(info.TextLength) + 1, '#');
           ASSERT_EQ(b.GetEventText(text.data(), info.TextLength), S_OK);
           // Reading through c_str() stops at the first NUL. Equality therefore shows that a NUL
           // follows the 26 real characters, although TextLength said 31.
           EXPECT_EQ(text.c_str(), kReport);
         });
       }},
      {"TextLength cuts the text, which then has no NUL", [](Faults& f) { f.textLengthDelta = -3; },
       [](Context& c) {
         c.DuringHit(kReport, [](IDbkMVEvBkPt& b) {
           EventInfo info;
           ASSERT_EQ(b.GetEventInfo(&info), S_OK);
           const auto length = static_cast<std::size_t>(info.TextLength);
           EXPECT_EQ(length, kReport.size() - 3);
           std::string text(length + 1, '#');
           ASSERT_EQ(b.GetEventText(text.data(), info.TextLength), S_OK);
           EXPECT_EQ(text.substr(0, length), kReport.substr(0, length));
           // With a length of 23 the call writes indexes 0 to 22 and leaves index 23 alone.
           // Whoever reads the text must add the NUL, in a buffer one larger than TextLength.
           EXPECT_EQ(text[length], '#');
         });
       }},
      {"a short text without its NUL",
       [](Faults& f) {
         f.textLengthDelta = 4;
         f.eventTextUnterminated = true;
       },
       [](Context& c) {
         c.DuringHit(kReport, [](IDbkMVEvBkPt& b) {
           EventInfo info;
           ASSERT_EQ(b.GetEventInfo(&info), S_OK);
           std::string text(static_cast<std::size_t>(info.TextLength) + 1, '#');
           ASSERT_EQ(b.GetEventText(text.data(), info.TextLength), S_OK);
           EXPECT_EQ(text.substr(0, kReport.size()), kReport);
           // TextLength says 30, the text ends after 26 and no NUL marks the place, so neither the
           // length nor a search for a NUL gives the true end. What follows is whatever the buffer
           // held before.
           EXPECT_EQ(text[kReport.size()], '#');
         });
       }},
      {"TextLength is given as it is", [](Faults& f) { f.textLength = -5; },
       [](Context& c) {
         c.DuringHit(kReport, [](IDbkMVEvBkPt& b) {
           EventInfo info;
           ASSERT_EQ(b.GetEventInfo(&info), S_OK);
           // A negative length arrives with S_OK. Cast to std::size_t, as the cases above do to
           // size their buffers, it would become a huge number, so its sign must be tested first.
           EXPECT_EQ(info.TextLength, -5);
         });
       }},
      {"Hit without a stop pointer or a thread",
       [](Faults& f) {
         f.hitWithoutStop = true;
         f.hitWithoutThread = true;
       },
       [](Context& c) {
         TComPtr<IDbkMVEvBkPt> breakpoint = c.Attach();
         // The client wants to stop, but its Hit writes the answer through the stop pointer when
         // there is one. Here there is none, so the answer is lost.
         c.client->stopAnswer = 1;
         EXPECT_FALSE(c.debugger.RaiseError(c.process, kMainLine12, kReport).stopped)
             << "nowhere to answer, so the process runs on";
         EXPECT_EQ(c.client->hits, 1);
         EXPECT_FALSE(c.client->hadStop);
         EXPECT_FALSE(c.client->hadThread);
       }},
      {"an error delivered from inside NewMVEvBkPt",
       [](Faults& f) {
         f.errorInsideNewBreakpoint = sim::KernelErrorEvent{kUtilLine7, "early\r\n"};
       },
       [](Context& c) {
         TComPtr<IDbkMVEvBkPt> breakpoint;
         c.client->onHit = [&](IDbkBkPt* hit, IDbkThread*) {
           EXPECT_FALSE(breakpoint) << "not yet returned";
           TComPtr<IDbkMVEvBkPt> asEvent;
           // The breakpoint variable is still null during this call, so the event can be reached
           // through the hit argument and not through what NewMVEvBkPt will return.
           ASSERT_EQ(TComPtr<IDbkBkPt>(hit).As(asEvent), S_OK);
           EventInfo info;
           ASSERT_EQ(asEvent->GetEventInfo(&info), S_OK);
           EXPECT_EQ(info.Address, kUtilLine7);
         };
         EXPECT_EQ(c.kernel->NewMVEvBkPt(c.client.get(), breakpoint.ReleaseAndGetAddressOf()),
                   S_OK);
         // Must be cleared before the next error, because the handler expects breakpoint to be
         // null and the address to be kUtilLine7, and neither holds any longer.
         c.client->onHit = nullptr;
         EXPECT_TRUE(breakpoint);
         EXPECT_EQ(c.client->hits, 1);
         EXPECT_EQ(c.debugger.RaiseError(c.process, kMainLine12, kReport).clientsCalled, 1)
             << "delivered once";
       }},
      {"an error delivered inside a Hit, from its second GetSourcePos",
       [](Faults& f) {
         f.errorInsideHit = sim::KernelErrorEvent{kUtilLine7, "inner\r\n"};
       },
       [](Context& c) {
         TComPtr<IDbkMVEvBkPt> breakpoint = c.Attach();
         std::vector<std::int32_t> seen;  // the event's address as each Hit reads it
         c.client->onHit = [&](IDbkBkPt*, IDbkThread*) {
           EventInfo info;
           SourcePos pos;
           // Copied before anything else, because the inner Hit raises hits to 2 while the outer
           // one is still running. The outer call must go on seeing 1.
           const int depth = c.client->hits;
           if (depth == 1) {
             // The first call passes quietly and the second delivers the inner error. The inner
             // Hit has depth 2 and skips this block, so the nesting ends there.
             c.kernel->GetSourcePos(kMainLine12, &pos, nullptr, nullptr);
             c.kernel->GetSourcePos(kMainLine12, &pos, nullptr, nullptr);  // the inner Hit
           }
           breakpoint->GetEventInfo(&info);
           seen.push_back(info.Address);
           // Hit copies stopAnswer out right after this handler returns. The inner Hit thus
           // answers 1 and the outer one, finishing later, answers 0.
           c.client->stopAnswer = depth == 2 ? 1 : 0;
         };
         // The outer Hit's later 0 does not cancel the inner Hit's 1.
         EXPECT_TRUE(c.debugger.RaiseError(c.process, kMainLine12, kReport).stopped)
             << "the inner Hit asked to stop";
         c.client->onHit = nullptr;
         EXPECT_EQ(seen, (std::vector<std::int32_t>{kUtilLine7, kMainLine12}))
             << "the outer event is current again after the inner one";
         c.debugger.Continue(c.process);
       }},
      {"a Hit answered other than S_OK is counted", [](Faults&) {},
       [](Context& c) {
         TComPtr<IDbkMVEvBkPt> breakpoint = c.Attach();
         // No fault is injected for this row, as the odd answer comes from the client itself.
         c.client->result = E_FAIL;
         c.debugger.RaiseError(c.process, kMainLine12, kReport);
         EXPECT_EQ(c.process.HitsAnsweredOtherThanOk(), 1);
       }},
      {"GetBytes fails", [](Faults& f) { f.getBytesFails = TDbkRet::Busy; },
       [](Context& c) {
         char buffer[8] = "keep";
         int done = kUntouched;
         EXPECT_EQ(c.process.GetBytes(kSourcePath, 8, buffer, &done), TDbkRet::Busy);
         EXPECT_EQ(done, kUntouched);
         EXPECT_STREQ(buffer, "keep");
       }},
      {"GetBytes moves fewer bytes than asked", [](Faults& f) { f.getBytesShortBy = 3; },
       [](Context& c) {
         char buffer[8];
         std::memset(buffer, '#', sizeof buffer);
         int done = 0;
         // Three of the six bytes of "C:\lib" arrive and the result is still Ok. The count in done
         // is the sign that the rest of the buffer is old content.
         EXPECT_EQ(c.process.GetBytes(kSourcePath, 6, buffer, &done), TDbkRet::Ok);
         EXPECT_EQ(done, 3);
         EXPECT_EQ(std::string(buffer, 6), "C:\\###");
       }},
      {"GetBytes and SetBytes move everything but report another count",
       [](Faults& f) {
         f.getBytesDone = -1;
         f.setBytesDone = 5000;
       },
       [](Context& c) {
         // Six '#' and a NUL. The six bytes read replace the '#' and leave the NUL, so the buffer
         // can be compared as a string.
         char buffer[7] = "######";
         int done = 0;
         EXPECT_EQ(c.process.GetBytes(kSourcePath, 6, buffer, &done), TDbkRet::Ok);
         EXPECT_EQ(done, -1);
         EXPECT_STREQ(buffer, "C:\\lib");
         // The fourth byte written is the NUL, which ends the string before the old "ib" that
         // stays in memory behind it.
         EXPECT_EQ(c.process.SetBytes(kSourcePath, 4, "D:\\", &done), TDbkRet::Ok);
         EXPECT_EQ(done, 5000);
         EXPECT_EQ(c.process.ReadString(kSourcePath, 4096), "D:\\");
       }},
      {"SetBytes fails", [](Faults& f) { f.setBytesFails = TDbkRet::AccessDenied; },
       [](Context& c) {
         int done = kUntouched;
         EXPECT_EQ(c.process.SetBytes(kSourcePath, 4, "new", &done), TDbkRet::AccessDenied);
         EXPECT_EQ(done, kUntouched);
         EXPECT_EQ(c.process.ReadString(kSourcePath, 4096), "C:\\lib");
       }},
      {"SetBytes moves fewer bytes than asked", [](Faults& f) { f.setBytesShortBy = 2; },
       [](Context& c) {
         int done = 0;
         EXPECT_EQ(c.process.SetBytes(kSourcePath, 4, "XYZ", &done), TDbkRet::Ok);
         EXPECT_EQ(done, 2);
         // X and Y replaced "C:", but the third character and the NUL were not moved. The old tail
         // therefore joins onto the new start.
         EXPECT_EQ(c.process.ReadString(kSourcePath, 4096), "XY\\lib");
       }},
      {"the symbol is absent", [](Faults& f) { f.symbolsAbsent = true; },
       [](Context& c) {
         // The lookup below is given a name and no process, so the process is made current first.
         // The program does define this variable at kSourcePath, which makes the 0 the fault's
         // doing.
         c.debugger.SetCurrentProcess(&c.process);
         EXPECT_EQ(SilentGetSymbolAddress("__MV_DBG_SRCPATH"), 0);
       }},
  };
}

class FaultInjectionTest : public HostTest {};

TEST_F(FaultInjectionTest, EachCallKindCanFailOrAnswerOddly) {
  for (const Case& c : FaultCases()) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop so that no fault carries over into the next case.
    Faults faults;
    c.inject(faults);
    sim::SimProcess& process = debugger().StartProgram(SmallProgram(), faults);
    {
      Context context{debugger(), process, process.GetDbkProcess()};
      c.check(context);
      // Comes before the reference count is read, because the kernel holds the client of a
      // breakpoint that was never removed until the process ends. The Context is still alive here,
      // so the expected count is its own 1.
      debugger().EndProcess(process);
      EXPECT_EQ(context.client->RefCount, 1) << "the kernel let go of the client";
    }
    // Stands after the inner block so that the Context has released its kernel view and client.
    // Breakpoints left behind on purpose are not compared, as HeldBeside copies that number from
    // the baseline.
    EXPECT_EQ(Held(), baseline);
  }
}

// Starts one process per fault and keeps the recorders listening throughout, so the created list
// shows nothing for the first process and two sends for the second.
TEST_F(FaultInjectionTest, TheDebuggersEventsOutOfTheirOrder) {
  EventRecorder created, destroyed, notified;
  created.Listen(debugger().EvProcessCreated);
  destroyed.Listen(debugger().EvProcessDestroyed);
  Faults unsent, twice, late;
  unsent.createdUnsent = true;
  twice.createdTwice = true;
  late.notifyAfterDestroyed = true;
  sim::SimProcess& a = debugger().StartProgram(SmallProgram(), unsent);
  EXPECT_TRUE(created.senders.empty());
  sim::SimProcess& b = debugger().StartProgram(SmallProgram(), twice);
  EXPECT_EQ(created.senders, (std::vector<TObject*>{&b, &b}));
  sim::SimProcess& c = debugger().StartProgram(SmallProgram(), late);
  notified.Listen(c.EvProcessNotify);
  // Runs while EvProcessDestroyed is being sent. Finding no notification yet, and one after
  // EndProcess returns, fixes the order of the two.
  destroyed.onSend = [&](TObject*) { EXPECT_TRUE(notified.senders.empty()); };
  debugger().EndProcess(c);
  EXPECT_EQ(notified.senders, (std::vector<TObject*>{&c})) << "after EvProcessDestroyed";
  // Ending the other two processes sends EvProcessDestroyed again, and by then notified holds a
  // sender, so the check would fail.
  destroyed.onSend = nullptr;
  debugger().EndProcess(a);
  debugger().EndProcess(b);
  created.StopListening(debugger().EvProcessCreated);
  destroyed.StopListening(debugger().EvProcessDestroyed);
}

// Follows a client past the removal of its breakpoint: EvProcessDestroyed is sent first, then the
// late Hit arrives, and then the kernel drops its reference. A client therefore can't take a
// successful RemoveBkPt as the end of its calls.
TEST_F(FaultInjectionTest, ARemovedBreakpointsClientHearsOnceMoreAtTheEnd) {
  Faults faults;
  faults.errorAfterRemoval = sim::KernelErrorEvent{kUtilLine7, "late\r\n"};
  sim::SimProcess& process = debugger().StartProgram(SmallProgram(), faults);
  TComPtr<TestClient> client = NewClient();
  {
    TComPtr<IDbkProc> kernel = process.GetDbkProcess();
    TComPtr<IDbkMVEvBkPt> breakpoint;
    ASSERT_EQ(kernel->NewMVEvBkPt(client.get(), breakpoint.ReleaseAndGetAddressOf()), S_OK);
    TComPtr<IDbkBkPt> asBkPt;
    ASSERT_EQ(breakpoint.As(asBkPt), S_OK);
    ASSERT_EQ(kernel->RemoveBkPt(asBkPt.get()), S_OK);
    EXPECT_EQ(process.BreakpointCount(), 0);
    EXPECT_EQ(client->RefCount, 2) << "the kernel keeps the client";
  }
  EventRecorder destroyed;
  destroyed.Listen(debugger().EvProcessDestroyed);
  // No Hit has come by the time this event is sent, so the single one counted below must come
  // afterwards.
  destroyed.onSend = [&](TObject*) { EXPECT_EQ(client->hits, 0); };
  debugger().EndProcess(process);
  EXPECT_EQ(client->hits, 1) << "after EvProcessDestroyed";
  EXPECT_EQ(client->RefCount, 1) << "and then let go";
  destroyed.StopListening(debugger().EvProcessDestroyed);
}

TEST_F(FaultInjectionTest, AnExceptionEscapingHitBreaksOff) {
  sim::SimProcess& process = debugger().StartProgram(SmallProgram());
  TComPtr<TestClient> client = NewClient();
  TComPtr<IDbkMVEvBkPt> breakpoint;
  ASSERT_EQ(process.GetDbkProcess()->NewMVEvBkPt(client.get(), breakpoint.ReleaseAndGetAddressOf()),
            S_OK);
  client->onHit = [](IDbkBkPt*, IDbkThread*) { throw EInvalidOperation("from the client"); };
  // The statement runs in a child process, which is the one that dies, and the message is matched
  // against what the child writes to its error output. The client and the process in this test go
  // on unharmed.
  EXPECT_DEATH(debugger().RaiseError(process, kMainLine12, kReport),
               "host contract broken: an exception escaped IDbkBkPtClntOps::Hit into the kernel");
  client->onHit = nullptr;
}

TEST_F(FaultInjectionTest, FaultsCanBeChangedWhileTheProcessRuns) {
  sim::SimProcess& process = debugger().StartProgram(SmallProgram());
  // The same unit is asked both times, so the changed answers show that the faults are looked up
  // at each call and not copied when the process starts.
  TLinkUnit* unit = process.FindLinkUnit(1);
  ASSERT_NE(unit, nullptr);
  process.Faults().fileName = "";
  EXPECT_EQ(unit->GetFileName(1), "");
  // Reset rather than set to an empty string, because an empty name is itself an injected answer.
  // With no value the program's own name comes back.
  process.Faults().fileName.reset();
  EXPECT_EQ(unit->GetFileName(1), "main.cpp");
}

}  // namespace
