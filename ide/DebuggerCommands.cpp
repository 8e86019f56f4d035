// The debugger as the IDE's user and the debugged program drive it: starting programs,
// notifications, checker errors with their reports, stopping, continuing and ending
// processes, odd answers of the kernel, and the debugger's settings.
#include "host/sim/SimDebugger.h"
#include "ide/CommandTable.h"
#include "ide/LiveCommands.h"
#include "ide/Session.h"
#include "ide/Views.h"
#include "vcl/SysUtils.h"

namespace ide {

namespace {
constexpr const char* kGroup = "The debugger";
constexpr const char* kSettings = "Settings";

// One oddity a script can switch on. apply changes the given InjectedFaults in place; its value is
// 0 and goes unused unless takesNumber is set.
struct Fault {
  const char* name;
  const char* summary;
  void (*apply)(sim::InjectedFaults&, int value);
  bool takesNumber = false;
};

// Each entry but the last sets one field and leaves the others alone, so faults add up in the
// order given. "none" resets the whole structure, so "read-fails none no-source" ends with
// no-source alone.
const std::vector<Fault>& Faults() {
  static const std::vector<Fault> faults = {
      {"read-fails", "reading the program's memory fails",
       [](sim::InjectedFaults& f, int) { f.getBytesFails = TDbkRet::AccessDenied; }},
      {"write-fails", "writing the program's memory fails",
       [](sim::InjectedFaults& f, int) { f.setBytesFails = TDbkRet::AccessDenied; }},
      {"write-short", "writes move N bytes fewer than asked",
       [](sim::InjectedFaults& f, int n) { f.setBytesShortBy = n; }, true},
      {"no-symbols", "the program's symbols are not found",
       [](sim::InjectedFaults& f, int) { f.symbolsAbsent = true; }},
      {"no-source", "no address has a source position",
       [](sim::InjectedFaults& f, int) { f.sourcePosNone = true; }},
      {"no-descriptions", "the kernel describes no address",
       [](sim::InjectedFaults& f, int) { f.addressTextFails = true; }},
      {"no-link-unit", "the kernel's link units are not found",
       [](sim::InjectedFaults& f, int) { f.linkUnitMissing = true; }},
      {"no-breakpoint", "the kernel makes no error-event breakpoint (at start)",
       [](sim::InjectedFaults& f, int) {
         f.newBreakpoint = sim::InjectedFaults::NewBreakpoint::Fails;
       }},
      {"none", "every fault off", [](sim::InjectedFaults& f, int) { f = {}; }},
  };
  return faults;
}

std::string FaultNames() {
  std::string names;
  for (const Fault& f : Faults())
    names += (names.empty() ? "" : ", ") + std::string(f.name) + (f.takesNumber ? " N" : "");
  return names;
}

// Takes one fault, and its number if it has one, from the arguments. Fault names are compared
// exactly, letter case included, unlike keywords and choices.
void TakeFault(Arguments& args, sim::InjectedFaults& faults) {
  const std::string name = args.Word("FAULT");
  for (const Fault& fault : Faults()) {
    if (name != fault.name) continue;
    // The range keeps the value well within an int, so the cast loses nothing.
    const int value = fault.takesNumber ? static_cast<int>(args.Number("N", 0, 4096)) : 0;
    fault.apply(faults, value);
    return;
  }
  args.Fail("unknown fault '" + Excerpt(name) + "'; the faults are " + FaultNames());
}

// Gives the session's name for the process, which "as NAME" can make different from the program's
// name.
std::string Name(Session& session, const sim::DebuggedProcess& process) {
  return session.NameOf(process.Id());
}

// All arguments are read and checked before anything is started, so a mistyped command leaves no
// process behind. The faults go into StartProgram because one of them, no-breakpoint, matters only
// while the process starts.
void Start(Session& session, Arguments& args) {
  const std::string programName = args.Word("PROGRAM");
  std::string name = programName;
  if (args.Keyword("as")) name = args.Word("NAME");
  sim::InjectedFaults faults;
  // The loop body runs before the test, so a bare "with" is reported as a missing FAULT. It then
  // takes every remaining word as a fault, so "as NAME" has to come before "with".
  if (args.Keyword("with")) do
      TakeFault(args, faults);
    while (!args.Empty());
  args.Done();
  const ProgramDescription& program = session.Program(programName);
  // The name is checked before the start; NameProcess can bind it only afterwards, when there is a
  // process to bind.
  session.CheckNewName(name);
  sim::DebuggedProcess& process = session.StartProgram(program, faults);
  session.NameProcess(name, programName, process);
  session.Out() << name << ": process " << process.Id() << " of " << programName
                << " started; the kernel keeps "
                << Plural(process.BreakpointCount(), "error-event breakpoint",
                          "error-event breakpoints")
                << " for it\n";
}

void Notify(Session& session, Arguments& args) {
  sim::DebuggedProcess& process = session.Process(args.Word("PROCESS"));
  args.Done();
  // A true result means the live side has dealt with the command, and the simulated debugger must
  // not act on it too. Pause, Continue and End begin their work with the same kind of test.
  if (NotifyIfLive(session, process)) return;
  session.Host().Debugger().Notify(process);
  session.Out() << Name(session, process) << ": notified";
  // Address 0 stands for a missing symbol, and the message then leaves the variable out.
  if (const std::int32_t variable = process.Answers().SymbolAddress("__MV_DBG_SRCPATH"))
    session.Out() << "; its __MV_DBG_SRCPATH holds " << Quote(process.ReadString(variable, 4096));
  session.Out() << "\n";
}

// Needs a simulated process, because it consults the program's line table. The address must lie in
// a described range and the process must not be stopped; both are checked before the error is
// raised, so a refused command changes nothing in the debugger.
void Error(Session& session, Arguments& args) {
  sim::SimProcess& process = session.SimulatedProcess(args.Word("PROCESS"));
  const std::int32_t address = args.Address("ADDRESS");
  std::vector<std::string> lines = args.Text("the report's text");
  const std::string name = Name(session, process);
  if (!process.Program().FindLine(address))
    throw SessionError("address " + sim::HexAddress(address) +
                       " was never described: no \"code\" line "
                       "of the program covers it");
  if (process.State() == sim::ProcessState::Stopped)
    throw SessionError(Excerpt(name) + " is stopped and runs no code: continue it first");
  std::string report;
  // Every line gets its own line end, the last one included: "a" and "b" become "a\r\nb\r\n".
  // Without a here-document, each remaining word of the command is a line.
  for (const std::string& line : lines)
    report += line + "\r\n";
  const sim::ErrorOutcome outcome = session.Host().Debugger().RaiseError(process, address, report);
  session.Out() << name << ": checker error at " << sim::HexAddress(address) << ", "
                << Plural(static_cast<long long>(lines.size()), "report line", "report lines")
                << "; ";
  // The process can run on in two ways: no breakpoint client was called at all, or clients were
  // called and the debugger still did not stop. The messages keep the two apart.
  if (outcome.clientsCalled == 0)
    session.Out() << "no error-event breakpoint catches it; " << name << " runs on\n";
  else
    session.Out() << (outcome.stopped ? "the debugger stops " + name : name + " runs on") << "\n";
}

void Pause(Session& session, Arguments& args) {
  sim::DebuggedProcess& process = session.Process(args.Word("PROCESS"));
  args.Done();
  if (PauseIfLive(session, process)) return;
  if (process.State() == sim::ProcessState::Stopped)
    throw SessionError(Excerpt(Name(session, process)) + " is stopped already");
  session.Host().Debugger().Stop(process);
  session.Out() << Name(session, process) << ": stopped by the user\n";
}

// With a name, that process must be stopped. Without one, the choice has to be unambiguous: with
// two processes of which one is stopped, that one continues; with none or several stopped, the
// command fails. The second branch needs no Done, since OptionalWord found no word left.
void Continue(Session& session, Arguments& args) {
  sim::DebuggedProcess* process = nullptr;
  if (std::optional<std::string> name = args.OptionalWord()) {
    process = &session.Process(*name);
    args.Done();
    if (process->State() != sim::ProcessState::Stopped)
      throw SessionError(Excerpt(*name) + " is not stopped, so there is nothing to continue");
  } else {
    std::vector<sim::DebuggedProcess*> stopped;
    for (const auto& [n, p] : session.LiveProcesses())
      if (p->State() == sim::ProcessState::Stopped) stopped.push_back(p);
    if (stopped.empty()) throw SessionError("nothing is stopped, so there is nothing to continue");
    if (stopped.size() > 1)
      throw SessionError("more than one process is stopped: name the one to continue");
    process = stopped.front();
  }
  if (ContinueIfLive(session, *process)) return;
  session.Host().Debugger().Continue(*process);
  session.Out() << Name(session, *process) << ": runs on\n";
}

void End(Session& session, Arguments& args) {
  sim::DebuggedProcess& process = session.Process(args.Word("PROCESS"));
  args.Done();
  if (EndIfLive(session, process)) return;
  // The name and id are copied while the process still exists; after EndProcess the reference must
  // not be used.
  const std::string name = Name(session, process);
  const int id = process.Id();
  session.Host().Debugger().EndProcess(process);
  session.ReleaseName(name);
  // KernelBreakpointsLeft is asked after the process has ended, so its answer describes what
  // remains without it.
  session.Out() << name << ": process " << id << " ended; " << KernelBreakpointsLeft() << "\n";
}

// Writes into the process's own faults, so a new fault joins those set earlier or at the start,
// until "none" clears them.
void SetFault(Session& session, Arguments& args) {
  sim::DebuggedProcess& process = session.Process(args.Word("PROCESS"));
  TakeFault(args, process.Faults());
  args.Done();
}

// Choice returns the setting as spelled in this list, so the comparisons below hold however the
// script wrote it. SourcePath is handled by the final else: a setting added to the list needs a
// branch of its own, or its value would be taken as the source path.
void Set(Session& session, Arguments& args) {
  const std::string setting = args.Choice(
      "SETTING", {"LogBreakpointMessages", "HexDisplayPrefix", "SourcePath", "LiveTimeout"});
  if (setting == "LogBreakpointMessages") {
    session.Host().Debugger().SetLogBreakpointMessages(args.Switch("VALUE"));
  } else if (setting == "LiveTimeout") {
    // The limits run from one millisecond to 86400000, which is 24 hours.
    session.SetLiveTimeout(std::chrono::milliseconds(args.Number("MS", 1, 86400000)));
  } else if (setting == "HexDisplayPrefix") {
    HexDisplayPrefix = args.Word("VALUE");
  } else {
    session.Host().Debugger().SetSourcePath(args.Word("VALUE"));
  }
  args.Done();
}
}  // namespace

// Registers the commands with their handlers. The usage text is shown to the user and does not
// drive the parsing, so a change to a handler's arguments has to be made here as well.
void AddDebuggerCommands(CommandTable& table) {
  table.Add({kGroup, "start", "PROGRAM [as NAME] [with FAULT...]",
             "the debugger starts PROGRAM as the process NAME", Start});
  table.Add({kGroup, "notify", "PROCESS", "the debugger sends the process's notification", Notify});
  table.Add({kGroup, "error", "PROCESS ADDRESS <<END",
             "the checker reports an error; the report follows", Error});
  table.Add({kGroup, "pause", "PROCESS", "the user stops the running process", Pause});
  table.Add({kGroup, "continue", "[PROCESS]",
             "a stopped process runs on (name it if several are); a real program runs to its "
             "next stop or its end",
             Continue});
  table.Add({kGroup, "end", "PROCESS", "the process ends (a real program is killed)", End});
  // The two flags repeat the defaults of needsIde and quiet; they are spelled out to reach
  // details, the field after them. That text comes from the fault table, so a new fault appears in
  // the help by itself.
  table.Add({kGroup, "fault", "PROCESS FAULT [N]", "the kernel answers oddly for the process",
             SetFault, true, false, "FAULT: " + FaultNames()});
  // The four "set" entries share one name and one handler, each describing one form. A new setting
  // needs an entry here as well as its place in Set. The false lets settings be changed without
  // starting the IDE.
  table.Add({kSettings, "set", "LogBreakpointMessages on|off",
             "breakpoint messages go to the event log (on at first)", Set, false});
  table.Add({kSettings, "set", "HexDisplayPrefix TEXT",
             "the prefix of hexadecimal numbers (0x at first)", Set, false});
  table.Add({kSettings, "set", "SourcePath TEXT",
             "the IDE's source path, for processes started later", Set, false});
  table.Add({kSettings, "set", "LiveTimeout MS",
             "how long a real program may run before the debugger stops it (10000 at first)", Set,
             false});
}

}  // namespace ide
