// Any bytes as a session script for tobrane, read and then run.
//
// Reading: every command the reader gives must be what the script's lines say: it
// begins on a later line than the one before, its written lines are the script's lines
// as they stand, its words split again the same way and keep their quoting rules, its
// here-document is the lines up to its terminator; a malformed line is an error naming
// that line, and reading goes on after it.  Every word is also read as a number, the
// way the commands read their arguments.  The script is read a second time with small
// limits: that reader must give the same commands and errors up to the first line or
// here-document past a limit, name it, and read nothing after it.
//
// Running: the script is a whole session of the IDE with the package, as tobrane runs
// it, going on after a failing command as at a prompt.  Nothing but the session's own
// errors may come out of a command, the least host must not break off, and after every
// command the log window's tree must show the package's line buffer.  At the IDE's end
// nothing may be left: no kernel object, no component but the package's startup
// component, no line buffer.
//
// Every input runs in an IDE just started.  Making one (a host, the package registered
// with it, the main window, the package's data module and log window read from their
// form resources) takes far longer than most scripts, so one IDE is kept from input to
// input: after each, Session::Reset ends the processes, empties the editor, the
// debugger's log and the package's line buffer and forgets what the script described,
// and a probe of what a person sees (the menus, the window, the small views) must then be
// what it was when the IDE had just started; where it is not (a window freed or hidden,
// a switch toggled, a menu changed) and after "quit", the IDE shuts down, is checked,
// and a new one is made at once.  A script that starts the IDE otherwise than with its
// usual main window ("ide start without ...") gets a new host of its own, where nothing
// has started; once it has run, its IDE is kept like any other if the reset brings it
// to the same state.  The
// package's loader registers a library once per process, so the target calls the
// package's IDERegister itself for each new host, after freeing the startup component
// of the one before; that one's host is gone, and the IDE's end had freed its data
// module.
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "TreeCheck.h"
#include "host/sim/HostEnvironment.h"
#include "host/sim/KernelObjectCounts.h"
#include "ide/Arguments.h"
#include "ide/CommandTable.h"
#include "ide/Runner.h"
#include "ide/Script.h"
#include "ide/Session.h"
#include "ide/Views.h"
#include "integration/Mvcmds.h"
#include "logwindow/Mvlog.h"
#include "store/Mvline.h"
#include "vcl/Buttons.h"
#include "vcl/Clipboard.h"
#include "vcl/Component.h"
#include "vcl/Menus.h"
#include "vcl/SysUtils.h"

namespace {

using fuzz::Expect;
using fuzz::Fail;

const char* const kName = "fuzz.session";

// ---- the commands a fuzzer may run ----

// Every command of the table is named in one of these lists.  A command that writes
// files or waits for something outside the session must be kept out; a command added
// to the table but named in neither stops the target at its start, so that whoever
// adds it decides.  "quit" is run: it ends that input's session.
// clang-format off
const std::set<std::string> kRun = {
    "program", "unit", "code", "describe", "map", "symbol", "variable", "file", "start",
    "notify", "error", "pause", "continue", "end", "fault", "set", "open", "close", "insert",
    "delete", "menu", "select", "expand", "collapse", "double-click", "view-source",
    "edit-source", "copy", "toggle", "close-window", "free-window", "options open",
    "options click", "options reset", "options ok", "options cancel", "project set",
    "project inherit", "project override", "show window", "show tree", "show eventlog",
    "show editor", "show file", "show cpu", "show clipboard", "show menu", "show options",
    "show errors", "show process", "show processes", "show project", "show ide", "ide start",
    "say", "echo", "help", "quit", "options send", "show images", "show output"};
// clang-format on
// Starting a real program would run whatever the input names and wait for it.
const std::set<std::string> kKeptOut = {"run"};

void CheckCommandLists() {
  std::string unknown;
  for (const ide::Command& c : ide::Commands().All())
    if (!kRun.contains(c.name) && !kKeptOut.contains(c.name))
      unknown += (unknown.empty() ? "" : ", ") + c.name;
  if (!unknown.empty())
    Fail("every command is run or kept out by the script target (fuzz/ScriptFuzzer.cpp)",
         "each named in kRun or kKeptOut", "not named: " + unknown);
}

// ---- reading ----

// The script's lines as a line reader gives them: split at LF, a CR before the LF
// dropped, no line after a final LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.pop_back();
  return text;
}

