/*
 * Turns the state of the simulated host, its forms and its project into text, which is returned as
 * strings; nothing here prints. The larger views are put together from smaller ones: the log
 * window draws its toolbar, menu and tree, and the editor view starts with the cursor view. Source
 * text comes through one lookup that prefers an open buffer to the file, so the cursor and file
 * views agree. The project view is driven by a table of switches. The functions can be called in
 * any order, and a missing window part, file or cursor is handled without an exception being
 * thrown here.
 */
#include "ide/Views.h"

#include <cstdio>
#include <sstream>

#include "host/sim/KernelObjectCounts.h"
#include "vcl/Buttons.h"
#include "vcl/Menus.h"

namespace ide {

namespace {
std::string Hex(std::int32_t address) {
  return sim::HexAddress(address);
}

std::string OnOff(bool on) {
  return on ? "on" : "off";
}

// "   14 | text" for a source line.
std::string SourceLine(int number, const std::string& text) {
  // The width of 5 is a minimum, so 123456 widens the prefix instead of being cut. The longest int
  // takes 11 characters, which makes 16 with the blanks and bar and still fits. The text is
  // appended outside the buffer, so its length does not matter here.
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "  %5d | ", number);
  return prefix + text + "\n";
}

// The result is borrowed from the editor, not a copy, and may be null when there is neither a
// buffer nor a file; both callers test for that.
const std::vector<std::string>* LinesOf(const sim::SimEditor& editor, const std::string& name) {
  if (const sim::SimEditBuffer* buffer = editor.Find(name)) return &buffer->Lines();
  return editor.FileLines(name);
}

// The pointer cast gives null both for an absent component and for one of another type, so either
// reads as "missing".
std::string ButtonState(TCustomForm& window, const char* name) {
  auto* button = dynamic_cast<TSpeedButton*>(window.FindComponent(name));
  if (!button) return std::string(name) + " missing";
  return std::string(name) + (button->Down() ? " down" : " up") + " (image " +
         std::to_string(button->ImageIndex()) + ")";
}
}  // namespace

