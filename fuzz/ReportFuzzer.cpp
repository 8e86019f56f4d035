// One checker report from the kernel to the log window's tree, with the kernel's
// answers taken from the input: source positions, link units, file names, descriptions
// and their status, mapped addresses and failing calls.  The breakpoint's Hit files the
// report, every top-level line is copied as the IDE's copy command does, and the line
// buffer is emptied, or with "X teardown" the window and the buffer are torn down.  Each
// step is checked against a model of what the package must do, and at the end nothing
// may be left: no kernel object, component or subscription.
//
// The host, the line buffer and the log window are kept from one input to the next
// (making the window, from its form resource, took most of every input): each input's
// process ends, the debugger is reset, and the buffer is emptied, which the window hears
// and empties its tree.  An input with "X teardown" gets a window and a buffer of its
// own, and takes both down at its end as the package does, the window first.
//
// Input: directive lines, then a line "R" and the report text, raw (CR LF line ends).
//   U <unit> <file>|<file>|...   a link unit and its source files, index 1 first
//   L <start> <length> <unit> <file index> <line>   an entry of the line table
//   T <address> <text>           the kernel's description of an address
//   M <address> <mapped>         what MapAddress answers for an address
//   A <address>                  the error address
//   F <fault> [<value>]          an injected fault: source-fails, source-none,
//                                text-fails, text-status <n>, text <description>,
//                                bkpt-fails, bkpt-null, remove-fails, map-fails,
//                                map-zero, no-bkpt-intf, info-fails, evtext-fails,
//                                length-delta <n>, unterminated, unit-missing,
//                                file <name>
//   X <switch> [<value>]         stop-off, log-off, prefix <text>, no-resource,
//                                repeat <n> (the error comes up to 4 times),
//                                expand <mask> (top-level nodes expanded before copying),
//                                teardown (a window and buffer of its own, taken down)
// Numbers are read as C reads them with base 0.  Lines that make no sense are ignored.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "TreeCheck.h"
#include "capture/Mvbkpt.h"
#include "capture/Mvparse.h"
#include "capture/Mvresourcestrings.h"
#include "host/sim/EventHandlerCount.h"
#include "host/sim/HostEnvironment.h"
#include "host/sim/KernelObjectCounts.h"
#include "logwindow/Mvlog.h"
#include "store/Mvline.h"
#include "vcl/Application.h"
#include "vcl/Clipboard.h"
#include "vcl/ResourceStrings.h"
#include "vcl/SysUtils.h"