// A number as the scripts' rules write it: an optional minus, then decimal digits or
// 0x / 0X and hexadecimal digits; nothing for anything else or what does not fit in a
// signed 64-bit number.
std::optional<std::int64_t> Number(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  unsigned base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  for (char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    if (magnitude > (limit - digit) / base) return std::nullopt;
    magnitude = magnitude * base + digit;
  }
  if (negative) return magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1;
  return static_cast<std::int64_t>(magnitude);
}

std::string ShowNumber(const std::optional<std::int64_t>& n) {
  return n ? std::to_string(*n) : "nothing";
}

// The line number an error message names, or 0 when it names none of this script.
int LineOf(const std::string& message) {
  const std::string prefix = std::string(kName) + ":";
  if (!message.starts_with(prefix)) return 0;
  std::size_t at = prefix.size();
  int line = 0;
  while (at < message.size() && message[at] >= '0' && message[at] <= '9' && line < 10000000)
    line = line * 10 + (message[at++] - '0');
  return message.compare(at, 2, ": ") == 0 ? line : 0;
}

void CheckCommand(const ide::ScriptCommand& c, const std::vector<std::string>& lines) {
  if (c.file != kName) Fail("the command's file", kName, c.file);
  if (c.words.empty()) Fail("a command has words", "some", "none");
  if (c.written.empty()) Fail("a command has its lines as written", "some", "none");
  for (std::size_t i = 0; i < c.written.size(); ++i) {
    const std::size_t at = static_cast<std::size_t>(c.line - 1) + i;
    if (at >= lines.size()) Fail("written lines are lines of the script", "within it", "beyond");
    Expect("a written line", lines[at], c.written[i]);
  }

  ide::SplitLine again;
  try {
    again = ide::SplitWords(c.written[0]);
  } catch (const ide::SessionError& e) {
    Fail("the command's line splits again", "its words", e.what());
  }
  if (!(again.words == c.words))
    Fail("the command's line splits again", "the same words", "others");
  for (const ide::Word& w : c.words) {
    if (!w.quoted) {
      if (w.text.empty() || w.text.find_first_of(" \t") != std::string::npos ||
          w.text.starts_with('#') || w.text.starts_with("<<"))
        Fail("an unquoted word is one run of text", "no blank, comment or <<", fuzz::Show(w.text));
    } else {
      std::string quoted = "\"";
      for (char ch : w.text)
        quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
      quoted += "\"";
      if (c.written[0].find(quoted) == std::string::npos)
        Fail("a quoted word is written quoted", fuzz::Show(quoted), fuzz::Show(c.written[0]));
    }
    const std::optional<std::int64_t> number = Number(w.text);
    if (number != ide::ParseNumber(w.text))
      Fail("a word read as a number", ShowNumber(number), ShowNumber(ide::ParseNumber(w.text)));
  }

  if (again.hereDocumentEnd) {
    if (!c.hereDocument) Fail("a here-document is read", "its lines", "none");
    Expect("here-document lines", c.written.size() - 2, c.hereDocument->size());
    for (std::size_t i = 0; i < c.hereDocument->size(); ++i) {
      Expect("a here-document line", c.written[i + 1], (*c.hereDocument)[i]);
      if (Trimmed((*c.hereDocument)[i]) == *again.hereDocumentEnd)
        Fail("a here-document ends at its first terminator", "no terminator inside", "one");
    }
    Expect("the terminator", *again.hereDocumentEnd, Trimmed(c.written.back()));
  } else {
    if (c.hereDocument) Fail("only a \"<<\" begins a here-document", "none", "one");
    Expect("lines of a plain command", std::size_t{1}, c.written.size());
  }
}

// What a reader gave, in order: a command (its line and words) or an error's message.
struct Event {
  int line = 0;
  std::string error;                          // empty for a command
  std::optional<ide::ScriptCommand> command;  // as read, to run

  bool HereDocument() const { return command && command->hereDocument; }
  const std::vector<std::string>& Body() const {
    static const std::vector<std::string> none;
    return HereDocument() ? *command->hereDocument : none;
  }
  bool operator==(const Event& other) const {
    return line == other.line && error == other.error && !command == !other.command &&
           (!command || (command->words == other.command->words &&
                         command->hereDocument == other.command->hereDocument));
  }
};