// Exactly 1 takes the singular; 0 takes the plural, as in "0 lines".
std::string Plural(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The verb travels with the noun so that both agree with the count: "1 ... object remains" but "2
// ... objects remain".
std::string KernelBreakpointsLeft() {
  return Plural(sim::LiveKernelObjects().breakpoints, "error-event breakpoint object remains",
                "error-event breakpoint objects remain") +
         " in the kernel";
}

// say "hi" comes out as "say ""hi""". Other characters, line breaks included, pass through
// unchanged.
std::string Quote(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

std::string InternalErrorText(const sim::InternalErrorReport& report) {
  return report.condition + " in " + report.file;
}

std::string DrawInternalErrors(const sim::InternalErrorLog& log) {
  std::string text = "internal errors: " + std::to_string(log.Reports().size()) + "\n";
  for (const sim::InternalErrorReport& report : log.Reports())
    text += "  " + InternalErrorText(report) + "\n";
  return text;
}

std::string DrawTreeNode(const TTreeNode& node, bool selected) {
  std::string line = selected ? "> " : "  ";
  line += std::string(4 * static_cast<std::size_t>(node.Level()), ' ');
  // A childless node gets four blanks, as wide as "[-] ", so that the numbers of siblings line up.
  // A selected, expanded node at level 1 with position 3 and text A gives "> ", four blanks, then
  // "[-] #3 A".
  line += !node.HasChildren() ? "    " : node.Expanded() ? "[-] " : "[+] ";
  line += "#" + std::to_string(node.AbsoluteIndex());
  if (!node.Text().IsEmpty()) line += " " + node.Text().str();
  return line + "\n";
}

std::string DrawTree(const TCustomTreeView& tree, bool all) {
  std::string lines;
  int shown = 0;
  const TTreeNode* selected = tree.Selected();
  // Collapsed subtrees are passed over, not walked: the view costs what it draws.
  for (const TTreeNode* node = tree.Items()->GetFirstNode(); node;
       node = all ? node->GetNext() : node->GetNextVisible()) {
    ++shown;
    lines += DrawTreeNode(*node, node == selected);
  }
  // The head is made after the walk because it needs the number of lines drawn. Count() covers
  // hidden nodes too: five nodes with two under a collapsed one give "tree: 5 nodes, 3 shown".
  const int count = tree.Items()->Count();
  std::string head = "tree: " + Plural(static_cast<std::size_t>(count), "node", "nodes");
  if (!all && shown != count) head += ", " + std::to_string(shown) + " shown";
  if (!selected) head += ", none selected";
  return head + "\n" + lines;
}

// The parts are found by component name and checked by type. A missing button is reported in the
// text, whereas a missing menu or tree leaves its section out.
std::string DrawLogWindow(TCustomForm& window) {
  std::string text = "window " + Quote(window.Caption().view()) + ": ";
  text +=
      window.Visible() ? (window.Active() ? "visible, active" : "visible, not active") : "hidden";
  text += "\n";
  text +=
      "toolbar: " + ButtonState(window, "tbStop") + ", " + ButtonState(window, "tbClear") + "\n";
  if (auto* popup = dynamic_cast<TPopupMenu*>(window.FindComponent("MVLogPopupMenu"))) {
    text += "context menu:\n";
    // The printed menu is a single string of several lines, so it is split again to indent them
    // under the heading.
    std::istringstream menu(sim::PrintMenu(sim::ListMenu(*popup, nullptr)));
    for (std::string line; std::getline(menu, line);)
      text += "  " + line + "\n";
  }
  if (auto* tree = dynamic_cast<TCustomTreeView*>(window.FindComponent("mvTreeView")))
    text += DrawTree(*tree, false);
  return text;
}

// A line with process id 0 is shown under "-" and nameOf is not called for it, so the callback
// need not handle 0.
std::string DrawEventLog(const std::vector<sim::EventLogLine>& lines,
                         const std::function<std::string(int)>& nameOf) {
  std::string text = "event log: " + Plural(lines.size(), "line", "lines") + "\n";
  for (const sim::EventLogLine& line : lines)
    text += "  " + (line.processId ? nameOf(line.processId) : std::string("-")) + ": " + line.text +
            "\n";
  return text;
}

std::string DrawClipboard(const TClipboard& clipboard) {
  if (!clipboard.HasText()) return "clipboard: empty\n";
  // The view below points into this string, so it must stay alive until the last line has been
  // copied.
  const AnsiString held = clipboard.AsText();
  const std::string_view all = held.view();
  std::string lines;
  std::size_t count = 0;
  // For "a", CR LF, "b" the first pass copies "a" and moves start to 3; the second finds no
  // separator, copies "b" and leaves. Text that ends in CR LF therefore shows a final empty line,
  // and a lone LF does not split.
  for (std::size_t start = 0;; ++count) {
    const std::size_t end = all.find("\r\n", start);
    lines += "  |";
    lines +=
        all.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    lines += '\n';
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
  // The break skips the loop's own increment, so the last line is counted here.
  ++count;
  return "clipboard: " + Plural(count, "line", "lines") +
         (count > 1 ? ", CR LF between them" : "") + "\n" + lines;
}

std::string DrawMenu(const std::vector<sim::MenuLine>& lines, std::string_view subMenu) {
  if (subMenu.empty()) return sim::PrintMenu(lines);
  std::vector<sim::MenuLine> part;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].name != subMenu) continue;
    part.push_back(lines[i]);
    // The sub-items are the following lines that lie deeper than the entry. With depths 1, 2, 3,
    // 2, 1 the entry takes the next three and stops at the second 1. Just the first entry of that
    // name is used.
    for (std::size_t j = i + 1; j < lines.size() && lines[j].depth > lines[i].depth; ++j)
      part.push_back(lines[j]);
    break;
  }
  // Shown from the sub-menu's own depth, so that it reads the same wherever it sits.
  const int base = part.empty() ? 0 : part.front().depth;
  // The copies are changed, not the caller's lines: depths 1, 2, 3, 2 become 0, 1, 2, 1.
  for (sim::MenuLine& line : part)
    line.depth -= base;
  return sim::PrintMenu(part);
}

std::string DrawCursor(const sim::SimEditor& editor) {
  const std::optional<sim::EditorCursor> cursor = editor.Cursor();
  if (!cursor) return "editor: no file shown\n";
  std::string text = "editor: " + cursor->file + " line " + std::to_string(cursor->line) +
                     ", column " + std::to_string(cursor->column) + "\n";
  const std::vector<std::string>* lines = LinesOf(editor, cursor->file);
  // Cursor lines count from 1 and the vector from 0. A cursor outside the text, or in a file with
  // no text to be found, still gets its position line but no source line.
  if (lines && cursor->line >= 1 && cursor->line <= static_cast<int>(lines->size()))
    text += SourceLine(cursor->line, (*lines)[static_cast<std::size_t>(cursor->line - 1)]);
  return text;
}

std::string DrawShowErrorRequest(const sim::ShowErrorRequest& request) {
  // The modes are formatted by their stream operator, so they pass through a stream to become a
  // string.
  std::ostringstream modes;
  modes << request.modes;
  return "ShowError " + request.file + " line " + std::to_string(request.line) + ", column " +
         std::to_string(request.column) + ", arg " + std::to_string(request.arg) + ", modes " +
         modes.str() + ", " +
         (request.form ? "form " + request.form->Name().str() : std::string("no form")) + "\n";
}

std::string DrawEditor(const sim::SimEditor& editor) {
  std::string text = DrawCursor(editor);
  std::string open;
  for (const sim::SimEditBuffer* buffer : editor.Buffers())
    open += (open.empty() ? "" : ", ") + buffer->GetFileName().str();
  return text + "open files: " + (open.empty() ? "none" : open) + "\n";
}