namespace {

using fuzz::Expect;
using TBreakpointObject = TComObject<TDbkMVEvBreakpoint>;

struct Input {
  sim::SimProgram program;
  sim::InjectedFaults faults;
  std::int32_t address = 0;
  bool stopOnErrors = true;
  bool logMessages = true;
  std::string prefix = "0x";
  bool hideResource = false;
  int repeat = 1;
  std::uint32_t expandMask = 0;
  bool teardown = false;
  std::string report;
};

Input Decode(const std::uint8_t* data, std::size_t size) {
  Input in;
  fuzz::Directives d = fuzz::Split(data, size, "R");
  in.report = std::string(d.rest);
  for (std::string_view line : d.lines) {
    auto [kind, args] = fuzz::Word(line);
    try {
      if (kind == "U") {
        auto [unit, list] = fuzz::Word(args);
        std::vector<std::string> files;
        while (files.size() < 8) {
          const std::size_t bar = list.find('|');
          files.emplace_back(list.substr(0, bar));
          if (bar == std::string_view::npos) break;
          list = list.substr(bar + 1);
        }
        in.program.Unit(fuzz::Number(unit), std::move(files));
      } else if (kind == "L") {
        std::vector<std::int32_t> n = fuzz::Numbers(args);
        if (n.size() >= 5) in.program.Line(n[0], n[1], n[2], n[3], n[4]);
      } else if (kind == "T") {
        auto [address, text] = fuzz::Word(args);
        in.program.AddressText(fuzz::Number(address), std::string(text));
      } else if (kind == "M") {
        std::vector<std::int32_t> n = fuzz::Numbers(args);
        if (n.size() >= 2) in.program.Map(n[0], n[1]);
      } else if (kind == "A") {
        in.address = fuzz::Number(args);
      } else if (kind == "F") {
        auto [name, value] = fuzz::Word(args);
        sim::InjectedFaults& f = in.faults;
        using NB = sim::InjectedFaults::NewBreakpoint;
        if (name == "source-fails") f.sourcePosFails = true;
        if (name == "source-none") f.sourcePosNone = true;
        if (name == "text-fails") f.addressTextFails = true;
        if (name == "text-status") f.addressTextStatus = fuzz::Number(value);
        if (name == "text") f.addressText = std::string(value);
        if (name == "bkpt-fails") f.newBreakpoint = NB::Fails;
        if (name == "bkpt-null") f.newBreakpoint = NB::SucceedsWithoutBreakpoint;
        if (name == "remove-fails") f.removeBreakpointFails = true;
        if (name == "map-fails") f.mapAddressFails = true;
        if (name == "map-zero") f.mapAddressZero = true;
        if (name == "no-bkpt-intf") f.breakpointWithoutBkPt = true;
        if (name == "info-fails") f.eventInfoFails = true;
        if (name == "evtext-fails") f.eventTextFails = true;
        if (name == "length-delta") f.textLengthDelta = fuzz::Number(value);
        if (name == "unterminated") f.eventTextUnterminated = true;
        if (name == "unit-missing") f.linkUnitMissing = true;
        if (name == "file") f.fileName = std::string(value);
      } else if (kind == "X") {
        auto [name, value] = fuzz::Word(args);
        if (name == "stop-off") in.stopOnErrors = false;
        if (name == "log-off") in.logMessages = false;
        if (name == "prefix") in.prefix = std::string(value);
        if (name == "no-resource") in.hideResource = true;
        if (name == "repeat") in.repeat = std::clamp(fuzz::Number(value), 1, 4);
        if (name == "expand") in.expandMask = static_cast<std::uint32_t>(fuzz::Number(value));
        if (name == "teardown") in.teardown = true;
      }
    } catch (const EInvalidOperation&) {
      // An overlapping range or block: the program is built without it.
    }
  }
  return in;
}

std::string UpToNul(std::string_view text) {
  return std::string(text.substr(0, text.find('\0')));
}

// ---- the model ----

struct Line {
  int depth = 0;
  std::string text;
  std::string file;
  int line = -1;
  std::int32_t address = 0;
  std::vector<int> children;  // indexes into Model::lines
};

std::string Describe(const Line& l) {
  return "{depth " + std::to_string(l.depth) + ", text " + fuzz::Show(l.text) + ", file " +
         fuzz::Show(l.file) + ", line " + std::to_string(l.line) + ", address " +
         std::to_string(l.address) + "}";
}

class Model {
 public:
  explicit Model(const Input& in) : in_(in) {}

  // What one error event adds to the log.
  void File(std::string_view delivered) {
    // Each report starts without a latest top-level or detail line.
    int latestTop = -1, latestDetail = -1;
    std::vector<std::pair<int, std::string>> records;  // level, text
    std::vector<std::int32_t> values;
    std::size_t pos = 0;
    while (pos < delivered.size()) {
      std::size_t end = delivered.find("\r\n", pos);
      std::size_t next = end == std::string_view::npos ? delivered.size() : end + 2;
      if (end == std::string_view::npos) end = delivered.size();
      std::string_view line = delivered.substr(pos, end - pos);
      std::size_t level = 0;
      while (level < line.size() && line[level] == ' ')
        ++level;
      std::string body(line.substr(level));
      values.push_back(records.empty() || level != 2 ? in_.address
                                                     : ReadReportNumber(body.c_str()));
      records.emplace_back(static_cast<int>(level), std::move(body));
      pos = next;
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
      auto& [level, text] = records[i];
      if (level > 2) continue;
      Line l;
      l.address = values[i];
      if (!Lookup(values[i], &l.file, &l.line)) {
        l.file.clear();
        l.line = -1;
      }
      l.file = EntryName(l.file);
      l.text = level > 0 ? Resolve(text) : text;
      int placed = level;
      if (placed == 2 && latestDetail < 0) placed = 1;
      if (placed == 1 && latestTop < 0) placed = 0;
      const int index = static_cast<int>(lines.size());
      if (placed == 0) {
        top.push_back(index);
        latestTop = index;
      } else if (placed == 1) {
        lines[static_cast<std::size_t>(latestTop)].children.push_back(index);
        latestDetail = index;
      } else {
        lines[static_cast<std::size_t>(latestDetail)].children.push_back(index);
      }
      lines.push_back(std::move(l));
    }
  }

