// Every host and kernel call the package makes, made to fail or to answer oddly, in a
// whole session of the loaded package: the IDE starts, a debugged program gets its
// source path and reports an error, the user goes from the report to its source and
// copies it, the program ends and the IDE shuts down.  Each case says how the session
// differs from the normal one; whatever the fault, the IDE goes on and nothing is left
// behind.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "SessionSupport.h"
#include "host/sim/HostRules.h"
#include "host/sim/SimEditor.h"
#include "vcl/ResourceStrings.h"

namespace {

using session::NodeView;

// Where the user ends up from the report's top line.
struct Navigation {
  enum Kind { Nothing, Source, Disassembly, EditorFailed } kind = Nothing;
  std::string file;
  std::int32_t line = 0;
  std::int32_t address = 0;
  friend bool operator==(const Navigation&, const Navigation&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Navigation& n) {
    const char* kinds[] = {"nothing", "source", "disassembly", "the editor failed"};
    return out << kinds[n.kind] << " " << n.file << "(" << n.line << ") at 0x" << std::hex
               << n.address << std::dec;
  }
};

struct Arrangement {
  sim::InjectedFaults faults;
  sim::MainFormOptions ide;
  bool hideEventLogFormat = false;
  bool editorFails = false;
};

// The normal session; each case changes what its fault changes.
struct Outcome {
  bool merged = true;
  int kernelBreakpoints = 1;
  std::string variable = "C:\\src;C:\\lib";
  std::string sourcePath = "C:\\src;C:\\lib";
  std::vector<std::string> internalErrors;
  bool stopped = true;
  std::vector<NodeView> nodes = session::ReportNodes();
  std::vector<std::string> eventLog = {
      "Marvolt Breakpoint at 0x00401014: C:\\demo\\main.cpp line 20."};
  Navigation navigation = {Navigation::Source, session::kMain, 20};
};

const std::string kLongName = "C:\\" + std::string(297, 'n');  // 300 characters
const std::string kCutName = kLongName.substr(0, 259);
const std::string kLongDescription(200, 'D');
const char* const kReadFailed = "IsOk(DbkRet)";
const char* const kWriteFailed = "IsOk(DbkRet) && (numBytes == pathLen)";
constexpr int kEventLogFormat = 65520;  // the package's string resource for its event-log line

void NoPosition(Outcome& o) {
  o.eventLog = {"Marvolt Breakpoint at 0x00401014."};
  o.navigation = {Navigation::Disassembly, "", 0, session::kErrorAddress};
}
void NoFileName(Outcome& o) {
  o.eventLog = {"Marvolt Breakpoint at 0x00401014:  line 20."};
  o.navigation = {Navigation::Disassembly, "", 0, session::kErrorAddress};
}
void DetailsUndescribed(Outcome& o) {
  o.nodes = {{0, "Access overrun"}, {1, "0x00402004"}, {2, "0x00402014"}};
}
void NoBreakpoint(Outcome& o) {
  o.kernelBreakpoints = 0;
  o.stopped = false;
  o.nodes.clear();
  o.eventLog.clear();
  o.navigation = {};
}
void NoReport(Outcome& o) {
  o.nodes.clear();
  o.navigation = {};
}

struct FaultCase {
  const char* name;
  std::function<void(Arrangement&)> arrange;
  std::function<void(Outcome&)> expect;
};

const FaultCase kCases[] = {
    {"NoFault", [](Arrangement&) {}, [](Outcome&) {}},
    // Source positions and link units.
    {"SourcePosFails", [](Arrangement& a) { a.faults.sourcePosFails = true; }, NoPosition},
    {"NoSourcePosition", [](Arrangement& a) { a.faults.sourcePosNone = true; }, NoPosition},
    {"NoLinkUnit", [](Arrangement& a) { a.faults.linkUnitMissing = true; }, NoFileName},
    {"EmptyFileName", [](Arrangement& a) { a.faults.fileName = ""; }, NoFileName},
    {"FileNameOf300Characters", [](Arrangement& a) { a.faults.fileName = kLongName; },
     [](Outcome& o) {
       o.eventLog = {"Marvolt Breakpoint at 0x00401014: " + kCutName + " line 20."};
       o.navigation = {Navigation::Source, kCutName, 20};
     }},
    // Mapped addresses and descriptions.
    {"MapAddressZero", [](Arrangement& a) { a.faults.mapAddressZero = true; },
     [](Outcome& o) { o.nodes[2].text = "0x00402014"; }},
    {"MapAddressFails", [](Arrangement& a) { a.faults.mapAddressFails = true; },
     [](Outcome& o) { o.nodes[2].text = "0x00402014"; }},
    {"DescriptionStatusOtherThan1", [](Arrangement& a) { a.faults.addressTextStatus = 2; },
     DetailsUndescribed},
    {"DescriptionFails", [](Arrangement& a) { a.faults.addressTextFails = true; },
     DetailsUndescribed},
    {"DescriptionLongerThanTheLine",
     [](Arrangement& a) { a.faults.addressText = kLongDescription; },
     [](Outcome& o) { o.nodes[1].text = o.nodes[2].text = kLongDescription; }},
    {"DescriptionShorterThanTheLine", [](Arrangement& a) { a.faults.addressText = "f"; },
     [](Outcome& o) { o.nodes[1].text = o.nodes[2].text = "f"; }},
    // The breakpoint.
    {"BreakpointCreationFails",
     [](Arrangement& a) { a.faults.newBreakpoint = sim::InjectedFaults::NewBreakpoint::Fails; },
     NoBreakpoint},
    {"BreakpointNeverCreated",
     [](Arrangement& a) {
       a.faults.newBreakpoint = sim::InjectedFaults::NewBreakpoint::SucceedsWithoutBreakpoint;
     },
     NoBreakpoint},
    {"NoIDbkBkPt", [](Arrangement& a) { a.faults.breakpointWithoutBkPt = true; }, [](Outcome&) {}},
    {"RemoveBreakpointFails", [](Arrangement& a) { a.faults.removeBreakpointFails = true; },
     [](Outcome&) {}},
    // The event and its text.
    {"GetEventInfoFails", [](Arrangement& a) { a.faults.eventInfoFails = true; },
     [](Outcome& o) {
       NoReport(o);
       o.eventLog = {"Marvolt Breakpoint at 0x00000000."};  // an event without an address
     }},
    // A report not read whole says so; an error whose text is lost is still told of.
    {"GetEventTextFails", [](Arrangement& a) { a.faults.eventTextFails = true; },
     [](Outcome& o) {
       o.nodes = {{0, "(report stops at a NUL: " + std::to_string(session::Report().size()) +
                          " bytes left out)"}};
     }},
    {"TextShorterThanTextLength", [](Arrangement& a) { a.faults.textLengthDelta = 40; },
     [](Outcome& o) { o.nodes.push_back({1, "(report stops at a NUL: 40 bytes left out)"}); }},
    {"TextShorterWithoutNul",
     [](Arrangement& a) {
       a.faults.textLengthDelta = 40;
       a.faults.eventTextUnterminated = true;
     },
     [](Outcome& o) { o.nodes.push_back({1, "(report stops at a NUL: 40 bytes left out)"}); }},
    {"TextLengthCutsTheLastLine", [](Arrangement& a) { a.faults.textLengthDelta = -12; },
     [](Outcome&) {}},  // "  0x00402014 f": still the same address, still described
    // Memory reads and writes, and the symbol.
    {"ReadFails", [](Arrangement& a) { a.faults.getBytesFails = TDbkRet::Busy; },
     [](Outcome& o) {
       o.variable = "C:\\lib";
       o.sourcePath = "C:\\src;";
       o.internalErrors = {kReadFailed};
     }},
    {"ReadShort", [](Arrangement& a) { a.faults.getBytesShortBy = 4093; },
     [](Outcome& o) { o.variable = o.sourcePath = "C:\\src;C:\\"; }},  // 3 bytes read
    {"WriteFails", [](Arrangement& a) { a.faults.setBytesFails = TDbkRet::AccessDenied; },
     [](Outcome& o) {
       o.variable = "C:\\lib";
       o.internalErrors = {kWriteFailed};
     }},
    {"WriteShort", [](Arrangement& a) { a.faults.setBytesShortBy = 3; },
     [](Outcome& o) {
       o.variable = "C:\\src;C:\\l";
       o.internalErrors = {kWriteFailed};
     }},
    {"SymbolAbsent", [](Arrangement& a) { a.faults.symbolsAbsent = true; },
     [](Outcome& o) {
       o.variable = "C:\\lib";
       o.sourcePath = "C:\\src;";
     }},
    // The host's side.
    {"StringResourceMissing", [](Arrangement& a) { a.hideEventLogFormat = true; },
     [](Outcome& o) { o.eventLog.clear(); }},
    {"NoViewCPUItem", [](Arrangement& a) { a.ide.withCpuItem = false; },
     [](Outcome& o) {
       NoBreakpoint(o);
       o.merged = false;
       o.variable = "C:\\lib";
       o.sourcePath = "C:\\src;";
     }},
    {"ShowErrorThrows", [](Arrangement& a) { a.editorFails = true; },
     [](Outcome& o) {
       o.navigation = {Navigation::EditorFailed, session::kMain, 20};
     }},
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

// Each case runs on the least host and on the kind one.
class FaultTable : public session::Session,
                   public ::testing::WithParamInterface<std::tuple<FaultCase, bool>> {
 protected:
  // Chooses the item and tells where it led.
  Navigation Navigate(const char* item) {
    const int shown = host->Editor().ShowErrorCount();
    const int disassembled = debugger().DisassemblyViewCount();
    Navigation::Kind failed = Navigation::Nothing;
    try {
      ClickLogItem(item);
    } catch (const sim::EEditorError&) {
      // What the IDE's message loop would show; the IDE goes on.
      failed = Navigation::EditorFailed;
    }
    if (host->Editor().ShowErrorCount() > shown) {
      const sim::ShowErrorRequest r = *host->Editor().LastShowError();
      return {failed == Navigation::EditorFailed ? failed : Navigation::Source, r.file, r.line};
    }
    if (debugger().DisassemblyViewCount() > disassembled)
      return {Navigation::Disassembly, "", 0, debugger().LastDisassemblyView()->address};
    return {failed, "", 0, 0};
  }
};

TEST_P(FaultTable, ThePackageFallsBackAndTheIdeGoesOn) {
  std::optional<sim::KindHost> kind;
  if (std::get<1>(GetParam())) kind.emplace();
  const FaultCase& fault = std::get<0>(GetParam());
  Arrangement a;
  fault.arrange(a);
  Outcome expected;
  fault.expect(expected);
  if (a.hideEventLogFormat) HiddenStringResources().insert(kEventLogFormat);
  if (a.editorFails) host->Editor().SetShowErrorFailure("the editor is busy");

  EXPECT_EQ(Start(a.ide), expected.merged);
  sim::SimProcess& p = debugger().StartProgram(session::Program(), a.faults);
  EXPECT_EQ(p.BreakpointCount(), expected.kernelBreakpoints);
  p.SourcePath = "C:\\src;";
  debugger().Notify(p);
  EXPECT_EQ(p.ReadString(session::kVariable, 4096), expected.variable);
  EXPECT_EQ(p.SourcePath.str(), expected.sourcePath);
  EXPECT_EQ(InternalErrors(), expected.internalErrors);

  const sim::ErrorOutcome error =
      debugger().RaiseError(p, session::kErrorAddress, session::Report());
  EXPECT_EQ(error.stopped, expected.stopped);
  if (error.stopped) {
    EXPECT_TRUE(LogWindow()->Visible()) << "shown at the stop";
    debugger().Continue(p);
  }
  EXPECT_EQ(Nodes(), expected.nodes);
  EXPECT_EQ(EventLog(), expected.eventLog);

  if (!expected.nodes.empty()) {
    SelectRoot(0);
    EXPECT_EQ(Navigate("EditSourceItem"), expected.navigation);
    EXPECT_EQ(Navigate("ViewSourceItem"), expected.navigation);
    // The whole report is copied, each detail line indented by its level.
    std::string copied;
    for (const NodeView& n : expected.nodes)
      copied += (copied.empty() ? "" : "\r\n") +
                std::string(static_cast<std::size_t>(2 * n.depth), ' ') + n.text;
    EXPECT_EQ(Copy(), copied);
    EXPECT_EQ(Nodes(), expected.nodes) << "navigating and copying change nothing";
  }

  // The IDE goes on: the same program runs again, without faults, and is heard.
  debugger().EndProcess(p);
  HiddenStringResources().clear();
  sim::SimProcess& again = debugger().StartProgram(session::Program());
  EXPECT_EQ(debugger().RaiseError(again, session::kErrorAddress, session::Report()).stopped,
            expected.merged);
  ShutDownAndCheck();
}

INSTANTIATE_TEST_SUITE_P(EveryCall, FaultTable,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<FaultCase, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_KindHost" : "_LeastHost");
                         });

}  // namespace