std::string Describe(const Event& e) {
  if (!e.error.empty()) return fuzz::Show(e.error);
  std::string text = "line " + std::to_string(e.line) + ":";
  for (const ide::Word& w : e.command->words)
    text += " " + fuzz::Show(w.text);
  return text;
}

// Reads the whole script, checking each command against its lines (a reader that the
// full one's events are checked against need not be checked the same way again).
std::vector<Event> ReadChecked(const std::string& text, const std::vector<std::string>& lines,
                               const ide::ReadLimits& limits, bool checkCommands = true) {
  std::istringstream in(text);
  ide::ScriptReader reader(in, kName, limits);
  std::vector<Event> events;
  int lastLine = 0;  // the last line a command or an error took
  for (std::size_t guard = 0; guard <= lines.size() + 1; ++guard) {
    std::optional<ide::ScriptCommand> command;
    try {
      command = reader.Next();
    } catch (const ide::ScriptError& e) {
      const int line = LineOf(e.what());
      if (line <= lastLine || line > static_cast<int>(lines.size()))
        Fail("an error names a line after the last one read", "after " + std::to_string(lastLine),
             fuzz::Show(std::string(e.what())));
      lastLine = line;
      events.push_back({line, e.what(), std::nullopt});
      continue;
    }
    if (!command) return events;
    if (command->line <= lastLine)
      Fail("commands come in the script's order", "after line " + std::to_string(lastLine),
           "line " + std::to_string(command->line));
    if (checkCommands) CheckCommand(*command, lines);
    lastLine = command->line + static_cast<int>(command->written.size()) - 1;
    const int line = command->line;
    events.push_back({line, {}, std::move(command)});
  }
  Fail("reading ends", "at the end of the script", "more commands than lines");
}

// Small enough for the fuzzer's inputs to reach.
constexpr ide::ReadLimits kSmall{
    .lineBytes = 100, .hereDocumentBytes = 300, .hereDocumentLines = 8};

bool EndsWith(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether a here-document of these lines goes past the small limits.
bool PastLimits(const std::vector<std::string>& body) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    bytes += body[i].size() + 1;
    if (bytes > kSmall.hereDocumentBytes || i >= kSmall.hereDocumentLines) return true;
  }
  return false;
}

// Whether an error is a limit's: by what it begins with after "FILE:LINE: ", since the
// line it names may be quoted in any other error.
bool LimitError(const std::string& message) {
  const std::size_t at = message.find(": ", std::string(kName).size() + 1);
  if (at == std::string::npos) return false;
  const std::string_view what = std::string_view(message).substr(at + 2);
  return what.starts_with("the line is longer than ") ||
         what.starts_with("the here-document begun here is longer than ") ||
         what.starts_with("the here-document begun here has more than ");
}