  bool Lookup(std::int32_t address, std::string* file, int* line) const {
    const sim::InjectedFaults& f = in_.faults;
    if (f.sourcePosFails || f.sourcePosNone) return false;
    std::optional<sim::LineRange> range = in_.program.FindLine(address);
    if (!range || range->fileIndex == 0) return false;
    std::string name;
    const std::vector<std::string>* files =
        f.linkUnitMissing ? nullptr : in_.program.FindUnit(range->unitId);
    if (files) {
      if (f.fileName)
        name = *f.fileName;
      else if (range->fileIndex >= 1 && static_cast<std::size_t>(range->fileIndex) <= files->size())
        name = (*files)[static_cast<std::size_t>(range->fileIndex) - 1];
    }
    name = UpToNul(name);
    if (name.size() > 259) name.resize(259);
    *file = name;
    *line = range->line;
    return true;
  }

  // The text shown for a detail line.
  std::string Resolve(const std::string& text) const {
    if (text.size() < 2 || text[0] != '0' || text[1] != 'x') return text;
    const std::string word = text.substr(0, text.find(' '));
    const std::int32_t number = ReadReportNumber(word.c_str());
    if (number == 0) return word;
    const sim::InjectedFaults& f = in_.faults;
    std::int32_t mapped = 0;
    if (!f.mapAddressFails && !f.mapAddressZero) mapped = in_.program.MappedAddress(number);
    const std::int32_t described = mapped != 0 ? mapped : number;
    if (f.addressTextFails) return word;
    const std::string* description =
        f.addressText ? &*f.addressText : in_.program.FindAddressText(described);
    const std::int32_t status = f.addressTextStatus ? *f.addressTextStatus : (description ? 1 : 0);
    if (status != 1) return word;
    std::string shown = description ? UpToNul(description->substr(0, 1023)) : std::string();
    if (shown.empty() || ReadReportNumber(shown.c_str()) == number) return word;
    std::replace_if(
        shown.begin(), shown.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return shown;
  }

  // Lines of files whose names compare equal share the entry of the first of them.
  std::string EntryName(const std::string& file) {
    for (const std::string& known : entries_)
      if (AnsiCompareFileName(known, file) == 0) return known;
    entries_.push_back(file);
    return file;
  }

  std::vector<std::string> EventLogLine(int processId) const {
    if (in_.hideResource) return {};
    std::string file;
    int line = 0;
    const bool located = Lookup(in_.faults.eventInfoFails ? 0 : in_.address, &file, &line);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X",
                  static_cast<std::uint32_t>(in_.faults.eventInfoFails ? 0 : in_.address));
    std::string text = "Marvolt Breakpoint at " + UpToNul(in_.prefix) + hex;
    text += located ? ": " + file + " line " + std::to_string(line) + "." : ".";
    if (text.size() > 1023) text.resize(1023);
    return {std::to_string(processId) + " " + text};
  }

  // What the copy command puts on the clipboard for a top-level line.
  std::string Copied(int index, bool expanded) const {
    const Line& l = lines[static_cast<std::size_t>(index)];
    if (l.children.empty() || expanded) return l.text;
    std::vector<std::string> parts;
    if (!l.text.empty()) parts.push_back(l.text);
    for (int child : l.children)
      Collect(child, 1, parts);
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i)
      out += (i ? "\r\n" : "") + parts[i];
    return out;
  }

  // Every line in pre-order with its depth.
  std::vector<Line> PreOrder() const {
    std::vector<Line> out;
    for (int t : top)
      Walk(t, 0, out);
    return out;
  }

  std::vector<Line> lines;
  std::vector<int> top;

 private:
  void Collect(int index, int depth, std::vector<std::string>& parts) const {
    const Line& l = lines[static_cast<std::size_t>(index)];
    parts.push_back(std::string(static_cast<std::size_t>(2 * depth), ' ') + l.text);
    for (int child : l.children)
      Collect(child, depth + 1, parts);
  }
  void Walk(int index, int depth, std::vector<Line>& out) const {
    Line l = lines[static_cast<std::size_t>(index)];
    l.depth = depth;
    out.push_back(l);
    for (int child : lines[static_cast<std::size_t>(index)].children)
      Walk(child, depth + 1, out);
  }

  const Input& in_;
  std::vector<std::string> entries_;
};

