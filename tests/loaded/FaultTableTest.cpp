// Every host and kernel call the package makes, made to fail or to answer oddly, in a
// whole session of the loaded package: the IDE starts, a debugged program gets its
// source path and reports its errors, the user brings the log up, goes from a report to
// its source and copies it, the program ends and the IDE shuts down.  A fault may hold
// from the process's start or change from one error to the next, touch one of two
// processes, or be the host's: a service that raises, a resource edited out of shape.
// Each case says how the session differs from the normal one; whatever the fault, the
// IDE goes on and nothing is left behind.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "SessionSupport.h"
#include "host/PropertySheets.h"
#include "host/sim/HostRules.h"
#include "host/sim/HostServices.h"
#include "host/sim/IdeMainForm.h"
#include "host/sim/Project.h"
#include "host/sim/ProjectOptionsDialog.h"
#include "host/sim/SimEditor.h"
#include "vcl/ResourceStrings.h"

namespace {

using session::NodeView;

// Where the user ends up from a line.
struct Navigation {
  enum Kind { Nothing, Source, Disassembly, EditorFailed, DisassemblyFailed } kind = Nothing;
  std::string file;
  std::int32_t line = 0;
  std::int32_t address = 0;
  friend bool operator==(const Navigation&, const Navigation&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Navigation& n) {
    const char* kinds[] = {"nothing", "source", "disassembly", "the editor failed",
                           "the disassembly view failed"};
    return out << kinds[n.kind] << " " << n.file << "(" << n.line << ") at 0x" << std::hex
               << n.address << std::dec;
  }
};

// A host service that raises, from the IDE's start until the fault is cleared.
enum class HostFault {
  None,
  EventLogRefuses,       // Debugger->AddLogStrPID
  DisassemblyViewFails,  // ShowDisassemblyView
  FocusFails,            // FocusWindow
  ClipboardRefuses,      // the clipboard's SetAsText
  InternalErrorRaises,   // InternalError
  ImageListFull,         // the IDE image list's AddImages
  KeyboardFails,         // MainKBD->SetMenuAccelText
  PageClassRefused,      // RegisterPropertySheetClass
  WindowClassRefused,    // RegisterDesktopFormClass
  FormVariableRefused,   // TobraneIDE->RegisterFormVariable
  MenuOwnerRefuses,      // the menu owner's InsertComponent: it owns a component of that name
};

struct Arrangement {
  sim::SimProgram program = session::Program();
  sim::InjectedFaults faults;  // the process's, from its start
  // When given, one error per entry, the process's faults set to the entry just before.
  std::vector<sim::InjectedFaults> errorFaults;
  std::string report = session::Report();
  bool beside = false;  // a second process, without faults, debugged alongside
  sim::MainFormOptions ide;
  HostFault host = HostFault::None;
  bool hideEventLogFormat = false;
  std::optional<std::string> eventLogFormat;
  bool editorFails = false;
  // Every options message, in both ways of editing, sent without its record.
  bool optionsWithoutRecords = false;
};

// The normal session; each case changes what its fault changes.  A process beside the
// faulted one adds its own report and event-log line after the faulted one's, as if
// there were no fault.
struct Outcome {
  bool merged = true;
  // What reached the IDE's sending of MainFormCreated, which shows it and goes on.
  std::string startRaises;
  int kernelBreakpoints = 1;
  // Breakpoints the package could not have removed, which a least host counts as left
  // in the kernel when their process ends.
  int breakpointsLeft = 0;
  bool stoppedAtStart = false;
  bool notifyRaises = false;  // the notification's exception reaches the debugger
  std::string variable = "C:\\src;C:\\lib";
  std::string sourcePath = "C:\\src;C:\\lib";
  std::vector<std::string> internalErrors;
  bool stopped = true;  // at every error
  std::vector<NodeView> nodes = session::ReportNodes();
  std::vector<std::string> eventLog = {kLine};
  bool focusRaises = false;  // View | Marvolt Log
  int selected = 0;          // the report navigated from and copied
  Navigation navigation = {Navigation::Source, session::kMain, 20};
  // From the selected report's first call-stack line (its first detail's first line).
  std::optional<Navigation> callNavigation;
  bool copyRaises = false;