// The small reader's events against the full one's.
void CheckLimits(const std::string& text, const std::vector<std::string>& lines,
                 const std::vector<Event>& full) {
  // Within the limits the small reader reads what the full one reads, which a quarter of
  // the inputs check (by their length, so that an input is checked the same each time);
  // an input that goes past them is always checked.
  bool past = false;
  for (const std::string& line : lines)
    past = past || line.size() > kSmall.lineBytes;
  for (const Event& e : full)
    past = past || (e.HereDocument() && PastLimits(e.Body())) ||
           (e.error.find("never ends") != std::string::npos &&
            PastLimits(std::vector<std::string>(lines.begin() + e.line, lines.end())));
  if (!past && text.size() % 4 != 0) return;
  const std::vector<Event> small = ReadChecked(text, lines, kSmall, false);
  const bool limited = !small.empty() && LimitError(small.back().error);
  const std::size_t same = small.size() - (limited ? 1 : 0);
  if (same > full.size())
    Fail("a limited reader reads no more", "at most the full reader's", "more");
  for (std::size_t i = 0; i < same; ++i)
    if (!(small[i] == full[i]))
      Fail("a limited reader reads the same up to its limit", Describe(full[i]),
           Describe(small[i]));
  const int stop = limited ? small.back().line : static_cast<int>(lines.size()) + 1;
  // Every line before where it stopped is within the limit.
  for (int i = 1; i < stop && i <= static_cast<int>(lines.size()); ++i)
    if (lines[static_cast<std::size_t>(i - 1)].size() > kSmall.lineBytes)
      Fail("a line past the limit stops the reader", "stopped at line " + std::to_string(i),
           limited ? "at line " + std::to_string(stop) : "not stopped");
  // A here-document past the limits stops it where it begins.
  for (std::size_t i = same; i < full.size() && !limited; ++i)
    if (full[i].HereDocument() && PastLimits(full[i].Body()))
      Fail("a here-document past the limits stops the reader", "stopped at its line",
           "not stopped");
  for (std::size_t i = 0; i < same; ++i)
    if (small[i].HereDocument() && PastLimits(small[i].Body()))
      Fail("a here-document past the limits is not read", "stopped", Describe(small[i]));
  if (!limited) return;
  const std::string& message = small.back().error;
  const std::size_t at = static_cast<std::size_t>(stop - 1);
  if (message.find(": the line is longer than ") != std::string::npos) {
    Expect("the line past the limit", true, lines[at].size() > kSmall.lineBytes);
  } else {
    // The full reader has the here-document there, or found it never ends.
    if (same >= full.size() || full[same].line != stop)
      Fail("a here-document past the limits is one the full reader reads", "its line",
           same >= full.size() ? "none" : Describe(full[same]));
    const Event& f = full[same];
    const std::vector<std::string> body =
        f.HereDocument() ? f.Body() : std::vector<std::string>(lines.begin() + stop, lines.end());
    if (!f.HereDocument() && f.error.find("never ends") == std::string::npos)
      Fail("a here-document past the limits", "a here-document", Describe(f));
    Expect("the here-document past the limits", true, PastLimits(body));
  }
}

// ---- running ----

std::string PackagePath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ProductStartup), &info) || !info.dli_fname)
    Fail("the package's library is found", "its path", "none");
  return info.dli_fname;
}

// The log window's tree shows the line buffer's latest reports: a program started
// alone empties the tree but not the buffer, and a window made anew shows every line.
// So its top-level nodes stand for the buffer's last top-level lines, in order, and each
// node's subtree is its line's, in pre-order, with each line's text.
void CheckTree(ide::Session& session) {
  auto* log = dynamic_cast<TMarvoltLog*>(session.FindLogWindow());
  if (!log || !MVLineBuffer) return;
  TTreeNodes* nodes = log->mvTreeView->Items();
  int roots = 0;
  for (TTreeNode* n = nodes->GetFirstNode(); n; n = n->getNextSibling())
    ++roots;
  const int lines = MVLineBuffer->GetCount();
  if (roots > lines)
    Fail("the tree shows the buffer's lines", std::to_string(lines) + " top-level lines at most",
         std::to_string(roots));
  fuzz::CheckTreeShowsLines(log, lines - roots);
}

// FUZZ_SHOW_SESSION=1 shows each session's transcript on standard error, with the
// commands and their errors, for replaying an input that failed.
const bool show = std::getenv("FUZZ_SHOW_SESSION") != nullptr;

// What a person would see of the IDE between two scripts: the main menu and the log
// window's context menu line by line (captions, shortcuts, checks, enabled and visible),
// the window's state and toolbar, what the views of the "show" commands draw of the
// editor, the event log, the internal errors, the disassembly view, the clipboard and
// the project, and what the package has put into the IDE.  After a reset it must be
// what it was when the IDE had just started, or the IDE is made anew.
struct Probe {
  std::vector<sim::MenuLine> mainMenu, logMenu;
  std::string rest;
  bool operator==(const Probe&) const = default;