// The report as Hit files it: as long as TextLength says (but no longer than a report
// can be), up to its first NUL; nothing when the kernel cannot say how long it is.  A
// text shorter than announced keeps its whole lines and ends with the package's line
// saying how much was left out, unless the kernel wrote NULs from the text's end to the
// end of the length it announced (it counts the text's NUL in it, or pads to it).  Hit
// learns whether the kernel wrote the last character announced from a SOH it puts there:
// a SOH the kernel wrote there itself reads as not written.
std::string Delivered(const Input& in) {
  const sim::InjectedFaults& f = in.faults;
  if (f.eventInfoFails) return {};
  const long long announced = std::clamp<long long>(
      static_cast<long long>(in.report.size()) + f.textLengthDelta, 0, INT32_MAX);
  if (announced == 0) return {};
  const auto length = static_cast<std::size_t>(std::min<long long>(announced, kMVMaxReportLength));
  std::string read(length, '\0');
  bool endWritten = false;
  if (!f.eventTextFails) {
    const std::size_t n = std::min(in.report.size(), length);
    read.replace(0, n, in.report, 0, n);
    endWritten = n == length || (n + 1 == length && !f.eventTextUnterminated);
  }
  if (read[length - 1] == '\x01') endWritten = false;
  if (!endWritten) read[length - 1] = '\0';
  std::string text = UpToNul(read);
  const auto got = static_cast<long long>(text.size());
  const bool padded = endWritten && static_cast<long long>(length) == announced &&
                      read.find_first_not_of('\0', text.size()) == std::string::npos;
  if (got >= announced || padded) return text;
  const std::size_t end = text.rfind("\r\n");
  const std::size_t keep = end == std::string::npos ? 0 : end + 2;
  text.resize(keep);
  const long long leftOut = announced - static_cast<long long>(keep);
  text += got < static_cast<long long>(length) ? " (report stops at a NUL: "
                                               : " (report cut at 16 MiB: ";
  text += std::to_string(leftOut) + (leftOut == 1 ? " byte left out)\r\n" : " bytes left out)\r\n");
  return text;
}

// ---- the package's side ----

void Flatten(TMVMessageLine* line, int depth, std::vector<Line>& out) {
  Line l;
  l.depth = depth;
  l.text = line->GetText().str();
  l.file = line->GetFileName().str();
  l.line = line->Line;
  l.address = line->Address;
  out.push_back(l);
  for (int i = 0; i < line->GetChildCount(); ++i) {
    if (line->GetChild(i)->Parent != line)
      fuzz::Fail("a child names its parent", "parent", "other");
    Flatten(line->GetChild(i), depth + 1, out);
  }
}

bool Same(const Line& a, const Line& b) {
  return a.depth == b.depth && a.text == b.text && a.file == b.file && a.line == b.line &&
         a.address == b.address;
}

// Described only where they differ: describing every line of every input took a seventh
// of the target's time.
void CompareLines(const std::vector<Line>& expected, const std::vector<Line>& actual) {
  for (std::size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    if (i < expected.size() && i < actual.size() && Same(expected[i], actual[i])) continue;
    fuzz::Fail("message line " + std::to_string(i) + " in pre-order",
               i < expected.size() ? Describe(expected[i]) : "(none)",
               i < actual.size() ? Describe(actual[i]) : "(none)");
  }
}

struct Baseline {
  sim::KernelObjectCounts kernel;
  int components;
  int created, destroyed;
  static Baseline Now() {
    return {sim::LiveKernelObjects(), Application->ComponentCount(),
            TEventInspector::HandlerCount(*EvEditBufferCreated),
            TEventInspector::HandlerCount(*EvEditBufferDestroyed)};
  }
};

void ExpectSame(const char* when, const Baseline& before, const Baseline& after) {
  Expect(when,
         fuzz::Show(before.kernel.processViews) + "/" + fuzz::Show(before.kernel.breakpoints) +
             "/" + fuzz::Show(before.kernel.threads) + " kernel objects, " +
             fuzz::Show(before.components) + " components, " + fuzz::Show(before.created) + "/" +
             fuzz::Show(before.destroyed) + " editor subscriptions",
         fuzz::Show(after.kernel.processViews) + "/" + fuzz::Show(after.kernel.breakpoints) + "/" +
             fuzz::Show(after.kernel.threads) + " kernel objects, " + fuzz::Show(after.components) +
             " components, " + fuzz::Show(after.created) + "/" + fuzz::Show(after.destroyed) +
             " editor subscriptions");
}

// The host for as long as the fuzzer runs, and what it held before any window or
// buffer was made.
sim::HostEnvironment* host = nullptr;
std::optional<Baseline> bare;

