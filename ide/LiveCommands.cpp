// Real programs under the IDE's debugger: "run" starts one built with the address
// checker and runs it to its first stop; the debugger's other commands come here for a
// live process, and what the debugger did on the way is said one line at a time.
#include "ide/LiveCommands.h"

#include <signal.h>
#include <string.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/live/LiveDebugger.h"
#include "ide/CommandTable.h"
#include "ide/Session.h"
#include "ide/Signals.h"
#include "ide/Views.h"
#include "tracer/AddressWindows.h"
#include "tracer/ProcessEvent.h"
#include "tracer/TraceProbe.h"

namespace ide {

namespace {

// Declared early because RunProgram ends by continuing the new process, while the definition sits
// further down beside StepLive, which it needs.
void ContinueLive(Session& session, hostlive::LiveProcess& process);

// An address of the program's own, which may be wider than the debugger's.
std::string Hex64(std::uint64_t address) {
  // The longest result is "0x", 16 hex digits and the terminating zero, 19 bytes in all, so 24
  // cannot cut an address short.
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(address));
  return text;
}

// "a, b and c".
std::string Enumeration(const std::vector<std::string>& items) {
  std::string text;
  // The separator goes before each item: nothing before the first, " and " before the last, ", "
  // before the others. One item therefore stands alone, and two give "a and b" without a comma.
  for (std::size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return text;
}

// What the debugger made of the user's own checker options, in one line; empty when
// the user set none that it meets.
std::string AsanSettingsLine(const std::vector<tracer::AsanSetting>& settings) {
  std::vector<std::string> overridden;
  std::vector<std::string> kept;
  // An overridden setting reads "name=yours with debuggers (why)", a kept one just "name=yours
  // (why)". They go to separate lists so that each kind becomes one enumeration.
  for (const tracer::AsanSetting& s : settings)
    (s.overridden ? overridden : kept)
        .push_back(s.name + "=" + s.yours +
                   (s.overridden ? " with " + s.debuggers : std::string()) + " (" + s.why + ")");
  std::string line;
  if (!overridden.empty()) line = "the debugger overrides your " + Enumeration(overridden);
  // The second half changes its opening words when the first is there, so the line reads as one
  // sentence with either list or both. With neither it stays empty, and RunProgram prints nothing.
  if (!kept.empty())
    line += (line.empty() ? "the debugger keeps your " : "; it keeps your ") + Enumeration(kept);
  return line;
}

// "its __MV_DBG_SRCPATH at 0x... holds "..."", or that it has none.
std::string SourcePathVariable(sim::DebuggedProcess& process) {
  // A zero address counts as "no such symbol", so memory is read only when the lookup gave
  // something. The read is limited to 4096.
  const std::int32_t variable = process.Answers().SymbolAddress("__MV_DBG_SRCPATH");
  if (!variable) return "it has no __MV_DBG_SRCPATH";
  return "its __MV_DBG_SRCPATH at " + sim::HexAddress(variable) + " holds " +
         Quote(process.ReadString(variable, 4096));
}

// A program's path as written: relative ones are looked up beside the IDE program first,
// where the project's programs land, then in the current folder.
std::string ResolveProgram(const Session& session, const std::string& written) {
  const std::filesystem::path path(written);
  std::error_code error;
  // An absolute path, or a session without a program folder, skips this step. The error-code form
  // of exists makes a folder that cannot be examined count as "not there" instead of throwing, and
  // the lookup falls through to the current folder.
  if (path.is_relative() && !session.ProgramFolder().empty()) {
    const std::filesystem::path beside = std::filesystem::path(session.ProgramFolder()) / path;
    if (std::filesystem::exists(beside, error)) return beside.lexically_normal().string();
  }
  // The result is not checked for existence here, so a missing program is left for the start to
  // report. If no absolute path can be formed, the path is handed on as it was written.
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? written : absolute.lexically_normal().string();
}

// Runs a call into the live back end and turns its LiveDebugError into the SessionError that the
// commands throw; other exceptions pass through unchanged. The return type is decltype(auto) so
// that a step returning a reference yields that same object and not a copy.
template <class Step>
decltype(auto) Guarded(Step step) {
  try {
    return step();
  } catch (const hostlive::LiveDebugError& e) {
    throw SessionError(e.what());
  }
}

}  // namespace

void RunProgram(Session& session, Arguments& args) {
  const std::string written = args.Word("PATH");
  if (written.empty()) args.Fail("the program's path is empty: name the program to run");
  struct Given {
    std::string text;
    bool quoted;
  };
  // All remaining words are collected first, because whether "as NAME" ends the command is known
  // only once the last word is seen. Whether a word was quoted is kept with it for that test.
  std::vector<Given> rest;
  while (const ide::Word* word = args.Peek()) {
    rest.push_back({word->text, word->quoted});
    args.Word("ARGS");
  }
  std::string name = std::filesystem::path(written).filename().string();
  // Only an unquoted "as" in the next-to-last place names the process. "run demo 3 as d1" leaves
  // 3, as, d1: the name becomes d1 and the program gets just 3. With "as" in quotes, all three go
  // to the program and the process is called demo.
  const bool named =
      rest.size() >= 2 && !rest[rest.size() - 2].quoted && rest[rest.size() - 2].text == "as";
  if (named) {
    name = rest.back().text;
    rest.resize(rest.size() - 2);
  } else if (name.empty()) {
    args.Fail("the program's path " + written + " ends in a folder, not a program");
  }
  // Checked before the output file is made and the program started, so that a name that is refused
  // leaves no running process behind without a name.
  session.CheckNewName(name);
  hostlive::LiveStart start;
  start.program = ResolveProgram(session, written);
  for (const Given& given : rest)
    start.arguments.push_back(given.text);
  start.outputFile = session.NewOutputFile(name);
  // The lambda spells out its reference return type; without it the type would be deduced as a
  // plain LiveProcess, and the later steps would work on a copy instead of the debugger's own
  // object.
  hostlive::LiveProcess& process =
      Guarded([&]() -> hostlive::LiveProcess& { return session.Live().Start(start); });
  const std::string program = std::filesystem::path(start.program).filename().string();
  // The name must be registered before the process runs: StepLive and ShowLiveNote both find it
  // through NameOf, and notes can arrive during the first run.
  session.NameProcess(name, program, process);
  session.Out() << name << ": process " << process.Id() << " of " << program << " started, pid "
                << process.Pid() << ", " << process.Width() << "-bit, "
                << (process.Preloaded().empty() ? "the run-time linked in"
                                                : "the run-time preloaded")
                << "; the kernel keeps "
                << Plural(process.BreakpointCount(), "error-event breakpoint",
                          "error-event breakpoints")
                << " for it\n";
  if (const std::string line = AsanSettingsLine(process.AsanSettings()); !line.empty())
    session.Out() << name << ": ASAN_OPTIONS: " << line << "\n";
  ContinueLive(session, process);
}

void ShowOutput(Session& session, Arguments& args) {
  const std::string name = args.Word("PROCESS");
  std::optional<std::int64_t> last;
  if (args.Keyword("last")) last = args.Number("N", 1, 1000000);
  args.Done();
  // The file is looked up by name in the session, not through a process, so this command needs no
  // LiveProcess to be there.
  const std::string file = session.OutputFileOf(name);
  if (file.empty())
    throw SessionError("no real program named '" + Excerpt(name) + "' has run in this session");
  std::ifstream in(file, std::ios::binary);
  if (!in)
    throw SessionError("the output of " + Excerpt(name) + " cannot be read: " + strerror(errno));
  std::deque<std::string> lines;
  std::size_t total = 0;
  for (std::string line; std::getline(in, line); ++total) {
    lines.push_back(std::move(line));
    if (last && lines.size() > static_cast<std::size_t>(*last)) lines.pop_front();
  }
  session.Out() << "output of " << name << ": "
                << Plural(static_cast<long long>(total), "line", "lines");
  // Mentioned only when lines were really left out: "last 10" of a three-line output shows all
  // three without this remark.
  if (last && lines.size() < total) session.Out() << ", the last " << lines.size() << " shown";
  session.Out() << "\n";
  for (const std::string& line : lines)
    session.Out() << "  | " << line << "\n";
}

// Called by the observer that Session::Live installs, while a step is still under way, so these
// lines come out before the one ShowLiveStop writes for the stop itself.
void ShowLiveNote(Session& session, const hostlive::LiveNote& note) {
  const std::string name = session.NameOf(note.processId);
  std::ostream& out = session.Out();
  switch (note.kind) {
    // The variable is described only if the back end still finds the process by its number;
    // otherwise the line ends after "notified".
    case hostlive::LiveNote::Notified: {
      out << name << ": the run-time announced itself; notified";
      if (hostlive::LiveProcess* process = session.Live().Find(note.processId))
        out << "; " << SourcePathVariable(*process);
      out << "\n";
      break;
    }
    case hostlive::LiveNote::ErrorRanOn:
    case hostlive::LiveNote::ErrorStopped:
      out << name << ": checker error at " << sim::HexAddress(note.address) << " in thread "
          << note.thread << ": " << note.detail << "; ";
      // With no breakpoint client called, the line says that the program runs on, whichever of the
      // two kinds the note has. Only otherwise does the kind decide between stopping and running
      // on.
      if (note.clientsCalled == 0)
        out << "no error-event breakpoint catches it; " << name << " runs on\n";
      else
        out << (note.kind == hostlive::LiveNote::ErrorStopped ? "the debugger stops " + name
                                                              : name + " runs on")
            << "\n";
      break;
    case hostlive::LiveNote::SignalPassedOn:
      out << name << ": " << tracer::SignalName(note.signal) << " in thread " << note.thread
          << "; passed on to the program, which runs on\n";
      break;
    case hostlive::LiveNote::ForeignTrap:
      out << name << ": a trap that is not the run-time's in thread " << note.thread << " ("
          << note.detail << "); the program runs on past it\n";
      break;
  }
}

// Takes the name and number as plain values, so it can report an exit or a kill without needing
// the process object.
void ShowLiveStop(Session& session, const std::string& name, int processId,
                  const hostlive::LiveStop& stop) {
  std::ostream& out = session.Out();
  switch (stop.kind) {
    case hostlive::StopKind::Error:
      break;  // the error's own line said so
    case hostlive::StopKind::Paused:
      out << name << ": paused by the user; every thread of it is stopped\n";
      break;
    case hostlive::StopKind::Signal:
      out << name << ": " << tracer::SignalName(stop.signal) << " in thread " << stop.thread;
      // The fault address is the program's own and may need 64 bits, hence Hex64. The code address
      // after it is in the debugger's 32-bit view, where 0 stands for a place outside the modules.
      if (stop.faultAddress) out << ": the access to " << Hex64(*stop.faultAddress) << " faulted";
      out << ", at ";
      if (stop.address != 0)
        out << sim::HexAddress(stop.address)
            << (stop.description.empty() ? "" : " (" + stop.description + ")");
      else
        out << "an address outside the modules";
      if (!stop.file.empty()) out << ", " << stop.file << ":" << stop.line;
      out << "; as it would end " << name << ", the debugger stops " << name
          << " before it reaches it (continue passes it on)\n";
      break;
    case hostlive::StopKind::Interrupted:
      // The same kind of stop covers Ctrl-C and the IDE being told to end; a pending shutdown
      // signal tells them apart, and only the Ctrl-C line offers to continue.
      if (signals::ShutdownSignal())
        out << name << ": the debugger stops " << name
            << ", every thread of it, for the IDE's end\n";
      else
        out << name << ": interrupted (Ctrl-C); the debugger stops " << name
            << ", every thread of it; continue goes on\n";
      break;
    case hostlive::StopKind::Deadline:
      out << name << ": still running after " << session.LiveTimeout().count()
          << " ms; the debugger stops it\n";
      break;
    case hostlive::StopKind::Exited:
      out << name << ": process " << processId << " exited with status " << stop.exitStatus << "; "
          << KernelBreakpointsLeft() << "\n";
      break;
    case hostlive::StopKind::Killed:
      out << name << ": process " << processId << " ended by " << tracer::SignalName(stop.signal)
          << "; " << KernelBreakpointsLeft() << "\n";
      break;
  }
}

namespace {

// Runs one of the debugger's live steps on the process and tells where it left it; a
// process that ended gives up its name.
template <class Step>
void StepLive(Session& session, hostlive::LiveProcess& process, Step step) {
  // Name and number are copied before the step, so that nothing after it has to touch the process,
  // which the step may have ended.
  const std::string name = session.NameOf(process.Id());
  const int id = process.Id();
  // If the step fails, the SessionError leaves from here: no stop line is written and the name
  // stays taken.
  const hostlive::LiveStop stop = Guarded([&] { return step(session.Live(), process); });
  ShowLiveStop(session, name, id, stop);
  // Released last, after the stop line has used it. From then on the name no longer belongs to the
  // ended process.
  if (stop.Ended()) session.ReleaseName(name);
}

void ContinueLive(Session& session, hostlive::LiveProcess& process) {
  StepLive(session, process, [](hostlive::LiveDebugger& live, auto& p) { return live.Run(p); });
}

void PauseLive(Session& session, hostlive::LiveProcess& process) {
  StepLive(session, process, [](hostlive::LiveDebugger& live, auto& p) { return live.Pause(p); });
}

// A kill always ends the process.
void EndLive(Session& session, hostlive::LiveProcess& process) {
  StepLive(session, process, [](hostlive::LiveDebugger& live, auto& p) { return live.Kill(p); });
}

// Does not go through StepLive, since a notification yields no stop to report and no name to
// release. The line is written only after Notify has returned without an error.
void NotifyLive(Session& session, hostlive::LiveProcess& process) {
  const std::string name = session.NameOf(process.Id());
  Guarded([&] {
    session.Live().Notify(process);
    return 0;
  });
  session.Out() << name << ": notified; " << SourcePathVariable(process) << "\n";
}

std::string DrawLiveProcess(hostlive::LiveProcess& process) {
  std::string text = "  pid " + std::to_string(process.Pid()) + ", " +
                     std::to_string(process.Width()) + "-bit, program " + process.ProgramPath() +
                     "\n";
  text += process.Preloaded().empty()
              ? "  the run-time is linked into the program\n"
              : "  the run-time is preloaded: " + process.Preloaded() + "\n";
  text += process.AnnouncedSourcePath() ? "  the run-time announced __MV_DBG_SRCPATH at " +
                                              sim::HexAddress(process.AnnouncedSourcePath()) + "\n"
                                        : std::string("  the run-time has not announced itself\n");
  text += "  errors the run-time handed over: " + std::to_string(process.ErrorCount()) + "\n";
  const std::vector<tracer::ModuleWindow> modules = process.Debuggee().ModuleListing();
  text +=
      "  modules, each seen through its 32-bit window: " + std::to_string(modules.size()) + "\n";
  const std::string listing = tracer::FormatListing(modules);
  std::size_t at = 0;
  // Indents each line of the listing. "a\nb\n" gives two lines, and the final newline adds no
  // empty third. A last line without a newline must leave through the break: npos + 1 wraps round
  // to 0 and would start the listing again.
  while (at < listing.size()) {
    const std::size_t end = listing.find('\n', at);
    text += "    " + listing.substr(at, end - at) + "\n";
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return text;
}

// The one test for live against simulated: null means simulated. The functions below turn that
// null into false or an empty string, which tells the caller to handle the process itself.
hostlive::LiveProcess* AsLive(sim::DebuggedProcess& process) {
  return dynamic_cast<hostlive::LiveProcess*>(&process);
}

}  // namespace

std::optional<std::string> LiveDebuggingRefused() {
  return tracer::TracingRefused();
}

bool ContinueIfLive(Session& session, sim::DebuggedProcess& process) {
  hostlive::LiveProcess* live = AsLive(process);
  if (live) ContinueLive(session, *live);
  return live;
}

bool PauseIfLive(Session& session, sim::DebuggedProcess& process) {
  hostlive::LiveProcess* live = AsLive(process);
  if (live) PauseLive(session, *live);
  return live;
}

bool EndIfLive(Session& session, sim::DebuggedProcess& process) {
  hostlive::LiveProcess* live = AsLive(process);
  if (live) EndLive(session, *live);
  // Only tests whether the pointer is null; it does not look into the process, which EndLive has
  // just killed.
  return live;
}

bool NotifyIfLive(Session& session, sim::DebuggedProcess& process) {
  hostlive::LiveProcess* live = AsLive(process);
  if (live) NotifyLive(session, *live);
  return live;
}

std::string LiveProcessView(sim::DebuggedProcess& process) {
  hostlive::LiveProcess* live = AsLive(process);
  return live ? DrawLiveProcess(*live) : std::string();
}

// The session's live back end, made at its first use.
hostlive::LiveDebugger& Session::Live() {
  // The back end is stored in live_ only after it is fully set up, so if a step of the setup
  // throws, the next call starts afresh instead of finding one half prepared.
  if (!live_) {
    auto live = std::make_shared<hostlive::LiveDebugger>(
        Host().Debugger(), programFolder_.empty() ? std::string(".") : programFolder_);
    if (liveTimeout_) live->SetTimeout(*liveTimeout_);
    // The observer keeps a plain pointer to this session, so the session must stay at the same
    // address for as long as the back end can send notes.
    live->SetObserver([this](const hostlive::LiveNote& note) { ShowLiveNote(*this, note); });
    // A run that waits for a program is interrupted by a Ctrl-C, and by the IDE's end.
    live->SetInterruption(signals::Descriptor());
    live_ = std::move(live);
  }
  return *live_;
}

hostlive::LiveProcess& Session::LiveProcess(const std::string& name) {
  hostlive::LiveProcess* live = AsLive(Process(name));
  if (!live)
    throw SessionError(Excerpt(name) +
                       " is a simulated process, not a real program (\"run PATH\" starts one)");
  return *live;
}

void Session::SetLiveTimeout(std::chrono::milliseconds timeout) {
  // Remembered even when there is no back end yet: Live applies it on creation, and an existing
  // one gets it at once. Setting a timeout therefore does not itself create the back end.
  liveTimeout_ = timeout;
  if (live_) live_->SetTimeout(timeout);
}

std::chrono::milliseconds Session::LiveTimeout() const {
  return liveTimeout_.value_or(hostlive::LiveDebugger::kDefaultTimeout);
}

}  // namespace ide