std::string DrawFile(const sim::SimEditor& editor, const std::string& name) {
  const std::vector<std::string>* lines = LinesOf(editor, name);
  if (!lines) return "file " + name + ": no such file\n";
  // LinesOf does not tell where the lines came from, so the buffer is looked up again: an open
  // file is shown under the buffer's own name and marked ", open".
  const sim::SimEditBuffer* buffer = editor.Find(name);
  std::string text = (buffer ? buffer->GetFileName().str() : name) + ": " +
                     Plural(lines->size(), "line", "lines") + (buffer ? ", open" : "") + "\n";
  for (std::size_t i = 0; i < lines->size(); ++i)
    text += SourceLine(static_cast<int>(i + 1), (*lines)[i]);
  return text;
}

std::string DrawDisassembly(const sim::SimDebugger& debugger) {
  const std::optional<sim::DisassemblyRequest> view = debugger.LastDisassemblyView();
  if (!view) return "disassembly view: never opened\n";
  return "disassembly view: at " + Hex(view->address) + " (opened " +
         Plural(static_cast<std::size_t>(debugger.DisassemblyViewCount()), "time", "times") + ")\n";
}

// Any state other than Stopped reads as "running". The process object's SourcePath and the string
// read at the program's symbol are printed one after the other, so a difference between them
// shows.
std::string DrawProcess(const std::string& name, const std::string& programName,
                        sim::DebuggedProcess& process, bool current) {
  std::string text = name + ": process " + std::to_string(process.Id()) + " of " + programName +
                     ", " +
                     (process.State() == sim::ProcessState::Stopped ? "stopped" : "running") +
                     (current ? ", current" : "") + "\n";
  text += "  SourcePath " + Quote(process.SourcePath.view()) + "\n";
  // Address 0 stands for a symbol the program lacks, and in that case no memory is read.
  const std::int32_t variable = process.Answers().SymbolAddress("__MV_DBG_SRCPATH");
  if (variable)
    text += "  __MV_DBG_SRCPATH at " + Hex(variable) + " " +
            Quote(process.ReadString(variable, 4096)) + "\n";
  else
    text += "  no __MV_DBG_SRCPATH in the program\n";
  text +=
      "  error-event breakpoints the kernel keeps: " + std::to_string(process.BreakpointCount()) +
      "\n";
  return text;
}

std::string DrawOptionsPage(const sim::ProjectOptionsDialog& dialog, const TPropertySheet& page) {
  std::string text = std::string("options dialog, ") +
                     (dialog.Mode() == sim::OptionsEditMode::Override ? "override" : "normal") +
                     " editing, page " + Quote(page.Caption().view()) + ":\n";
  std::istringstream lines(dialog.Print(page));
  // getline drops the line ends, so one is put back after each indented line, whether or not the
  // page's text ended in one.
  for (std::string line; std::getline(lines, line);)
    text += "  " + line + "\n";
  return text;
}

// The table is built on the first call and lives until the program ends, so the reference may be
// kept. Row order is the order of printing. A nonzero option number is used as an index into the
// project's Overridden flags and must be within their range.
const std::vector<ProjectSwitch>& ProjectSwitches() {
  static const std::vector<ProjectSwitch> switches = {
      {"ValidateAccesses", 44, &TProjectOptions::ValidateAccesses},
      {"ValidateThis", 45, &TProjectOptions::ValidateThis},
      {"ValidatePointers", 46, &TProjectOptions::ValidatePointers},
      {"MVEnabled", 0, &TProjectOptions::MVEnabled},
  };
  return switches;
}

std::string DrawProject(const sim::Project& project) {
  // The member pointer in a row picks the same switch out of whichever options object is passed,
  // so the project's own and its inherited values are listed in the same order.
  auto values = [](const TProjectOptions& options) {
    std::string text;
    for (const ProjectSwitch& s : ProjectSwitches())
      text += std::string(text.empty() ? "" : ", ") + s.name + " " + OnOff(options.*s.value);
    return text;
  };
  std::string text = "project options: " + values(project.Options) + "\n";
  text += "inherited options: " + values(project.InheritedOptions) + "\n";
  std::string flags;
  // Rows with number 0 are skipped, so MVEnabled does not appear here. The line reads, for
  // example, "overridden: 44 ValidateAccesses yes, 45 ValidateThis no, 46 ValidatePointers no".
  for (const ProjectSwitch& s : ProjectSwitches())
    if (s.optionNumber)
      flags += std::string(flags.empty() ? "" : ", ") + std::to_string(s.optionNumber) + " " +
               s.name + " " +
               (project.Overridden[static_cast<std::size_t>(s.optionNumber)] ? "yes" : "no");
  return text + "overridden: " + flags + "\n";
}

}  // namespace ide