  explicit Probe(ide::Session& session) {
    sim::HostEnvironment& host = session.Host();
    sim::Ide& ide = host.Ide();
    mainMenu = ide.MainMenuLines();
    rest = std::string(ide.MainForm() ? "main window up" : "no main window") +
           (MVInstalled ? ", Marvolt installed\n" : "\n");
    for (const sim::FormRegistry::Entry& e : ide.Forms().Entries())
      rest += "form variable " + e.name + (ide.Forms().FormOf(e.name) ? " holds a window\n" : "\n");
    if (TCustomForm* window = session.FindLogWindow()) {
      rest += window->Caption().str() + (window->Visible() ? " visible" : " hidden") +
              (window->Active() ? ", active\n" : "\n");
      for (const char* name : {"tbStop", "tbClear"})
        if (auto* button = dynamic_cast<TSpeedButton*>(window->FindComponent(name)))
          rest += std::string(name) + (button->Down() ? " down " : " up ") +
                  std::to_string(button->ImageIndex()) + "\n";
      if (auto* popup = dynamic_cast<TPopupMenu*>(window->FindComponent("MVLogPopupMenu")))
        logMenu = sim::ListMenu(*popup, nullptr);
      if (auto* log = dynamic_cast<TMarvoltLog*>(window))
        rest += "nodes " + std::to_string(log->mvTreeView->Items()->Count()) + "\n";
    }
    rest += ide::DrawEditor(host.Editor());
    rest +=
        ide::DrawEventLog(host.Debugger().EventLog(), [](int id) { return std::to_string(id); });
    rest += ide::DrawInternalErrors(host.InternalErrors());
    rest += ide::DrawDisassembly(host.Debugger());
    rest += ide::DrawClipboard(*Clipboard());
    rest += ide::DrawProject(session.Project());
    rest += "processes " + std::to_string(host.Debugger().Processes().size()) + "\n";
  }

  std::string Difference(const Probe& other) const {
    if (mainMenu != other.mainMenu)
      return "the main menu:\n" + sim::PrintMenu(mainMenu) + "-- and now:\n" +
             sim::PrintMenu(other.mainMenu);
    if (logMenu != other.logMenu)
      return "the log window's context menu:\n" + sim::PrintMenu(logMenu) + "-- and now:\n" +
             sim::PrintMenu(other.logMenu);
    return "what the views show:\n" + rest + "-- and now:\n" + other.rest;
  }
};

// One IDE with the package, started, kept from one input to the next while a reset
// brings it back to its first state.
struct Ide {
  std::ostringstream out;
  std::optional<ide::Session> session;
  std::optional<Probe> fresh;  // an IDE just started, the same for every one
  sim::KernelObjectCounts kernelBefore;
  int componentsBefore = 0;  // before the host was up
  int components = 0;        // once the IDE had started
};

bool registeredOnce = false;

// The user brings the log window up from the IDE's menu, as most sessions do sooner or
// later (a stop that asks for it does too): the IDE kept between inputs has it up.
void ShowLog(ide::Session& session) {
  TCustomForm* window = session.FindLogWindow();
  if (MVInstalled && !(window && window->Visible() && window->Active()))
    session.Host().Ide().ClickMenuItem("ViewMarvoltLogItem");
  session.AfterCommand();
}

// A new host with the package registered with it, and, unless the script starts the
// IDE itself, the IDE started.
void Make(Ide& ide, bool start) {
  ide.kernelBefore = sim::LiveKernelObjects();
  ide.componentsBefore = LiveComponentCount() + (registeredOnce ? 0 : 1);
  ide.session.emplace(ide.out, PackagePath());
  if (registeredOnce) {
    TProductStartup* old = ProductStartup;
    if (old->Commands) Fail("the IDE's end freed the data module", "no module", "one");
    old->Free();
    ide.session->Package().ideRegister();
  }
  registeredOnce = true;
  if (!start) return;
  ide.session->StartIde(true);
  ShowLog(*ide.session);
  ide.fresh.emplace(*ide.session);
  ide.components = LiveComponentCount();
}

// The IDE's end, and nothing of it left.
void TakeDown(Ide& ide) {
  ide.session->Shutdown();
  if (show) std::fputs(ide.out.str().c_str(), stderr);
  if (!EndsWith(ide.out.str(), "until the process ends\n") &&
      !EndsWith(ide.out.str(), "no main window was announced\n"))
    Fail("the IDE shuts down in order", "its last line", "the output's end");
  ide.session.reset();
  ide.out.str("");
  if (MVLineBuffer) Fail("the line buffer goes at the IDE's end", "none", "one");
  if (!(sim::LiveKernelObjects() == ide.kernelBefore))
    Fail("kernel objects alive after the IDE's end", "as before", "more");
  Expect("components alive after the IDE's end (the startup component stays)", ide.componentsBefore,
         LiveComponentCount());
  // What the component library keeps between two IDEs.
  HexDisplayPrefix = "0x";
  Clipboard()->Clear();
}