  static constexpr const char* kLine =
      "Marvolt Breakpoint at 0x00401014: C:\\demo\\main.cpp line 20.";
};

const std::string kLongName = "C:\\" + std::string(297, 'n');  // 300 characters
const std::string kCutName = kLongName.substr(0, 259);
const std::string kLongDescription(200, 'D');
const char* const kReadFailed = "IsOk(DbkRet)";
const char* const kWriteFailed = "IsOk(DbkRet) && (numBytes == pathLen)";
constexpr int kEventLogFormat = 65520;  // the package's string resource for its event-log line
constexpr std::int32_t kReadLimit = 16 << 20;  // the most of a report the package reads
constexpr int kValidateThisOption = 45;        // the options dialog's number for cbThis
const char* const kFormat = "Marvolt Breakpoint at %s%p: %s line %d.";
// File names that differ only in the case of their Latin-1 letters (A and O umlaut).
const char* const kUpperLatin1 = "C:\\demo\\\xC4RGER.cpp";
const char* const kLowerLatin1 = "C:\\demo\\\xE4rger.cpp";

std::vector<NodeView> Twice(std::vector<NodeView> nodes) {
  std::vector<NodeView> out = nodes;
  out.insert(out.end(), nodes.begin(), nodes.end());
  return out;
}
sim::KernelErrorEvent TheError() {
  return {session::kErrorAddress, session::Report()};
}

void NoPosition(Outcome& o) {
  o.eventLog = {"Marvolt Breakpoint at 0x00401014."};
  o.navigation = {Navigation::Disassembly, "", 0, session::kErrorAddress};
}
void NoFileName(Outcome& o) {
  o.eventLog = {"Marvolt Breakpoint at 0x00401014:  line 20."};
  o.navigation = {Navigation::Disassembly, "", 0, session::kErrorAddress};
}
void NoUsableLine(Outcome& o, int line) {
  o.eventLog = {"Marvolt Breakpoint at 0x00401014: C:\\demo\\main.cpp line " +
                std::to_string(line) + "."};
  o.navigation = {Navigation::Disassembly, "", 0, session::kErrorAddress};
}
std::vector<NodeView> UndescribedNodes() {
  return {{0, "Access overrun"}, {1, "0x00402004"}, {2, "0x00402014"}};
}
void DetailsUndescribed(Outcome& o) {
  o.nodes = UndescribedNodes();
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
void ReadFails(Outcome& o) {
  o.variable = "C:\\lib";
  o.sourcePath = "C:\\src;";
  o.internalErrors = {kReadFailed};
}
void NothingRead(Outcome& o) {
  o.variable = o.sourcePath = "C:\\src;";
}
void NotMerged(Outcome& o) {
  NoBreakpoint(o);
  o.merged = false;
  o.variable = "C:\\lib";
  o.sourcePath = "C:\\src;";
}
void NotHeard(Outcome& o) {  // the package never learns of the process
  NoBreakpoint(o);
  o.variable = "C:\\lib";
  o.sourcePath = "C:\\src;";
}

struct FaultCase {
  const char* name;
  std::function<void(Arrangement&)> arrange;
  std::function<void(Outcome&)> expect;
};

using F = sim::InjectedFaults;
template <class Set>
F Faults(Set set) {
  F f;
  set(f);
  return f;
}

const FaultCase kCases[] = {
    {"NoFault", [](Arrangement&) {}, [](Outcome&) {}},
    // Faults that change between events, or touch one of two processes.
    {"DescriptionFailsForTheSecondErrorOnly",
     [](Arrangement& a) {
       a.errorFaults = {F{}, Faults([](F& f) { f.addressTextFails = true; }), F{}};
     },
     [](Outcome& o) {
       const std::vector<NodeView> report = session::ReportNodes(), odd = UndescribedNodes();
       o.nodes = report;
       o.nodes.insert(o.nodes.end(), odd.begin(), odd.end());
       o.nodes.insert(o.nodes.end(), report.begin(), report.end());
       o.eventLog = {Outcome::kLine, Outcome::kLine, Outcome::kLine};
       o.selected = 1;
     }},
    {"NoKernelViewFromTheErrorOn",
     [](Arrangement& a) { a.errorFaults = {Faults([](F& f) { f.dbkProcessNull = true; })}; },
     [](Outcome& o) {
       DetailsUndescribed(o);
       NoPosition(o);
     }},
    {"OneOfTwoProcessesAnswersOddly",
     [](Arrangement& a) {
       a.beside = true;
       a.faults.sourcePosFails = a.faults.addressTextFails = true;
       a.faults.getBytesFails = TDbkRet::Busy;
     },
     [](Outcome& o) {
       DetailsUndescribed(o);
       NoPosition(o);
       ReadFails(o);
     }},
    {"OneOfTwoProcessesWithoutABreakpoint",
     [](Arrangement& a) {
       a.beside = true;
       a.faults.newBreakpoint = F::NewBreakpoint::Fails;
     },
     [](Outcome& o) {
       NoBreakpoint(o);
       o.navigation = Outcome().navigation;  // from the other process's report
     }},
    // Source positions and link units.
    {"SourcePosFails", [](Arrangement& a) { a.faults.sourcePosFails = true; }, NoPosition},
    {"NoSourcePosition", [](Arrangement& a) { a.faults.sourcePosNone = true; }, NoPosition},
    {"FileIndexPastTheUnitsFiles", [](Arrangement& a) { a.faults.sourcePosFileIndex = 3; },
     NoFileName},
    {"FileIndexNegative", [](Arrangement& a) { a.faults.sourcePosFileIndex = -1; }, NoFileName},
    {"LineZero", [](Arrangement& a) { a.faults.sourcePosLine = 0; },
     [](Outcome& o) { NoUsableLine(o, 0); }},
    {"LineNegative", [](Arrangement& a) { a.faults.sourcePosLine = -3; },
     [](Outcome& o) { NoUsableLine(o, -3); }},
    {"LineIntMax", [](Arrangement& a) { a.faults.sourcePosLine = INT_MAX; },
     [](Outcome& o) {
       o.eventLog = {"Marvolt Breakpoint at 0x00401014: C:\\demo\\main.cpp line 2147483647."};
       o.navigation = {Navigation::Source, session::kMain, INT_MAX};
     }},
    {"NoLinkUnit", [](Arrangement& a) { a.faults.linkUnitMissing = true; }, NoFileName},
    {"EmptyFileName", [](Arrangement& a) { a.faults.fileName = ""; }, NoFileName},
    {"FileNameOf300Characters", [](Arrangement& a) { a.faults.fileName = kLongName; },
     [](Outcome& o) {
       o.eventLog = {"Marvolt Breakpoint at 0x00401014: " + kCutName + " line 20."};
       o.navigation = {Navigation::Source, kCutName, 20};
     }},
    {"FileNameWithANul",
     [](Arrangement& a) { a.faults.fileName = std::string("C:\\demo\\main.cpp\0.bak", 22); },
     [](Outcome&) {}},
    // The platform compares file names without regard to case: both files are one, and
    // its lines share the entry the first of them made, under the name it gave.
    {"FileNamesThatDifferOnlyInLatin1Case",
     [](Arrangement& a) {
       a.program.Unit(1, {kUpperLatin1, kLowerLatin1});
     },
     [](Outcome& o) {
       o.eventLog = {std::string("Marvolt Breakpoint at 0x00401014: ") + kUpperLatin1 +
                     " line 20."};
       o.navigation = {Navigation::Source, kUpperLatin1, 20};
       o.callNavigation = Navigation{Navigation::Source, kUpperLatin1, 7};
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
    {"DescriptionFillsItsBytesWithoutANul",
     [](Arrangement& a) {
       a.faults.addressText = std::string(2000, 'D');
       a.faults.addressTextUnterminated = true;
     },
     [](Outcome& o) { o.nodes[1].text = o.nodes[2].text = std::string(1023, 'D'); }},
    {"DescribedWithAnEmptyText", [](Arrangement& a) { a.faults.addressText = ""; },
     DetailsUndescribed},
    {"DescriptionWithCrLf",
     [](Arrangement& a) { a.faults.addressText = "fill_table()\r\nutil.cpp#7"; },
     [](Outcome& o) { o.nodes[1].text = o.nodes[2].text = "fill_table()  util.cpp#7"; }},
    // The breakpoint.
    {"NoKernelView", [](Arrangement& a) { a.faults.dbkProcessNull = true; }, NoBreakpoint},
    {"BreakpointCreationFails",
     [](Arrangement& a) { a.faults.newBreakpoint = F::NewBreakpoint::Fails; }, NoBreakpoint},
    {"BreakpointNeverCreated",
     [](Arrangement& a) { a.faults.newBreakpoint = F::NewBreakpoint::SucceedsWithoutBreakpoint; },
     NoBreakpoint},
    {"NoIDbkBkPt", [](Arrangement& a) { a.faults.breakpointWithoutBkPt = true; },
     [](Outcome& o) { o.breakpointsLeft = 1; }},
    {"RemoveBreakpointFails", [](Arrangement& a) { a.faults.removeBreakpointFails = true; },
     [](Outcome& o) { o.breakpointsLeft = 1; }},
    // Hit as the kernel calls it.  Without a stop pointer the package cannot have the
    // process stopped, so nothing waits for a stop: no event-log line, no window later.
    {"HitWithoutAStopPointer", [](Arrangement& a) { a.faults.hitWithoutStop = true; },
     [](Outcome& o) {
       o.stopped = false;
       o.eventLog.clear();
     }},
    {"HitWithoutAThread", [](Arrangement& a) { a.faults.hitWithoutThread = true; },
     [](Outcome&) {}},
    {"HitBeforeTheBreakpointIsStored",
     [](Arrangement& a) { a.faults.errorInsideNewBreakpoint = TheError(); },
     [](Outcome& o) {
       o.stoppedAtStart = true;
       o.nodes = Twice(o.nodes);
       o.eventLog = {Outcome::kLine, Outcome::kLine};
     }},
    {"HitAfterDetach", [](Arrangement& a) { a.faults.errorAfterRemoval = TheError(); },
     [](Outcome&) {}},  // the late event files nothing and writes nothing
    {"HitInsideAHit", [](Arrangement& a) { a.faults.errorInsideHit = TheError(); },
     [](Outcome& o) {
       o.nodes = Twice(o.nodes);
       o.eventLog = {Outcome::kLine, Outcome::kLine};
     }},
    // The debugger's events for the process, out of their order.
    {"DestroyedWithoutCreated", [](Arrangement& a) { a.faults.createdUnsent = true; }, NotHeard},
    {"CreatedTwice", [](Arrangement& a) { a.faults.createdTwice = true; }, [](Outcome&) {}},
    {"NotifiedAfterDestroyed", [](Arrangement& a) { a.faults.notifyAfterDestroyed = true; },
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
     [](Outcome& o) {
       o.nodes.push_back({1, "(report stops at a NUL: 40 bytes left out)"});
     }},
    {"TextShorterWithoutNul",
     [](Arrangement& a) {
       a.faults.textLengthDelta = 40;
       a.faults.eventTextUnterminated = true;
     },
     [](Outcome& o) {
       o.nodes.push_back({1, "(report stops at a NUL: 40 bytes left out)"});
     }},
    {"TextLengthCountsItsNul", [](Arrangement& a) { a.faults.textLengthDelta = 1; },
     [](Outcome&) {}},
    {"TextLengthCutsTheLastLine", [](Arrangement& a) { a.faults.textLengthDelta = -12; },
     [](Outcome&) {}},  // "  0x00402014 f": still the same address, still described
    {"TextLengthNegative", [](Arrangement& a) { a.faults.textLength = -1; }, NoReport},
    {"TextLengthZero", [](Arrangement& a) { a.faults.textLength = 0; }, NoReport},
    // Announced longer than the report: what was read is kept and said to be short.
    {"TextLengthInt32Max", [](Arrangement& a) { a.faults.textLength = INT32_MAX; },
     [](Outcome& o) {
       o.nodes.push_back(
           {1, "(report stops at a NUL: " + std::to_string(INT32_MAX - session::Report().size()) +
                   " bytes left out)"});
     }},
    {"TextLengthOverTheReadLimit", [](Arrangement& a) { a.faults.textLength = kReadLimit + 1; },
     [](Outcome& o) {
       o.nodes.push_back({1, "(report stops at a NUL: " +
                                 std::to_string(kReadLimit + 1 - session::Report().size()) +
                                 " bytes left out)"});
     }},
    {"ReportOfOnlyCrLf", [](Arrangement& a) { a.report = "\r\n"; },
     [](Outcome& o) {
       o.nodes = {{0, ""}};
     }},
    {"ReportWithAnEmbeddedNul",
     [](Arrangement& a) {
       a.report = "Access overrun\r\n" + std::string(1, '\0') + session::Report();
     },
     [](Outcome& o) {
       o.nodes = {{0, "Access overrun"},
                  {1, "(report stops at a NUL: " + std::to_string(1 + session::Report().size()) +
                          " bytes left out)"}};
     }},
    // Memory reads and writes, and the symbol.
    {"ReadFails", [](Arrangement& a) { a.faults.getBytesFails = TDbkRet::Busy; }, ReadFails},
    {"ReadShort", [](Arrangement& a) { a.faults.getBytesShortBy = 4093; },
     [](Outcome& o) { o.variable = o.sourcePath = "C:\\src;C:\\"; }},  // 3 bytes read
    // A read is what it says it moved, however much landed in the buffer.
    {"ReadSaysNothingWasDone", [](Arrangement& a) { a.faults.getBytesDone = 0; }, NothingRead},
    {"ReadSaysLessThanNothingWasDone", [](Arrangement& a) { a.faults.getBytesDone = -1; },
     NothingRead},
    {"ReadSaysMoreWasDoneThanAsked", [](Arrangement& a) { a.faults.getBytesDone = 5000; },
     [](Outcome&) {}},
    {"VariableShorterThanARead", [](Arrangement& a) { a.program = session::Program(100); },
     ReadFails},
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
    {"WriteSaysMoreWasDoneThanAsked", [](Arrangement& a) { a.faults.setBytesDone = 5000; },
     [](Outcome& o) { o.internalErrors = {kWriteFailed}; }},
    {"SymbolAbsent", [](Arrangement& a) { a.faults.symbolsAbsent = true; },
     [](Outcome& o) {
       o.variable = "C:\\lib";
       o.sourcePath = "C:\\src;";
     }},
    // The event-log line's resource.
    {"StringResourceMissing", [](Arrangement& a) { a.hideEventLogFormat = true; },
     [](Outcome& o) { o.eventLog.clear(); }},
    {"FormatWithoutAnAddress",  // each conversion takes the next argument, as its type prints
     [](Arrangement& a) { a.eventLogFormat = "Marvolt Breakpoint in %s line %d."; },
     [](Outcome& o) { o.eventLog = {"Marvolt Breakpoint in 0x line 4198420."}; }},
    {"FormatWithoutAnAddressForAnErrorWithoutAPosition",
     [](Arrangement& a) {
       a.eventLogFormat = "Marvolt Breakpoint in %s line %d.";
       a.faults.sourcePosNone = true;
     },
     [](Outcome& o) {
       NoPosition(o);
       o.eventLog.clear();
     }},
    {"FormatWithPercentN",
     [](Arrangement& a) { a.eventLogFormat = "Marvolt Breakpoint at %s%p%n: %s line %d."; },
     [](Outcome& o) {
       o.eventLog = {"Marvolt Breakpoint at 0x00401014%n: C:\\demo\\main.cpp line 20."};
     }},
    {"FormatOf2000Characters",
     [](Arrangement& a) {
       a.eventLogFormat = std::string(kFormat) + " ";
       a.eventLogFormat->resize(2000, 'x');
     },
     [](Outcome& o) {
       o.eventLog[0] += " ";
       o.eventLog[0].resize(1023, 'x');
     }},
    // The host's services.
    {"NoViewCPUItem", [](Arrangement& a) { a.ide.withCpuItem = false; }, NotMerged},
    {"ImageListFull", [](Arrangement& a) { a.host = HostFault::ImageListFull; }, NotMerged},
    {"MenuOwnerRefusesTheItem", [](Arrangement& a) { a.host = HostFault::MenuOwnerRefuses; },
     NotMerged},
    {"SetMenuAccelTextRaises", [](Arrangement& a) { a.host = HostFault::KeyboardFails; },
     NotMerged},
    // The data module cannot be made: its exception is not the package's to catch.
    {"RegisterPropertySheetClassRaises",
     [](Arrangement& a) { a.host = HostFault::PageClassRefused; },
     [](Outcome& o) {
       NotMerged(o);
       o.startRaises = "the options dialog is busy";
     }},
    {"RegisterDesktopFormClassRaises",
     [](Arrangement& a) { a.host = HostFault::WindowClassRefused; },
     [](Outcome& o) {
       NotMerged(o);
       o.startRaises = "the desktop takes no more window classes";
     }},
    {"RegisterFormVariableRaises", [](Arrangement& a) { a.host = HostFault::FormVariableRefused; },
     [](Outcome& o) {
       NotMerged(o);
       o.startRaises = "the form registry is full";
     }},
    {"AddLogStrPIDRaises", [](Arrangement& a) { a.host = HostFault::EventLogRefuses; },
     [](Outcome& o) { o.eventLog.clear(); }},
    {"InternalErrorRaises",
     [](Arrangement& a) {
       a.host = HostFault::InternalErrorRaises;
       a.faults.getBytesFails = TDbkRet::Busy;
     },
     [](Outcome& o) {
       ReadFails(o);
       o.internalErrors.clear();  // the log that raised kept nothing
       o.notifyRaises = true;
     }},
    {"FocusWindowRaises", [](Arrangement& a) { a.host = HostFault::FocusFails; },
     [](Outcome& o) { o.focusRaises = true; }},
    {"ShowErrorRaises", [](Arrangement& a) { a.editorFails = true; },
     [](Outcome& o) {
       o.navigation = {Navigation::EditorFailed, session::kMain, 20};
     }},
    {"ShowDisassemblyViewRaises",
     [](Arrangement& a) {
       a.host = HostFault::DisassemblyViewFails;
       a.faults.sourcePosNone = true;
     },
     [](Outcome& o) {
       NoPosition(o);
       o.navigation = {Navigation::DisassemblyFailed, "", 0, 0};
     }},
    {"ClipboardRefusesTheText", [](Arrangement& a) { a.host = HostFault::ClipboardRefuses; },
     [](Outcome& o) { o.copyRaises = true; }},
    {"OptionsMessagesWithoutTheirRecord", [](Arrangement& a) { a.optionsWithoutRecords = true; },
     [](Outcome&) {}},
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

// ---- the host's services, raising ----

class EHostRefused : public Exception {
 public:
  using Exception::Exception;
};

struct RefusingDebugger final : sim::DebuggerService {
  explicit RefusingDebugger(sim::DebuggerService& real) : real(real) {}
  std::int32_t SymbolAddress(std::string_view name) const override {
    return real.SymbolAddress(name);
  }
  void ShowDisassembly(std::int32_t, TCustomForm*) override {
    throw EHostRefused("the disassembly view cannot open");
  }
  sim::DebuggerService& real;
};

struct RefusingDesktop final : sim::DesktopService {
  RefusingDesktop(sim::DesktopService& real, bool classes, bool focus)
      : real(real), classes(classes), focus(focus) {}
  void RegisterFormClass(const TClassInfo* formClass, const AnsiString& name,
                         const AnsiString& desktopName) override {
    if (classes) throw EHostRefused("the desktop takes no more window classes");
    real.RegisterFormClass(formClass, name, desktopName);
  }
  void Focus(TCustomForm* form) override {
    if (focus) throw EHostRefused("the window cannot be focused");
    real.Focus(form);
  }
  sim::DesktopService& real;
  bool classes, focus;
};

struct RaisingInternalErrors final : sim::InternalErrorService {
  void Add(const sim::InternalErrorReport&) override {
    throw EHostRefused("the internal-error log cannot be written");
  }
};

struct RefusingPageClasses final : sim::PageClassService {
  explicit RefusingPageClasses(sim::PageClassService& real) : real(real) {}
  void Register(const TClassInfo*) override { throw EHostRefused("the options dialog is busy"); }
  void Unregister(const TClassInfo* pageClass) override { real.Unregister(pageClass); }
  const std::vector<const TClassInfo*>& Classes() const override { return real.Classes(); }
  sim::PageClassService& real;
};

struct FailingKeyboard final : TKeyboardService {
  void SetMenuAccelText(TMenu*) override { throw EHostRefused("the keyboard service failed"); }
};

// The IDE's services with a form registry that refuses every variable.
struct RefusingFormRegistry final : TTobraneIDE {
  explicit RefusingFormRegistry(TTobraneIDE& real) : real(real) {}
  TActionList* GetActionList() override { return real.GetActionList(); }
  TCustomImageList* GetImageList() override { return real.GetImageList(); }
  TComponent* GetMenuOwner() override { return real.GetMenuOwner(); }
  TMainMenu* GetMainMenu() override { return real.GetMainMenu(); }
  TComponent* FindMenuItem(const AnsiString& name) override { return real.FindMenuItem(name); }
  void RegisterFormVariable(const AnsiString&, void*) override {
    throw EHostRefused("the form registry is full");
  }
  void UnregisterFormVariable(void* location) override { real.UnregisterFormVariable(location); }
  TTobraneIDE& real;
};

// One host fault in place for its lifetime.
class FailingHost {
 public:
  FailingHost(HostFault fault, sim::HostEnvironment& host) : fault_(fault), host_(host) {
    sim::HostServices& services = sim::Services();
    switch (fault) {
      case HostFault::EventLogRefuses:
        host.Debugger().SetEventLogFailure("the event log cannot take the line");
        break;
      case HostFault::DisassemblyViewFails:
        debugger_ = std::make_unique<RefusingDebugger>(*services.debugger);
        debuggerSwap_.emplace(&sim::HostServices::debugger, debugger_.get());
        break;
      case HostFault::FocusFails:
      case HostFault::WindowClassRefused:
        desktop_ = std::make_unique<RefusingDesktop>(*services.desktop,
                                                     fault == HostFault::WindowClassRefused,
                                                     fault == HostFault::FocusFails);
        desktopSwap_.emplace(&sim::HostServices::desktop, desktop_.get());
        break;
      case HostFault::ClipboardRefuses:
        Clipboard()->SetFailure("another program holds the clipboard open");
        break;
      case HostFault::InternalErrorRaises:
        internalErrors_ = std::make_unique<RaisingInternalErrors>();
        internalErrorsSwap_.emplace(&sim::HostServices::internalErrors, internalErrors_.get());
        break;
      case HostFault::PageClassRefused:
        pageClasses_ = std::make_unique<RefusingPageClasses>(*services.pageClasses);
        pageClassesSwap_.emplace(&sim::HostServices::pageClasses, pageClasses_.get());
        break;
      case HostFault::KeyboardFails:
        keyboard_ = std::make_unique<FailingKeyboard>();
        previousKeyboard_ = std::exchange(MainKBD, keyboard_.get());
        break;
      case HostFault::FormVariableRefused:
        ide_ = std::make_unique<RefusingFormRegistry>(*TobraneIDE);
        previousIde_ = std::exchange(TobraneIDE, ide_.get());
        break;
      case HostFault::None:
      case HostFault::ImageListFull:
      case HostFault::MenuOwnerRefuses:
        break;
    }
  }
  // The IDE's main window exists; the package is not loaded yet.
  void MainWindowMade() {
    sim::TIdeMainForm* form = host_.Ide().MainForm();
    if (fault_ == HostFault::ImageListFull)
      form->ImageList1->SetCapacityLimit(sim::TIdeMainForm::kOwnImageCount);
    if (fault_ == HostFault::MenuOwnerRefuses)  // another package's, say
      New<TComponent>(form)->SetName("ViewMarvoltLogItem");
  }
  ~FailingHost() {
    host_.Debugger().SetEventLogFailure(std::nullopt);
    Clipboard()->SetFailure(std::nullopt);
    if (keyboard_) MainKBD = previousKeyboard_;
    if (ide_) TobraneIDE = previousIde_;
    if (sim::TIdeMainForm* form = host_.Ide().MainForm())
      form->ImageList1->SetCapacityLimit(std::nullopt);
  }
  FailingHost(const FailingHost&) = delete;
  FailingHost& operator=(const FailingHost&) = delete;

 private:
  HostFault fault_;
  sim::HostEnvironment& host_;
  std::unique_ptr<RefusingDebugger> debugger_;
  std::unique_ptr<RefusingDesktop> desktop_;
  std::unique_ptr<RaisingInternalErrors> internalErrors_;
  std::unique_ptr<RefusingPageClasses> pageClasses_;
  std::optional<sim::ServiceSwap<sim::DebuggerService>> debuggerSwap_;
  std::optional<sim::ServiceSwap<sim::DesktopService>> desktopSwap_;
  std::optional<sim::ServiceSwap<sim::InternalErrorService>> internalErrorsSwap_;
  std::optional<sim::ServiceSwap<sim::PageClassService>> pageClassesSwap_;
  std::unique_ptr<FailingKeyboard> keyboard_;
  TKeyboardService* previousKeyboard_ = nullptr;
  std::unique_ptr<RefusingFormRegistry> ide_;
  TTobraneIDE* previousIde_ = nullptr;
};

// ---- the session ----

// Each case runs on the least host and on the kind one.
class FaultTable : public session::Session,
                   public ::testing::WithParamInterface<std::tuple<FaultCase, bool>> {
 protected:
  // The IDE's start, with the host's fault in place once the main window exists.  What
  // reaches the sending of MainFormCreated lands in raised, as the IDE would show it.
  bool Start(const sim::MainFormOptions& options, FailingHost& failing, std::string& raised) {
    host->Ide().CreateMainForm(options);
    failing.MainWindowMade();
    package = &sim::LoadPackage(MV_PACKAGE_PATH);
    try {
      host->Ide().AnnounceMainForm();
    } catch (const std::exception& e) {
      raised = e.what();
    }
    return MVInstalled;
  }
  bool LogShown() const { return LogWindow() && LogWindow()->Visible(); }
  bool MenuShowsTheLog() const {
    for (const sim::MenuLine& line : host->Ide().MainMenuLines())
      if (line.caption == "Marvolt Log") return true;
    return false;
  }
  // Raises the error; at a stop the log must be up, then the process runs on.  An error
  // that does not stop leaves nothing waiting for a stop: a pause of the user's shows no
  // window that was not shown.
  void Error(sim::SimProcess& p, const std::string& report, bool stops) {
    const bool shownBefore = LogShown();
    EXPECT_EQ(debugger().RaiseError(p, session::kErrorAddress, report).stopped, stops);
    if (p.State() == sim::ProcessState::Stopped) {
      EXPECT_TRUE(LogShown()) << "shown at the stop";
      debugger().Continue(p);
      return;
    }
    debugger().Stop(p);
    EXPECT_EQ(LogShown(), shownBefore) << "a pause shows the log only when an error asked";
    debugger().Continue(p);
  }
  // Chooses the item for the selected line and tells where it led.
  Navigation Navigate(const char* item) {
    const int shown = host->Editor().ShowErrorCount();
    const int disassembled = debugger().DisassemblyViewCount();
    Navigation::Kind failed = Navigation::Nothing;
    // What the IDE's message loop would show; the IDE goes on.
    try {
      ClickLogItem(item);
    } catch (const sim::EEditorError&) {
      failed = Navigation::EditorFailed;
    } catch (const EHostRefused&) {
      failed = Navigation::DisassemblyFailed;
    }
    if (host->Editor().ShowErrorCount() > shown) {
      const sim::ShowErrorRequest r = *host->Editor().LastShowError();
      return {failed == Navigation::EditorFailed ? failed : Navigation::Source, r.file, r.line};
    }
    if (debugger().DisassemblyViewCount() > disassembled)
      return {Navigation::Disassembly, "", 0, debugger().LastDisassemblyView()->address};
    return {failed, "", 0, 0};
  }
  // The options page with every message sent without its record: it stays as it was,
  // and what the user then does reaches the project.
  void OptionsWithoutRecords() {
    for (sim::OptionsEditMode mode :
         {sim::OptionsEditMode::Normal, sim::OptionsEditMode::Override}) {
      sim::Project project;
      sim::ProjectOptionsDialog dialog(project);
      dialog.Open(mode);
      TPropertySheet* page = dialog.FindPage("TMVOptionsPage");
      ASSERT_NE(page, nullptr);
      const std::vector<sim::ControlView> before = dialog.Show(*page);
      for (std::int32_t code :
           {sim::kLoadOptionsMessage, sim::kStoreOptionsMessage, sim::kBeginOverrideMessage,
            sim::kEndOverrideMessage, sim::kResetToInheritedMessage})
        dialog.Broadcast(code, nullptr);
      EXPECT_EQ(dialog.Show(*page), before) << "a message without its record changes nothing";
      const bool normal = mode == sim::OptionsEditMode::Normal;
      EXPECT_TRUE(dialog.Click(*page, normal ? "cbEnableMarvolt" : "cbThis"));
      dialog.Ok();
      EXPECT_TRUE(project.Options.ValidateThis);
      EXPECT_EQ(project.Options.MVEnabled, normal);
      EXPECT_EQ(project.Overridden[kValidateThisOption], !normal);
    }
  }
};

// The whole report under the top-level line index, each detail line indented by its
// level, as the copy command puts it on the clipboard.
std::string CopyOf(const std::vector<NodeView>& nodes, int index) {
  std::string copied;
  int top = -1;
  for (const NodeView& n : nodes) {
    if (n.depth == 0) ++top;
    if (top != index) continue;
    copied += (n.depth == 0 ? "" : "\r\n") +
              std::string(static_cast<std::size_t>(2 * n.depth), ' ') + n.text;
  }
  return copied;
}

TEST_P(FaultTable, ThePackageFallsBackAndTheIdeGoesOn) {
  std::optional<sim::KindHost> kind;
  if (std::get<1>(GetParam())) kind.emplace();
  const FaultCase& fault = std::get<0>(GetParam());
  Arrangement a;
  fault.arrange(a);
  Outcome expected;
  fault.expect(expected);
  if (a.beside) {
    const std::vector<NodeView> report = session::ReportNodes();
    expected.nodes.insert(expected.nodes.end(), report.begin(), report.end());
    expected.eventLog.push_back(Outcome::kLine);
  }
  if (a.hideEventLogFormat) HiddenStringResources().insert(kEventLogFormat);
  if (a.eventLogFormat) ReplacedStringResources()[kEventLogFormat] = *a.eventLogFormat;
  if (a.editorFails) host->Editor().SetShowErrorFailure("the editor is busy");
  auto failing = std::make_unique<FailingHost>(a.host, *host);

  std::string startRaised;
  EXPECT_EQ(Start(a.ide, *failing, startRaised), expected.merged);
  EXPECT_EQ(startRaised, expected.startRaises);
  EXPECT_EQ(MenuShowsTheLog(), expected.merged) << "no half-merged command";
  sim::SimProcess& p = debugger().StartProgram(a.program, a.faults);
  sim::SimProcess* beside = a.beside ? &debugger().StartProgram(session::Program()) : nullptr;
  EXPECT_EQ(p.State() == sim::ProcessState::Stopped, expected.stoppedAtStart);
  if (p.State() == sim::ProcessState::Stopped) {
    EXPECT_TRUE(LogShown()) << "shown at the stop";
    debugger().Continue(p);
  }
  EXPECT_EQ(p.BreakpointCount(), expected.kernelBreakpoints);

  for (sim::SimProcess* process : {&p, beside}) {
    if (process) process->SourcePath = "C:\\src;";
  }
  bool raised = false;
  try {
    debugger().Notify(p);
  } catch (const EHostRefused&) {
    raised = true;
  }
  EXPECT_EQ(raised, expected.notifyRaises);
  EXPECT_EQ(p.ReadString(session::kVariable, 4096), expected.variable);
  EXPECT_EQ(p.SourcePath.str(), expected.sourcePath);
  EXPECT_EQ(InternalErrors(), expected.internalErrors);
  if (beside) {
    debugger().Notify(*beside);
    EXPECT_EQ(beside->ReadString(session::kVariable, 4096), "C:\\src;C:\\lib");
  }

  if (a.errorFaults.empty()) {
    Error(p, a.report, expected.stopped);
  } else {
    for (const sim::InjectedFaults& faults : a.errorFaults) {
      p.Faults() = faults;
      Error(p, a.report, expected.stopped);
    }
  }
  if (beside) Error(*beside, session::Report(), true);
  EXPECT_EQ(Nodes(), expected.nodes);
  EXPECT_EQ(EventLog(), expected.eventLog);

  if (expected.merged) {
    // View | Marvolt Log.
    raised = false;
    try {
      EXPECT_TRUE(host->Ide().ClickMenuItem("ViewMarvoltLogItem"));
    } catch (const EHostRefused&) {
      raised = true;
    }
    EXPECT_EQ(raised, expected.focusRaises);
    if (!raised) {
      EXPECT_TRUE(LogShown());
    }
  }
  if (!expected.nodes.empty()) {
    SelectRoot(expected.selected);
    EXPECT_EQ(Navigate("EditSourceItem"), expected.navigation);
    EXPECT_EQ(Navigate("ViewSourceItem"), expected.navigation);
    // Edit | Copy with the log focused: the whole report, or what the IDE shows when
    // the clipboard cannot take it.
    Clipboard()->Clear();
    raised = false;
    try {
      sim::Desktop::ExecuteEditCommand(*dynamic_cast<TDesktopForm*>(LogWindow()), 3);
    } catch (const EClipboardException&) {
      raised = true;
    }
    EXPECT_EQ(raised, expected.copyRaises);
    EXPECT_EQ(Clipboard()->GetAsText().str(),
              expected.copyRaises ? "" : CopyOf(expected.nodes, expected.selected));
    if (expected.callNavigation) {
      TTreeNode* detail = Tree()->GetSelected()->getFirstChild();
      ASSERT_TRUE(detail && detail->getFirstChild());
      Tree()->SetSelected(detail->getFirstChild());
      EXPECT_EQ(Navigate("ViewSourceItem"), *expected.callNavigation);
    }
    EXPECT_EQ(Nodes(), expected.nodes) << "navigating and copying change nothing";
  }
  if (a.optionsWithoutRecords) OptionsWithoutRecords();

  // The IDE goes on: with the fault cleared, the processes end and the same program
  // runs again, and is heard.
  EXPECT_EQ(p.HitsAnsweredOtherThanOk(), 0) << "Hit always answers S_OK";
  failing.reset();
  host->Editor().SetShowErrorFailure(std::nullopt);
  HiddenStringResources().clear();
  ReplacedStringResources().clear();
  if (beside) debugger().EndProcess(*beside);
  debugger().EndProcess(p);
  EXPECT_EQ(EventLog(), expected.eventLog) << "nothing more at the process's end";
  sim::SimProcess& again = debugger().StartProgram(session::Program());
  EXPECT_EQ(debugger().RaiseError(again, session::kErrorAddress, session::Report()).stopped,
            expected.merged);
  ShutDownAndCheck(expected.breakpointsLeft);
}

INSTANTIATE_TEST_SUITE_P(EveryCall, FaultTable,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<FaultCase, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_KindHost" : "_LeastHost");
                         });

}  // namespace