// The window and the buffer, as the package takes them down: the window first.
void TearDown() {
  ReleaseMarvoltLog();
  delete MVLineBuffer;
  MVLineBuffer = nullptr;
  ExpectSame("what is left once the window and the buffer are gone", *bare, Baseline::Now());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  host = new sim::HostEnvironment;
  bare = Baseline::Now();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input in = Decode(data, size);
  Model model(in);

  sim::HostEnvironment& host = *::host;
  // An input that tears down makes its own window and buffer.
  if (in.teardown && MVLineBuffer) TearDown();
  if (!MVLineBuffer) MVLineBuffer = new TMVLineBuffer;
  TMarvoltLog* log = GetMarvoltLog();
  if (MVLineBuffer->GetCount() != 0 || log->mvTreeView->Items()->Count() != 0)
    fuzz::Fail("an input starts with an empty log", "no lines, no nodes", "some");
  const Baseline before = Baseline::Now();
  HexDisplayPrefix = in.prefix;
  if (in.hideResource) HiddenStringResources().insert(kMVLogBreakpointId);
  host.Debugger().SetLogBreakpointMessages(in.logMessages);
  log->StopOnMVErrors = in.stopOnErrors;

  sim::SimProcess& process = host.Debugger().StartProgram(in.program, in.faults);
  auto* breakpoint = new TBreakpointObject(&process);
  breakpoint->RefCount = 1;
  breakpoint->Attach();
  const bool created = in.faults.newBreakpoint == sim::InjectedFaults::NewBreakpoint::Creates;

  const std::string delivered = Delivered(in);
  std::vector<std::string> expectedLog;
  for (int i = 0; i < in.repeat; ++i) {
    log->ShowOnStop = false;
    sim::ErrorOutcome outcome = host.Debugger().RaiseError(process, in.address, in.report);
    Expect("clients called", created ? 1 : 0, outcome.clientsCalled);
    const bool stops = created && in.stopOnErrors;
    Expect("the debugger stops", stops, outcome.stopped);
    Expect("the window is asked for at the stop", stops, log->ShowOnStop);
    if (created) model.File(delivered);
    if (stops && in.logMessages)
      for (std::string& l : model.EventLogLine(process.Id()))
        expectedLog.push_back(std::move(l));
    if (outcome.stopped) host.Debugger().Continue(process);
  }

  std::vector<Line> stored;
  for (int i = 0; i < MVLineBuffer->GetCount(); ++i)
    Flatten(MVLineBuffer->GetLine(i), 0, stored);
  CompareLines(model.PreOrder(), stored);
  fuzz::CheckTreeShowsLines(log, 0);
  std::vector<std::string> written;
  for (const sim::EventLogLine& l : host.Debugger().EventLog())
    written.push_back(std::to_string(l.processId) + " " + l.text);
  if (written != expectedLog)
    fuzz::Fail("event log", std::to_string(expectedLog.size()) + " lines",
               std::to_string(written.size()) + " lines" +
                   (written.empty() ? "" : ", first " + fuzz::Show(written[0])));

  // A copy of every top-level line, collapsed or expanded as the input says.
  TTreeNodes* nodes = log->mvTreeView->Items();
  int root = 0;
  for (TTreeNode* n = nodes->GetFirstNode(); n; n = n->getNextSibling(), ++root) {
    const bool expand = root < 32 && (in.expandMask >> root & 1u);
    if (expand) n->Expand(false);
    log->mvTreeView->SetSelected(n);
    Clipboard()->Clear();
    log->ExecuteEditCommand(3);
    Expect("copied text", model.Copied(model.top[static_cast<std::size_t>(root)], n->GetExpanded()),
           Clipboard()->GetAsText().str());
  }

  // The end: the process's breakpoint, the process; then the window and the buffer
  // go, or the buffer is emptied and the window empties its tree.
  breakpoint->Detach();
  breakpoint->Release();
  host.Debugger().EndProcess(process);
  ExpectSame("what is left once the process ended", before, Baseline::Now());
  if (in.teardown) {
    TearDown();
  } else {
    MVLineBuffer->Clear();
    Expect("tree nodes once the buffer is emptied", 0, log->mvTreeView->Items()->Count());
    if (log->mvTreeView->Selected()) fuzz::Fail("a node is selected", "none", "one");
    ExpectSame("what is left once the buffer is emptied", before, Baseline::Now());
  }

  host.Debugger().Reset();
  host.InternalErrors().Clear();
  HiddenStringResources().clear();
  HexDisplayPrefix = "0x";
  Clipboard()->Clear();
  return 0;
}