// Back to the IDE just started, or down when that cannot be had.
void ResetOrTakeDownOnly(Ide& ide) {
  // A script that started the IDE itself leaves one like any other once it is reset,
  // unless the start was another (without ViewCPUItem) or none: the probe tells.
  if (ide.session->QuitRequested() || !ide.session->IdeStarted() || !ide.fresh)
    return TakeDown(ide);
  ide::Session& session = *ide.session;
  if (show) std::fputs(ide.out.str().c_str(), stderr);
  session.Reset();
  if (MVLineBuffer) MVLineBuffer->Clear();
  if (auto* log = dynamic_cast<TMarvoltLog*>(session.FindLogWindow())) {
    // The user puts the window's switches back.
    log->ShowOnStop = false;
    if (!log->StopOnMVErrors) log->StopOnEventItem->Click();
    if (!log->ClearOnStartup) log->ClearOnStartupItem->Click();
  }
  HexDisplayPrefix = "0x";
  Clipboard()->Clear();
  ShowLog(session);
  if (!(sim::LiveKernelObjects() == ide.kernelBefore))
    Fail("kernel objects alive once every process ended", "as before", "more");
  // The log window's switches, a window freed or hidden, the menu: what a reset does
  // not undo, a new IDE does.
  const Probe now(session);
  if (now == *ide.fresh && LiveComponentCount() == ide.components) return;
  if (show)
    std::fprintf(stderr, "-- the IDE is made anew: %s\n",
                 now == *ide.fresh ? "components differ" : ide.fresh->Difference(now).c_str());
  TakeDown(ide);
}

// The same, and a new IDE made in the same input as the old one goes, so that the input
// frees about as much as it takes: libFuzzer runs an input that takes more again, and
// if it still does, searches the whole heap for leaks.
void ResetOrTakeDown(Ide& ide) {
  ResetOrTakeDownOnly(ide);
  if (!ide.session) Make(ide, true);
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Whether the script starts the IDE otherwise than with its usual main window ("ide
// start without ..."): it then runs in a host of its own where nothing has started.  A
// plain "ide start" runs in the IDE kept between inputs, which has started that way
// already, and is refused as a second start; what the package meets is the same.
bool StartsIdeOtherwise(const std::vector<Event>& events) {
  for (const Event& e : events) {
    if (!e.command) continue;
    const std::vector<ide::Word>& w = e.command->words;
    if (w.size() >= 3 && !w[0].quoted && !w[1].quoted && SameLetters(w[0].text, "ide") &&
        SameLetters(w[1].text, "start"))
      return true;
  }
  return false;
}

Ide* current = nullptr;

// Runs the commands the reading pass read, one after another as tobrane does, going on
// after a failing one.
void RunSession(const std::vector<Event>& events) {
  const bool cold = StartsIdeOtherwise(events);
  if (current->session && cold) TakeDown(*current);
  if (!current->session) Make(*current, !cold);
  ide::Session& session = *current->session;
  std::ostringstream& out = current->out;
  out.str("");

  for (const Event& event : events) {
    if (session.QuitRequested()) break;
    if (!event.command) continue;  // the reading pass checked its errors
    const ide::ScriptCommand& command = *event.command;
    if (!kKeptOut.empty()) {
      const ide::Command* found = ide::Commands().Find(command.words, nullptr);
      if (found && kKeptOut.contains(found->name)) continue;
    }
    // A picture ("show window --png FILE") would be written wherever the input says.
    if (std::any_of(command.words.begin(), command.words.end(),
                    [](const ide::Word& w) { return w.text.starts_with("--png"); }))
      continue;
    if (show)
      for (const std::string& line : command.written)
        out << "> " << line << "\n";
    try {
      ide::Execute(session, command);
    } catch (const ide::SessionError& e) {
      if (std::string(e.what()).empty()) Fail("an error says what is wrong", "a text", "none");
      if (show) out << "error: " << e.what() << "\n";
    } catch (const std::exception& e) {
      Fail("only the session's own errors leave a command", "SessionError", e.what());
    } catch (...) {
      Fail("only the session's own errors leave a command", "SessionError", "another kind");
    }
    CheckTree(session);
  }
  ResetOrTakeDown(*current);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CheckCommandLists();
  current = new Ide;  // lives as long as the fuzzer
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = Lines(text);
  const std::vector<Event> full = ReadChecked(text, lines, {});
  CheckLimits(text, lines, full);
  RunSession(full);
  return 0;
}
