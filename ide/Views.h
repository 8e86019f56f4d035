// What a person would see, as plain text that stays the same from run to run (no
// pointers, no timings), so that transcripts can be compared.
//
// The tree is drawn one node a line, in pre-order: "> " marks the selected node, each
// level indents by four blanks, "[+]" is a collapsed node with children, "[-]" an
// expanded one, and "#N" is the node's absolute position (from 0), which is what
// "select N" takes.  Nodes under a collapsed node are not shown unless all are asked for.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/PropertySheets.h"
#include "host/sim/DebuggedProcess.h"
#include "host/sim/InternalErrors.h"
#include "host/sim/MenuListing.h"
#include "host/sim/Project.h"
#include "host/sim/ProjectOptionsDialog.h"
#include "host/sim/SimDebugger.h"
#include "host/sim/SimEditor.h"
#include "vcl/Clipboard.h"
#include "vcl/Forms.h"
#include "vcl/TreeView.h"

namespace ide {

// "IsOk(DbkRet) in Mvcmds.cpp": the condition and the unit, not the source line, which
// moves whenever the unit is edited.
std::string InternalErrorText(const sim::InternalErrorReport& report);
std::string DrawInternalErrors(const sim::InternalErrorLog& log);

// One tree node's line, as described above.
std::string DrawTreeNode(const TTreeNode& node, bool selected);
// "tree: N nodes" (and how many are shown), then the nodes.
std::string DrawTree(const TCustomTreeView& tree, bool all);
// The log window: its caption and whether it is visible and active, its toolbar
// buttons (down or up, with the image they show), its context menu with the check
// marks, and its tree as a person sees it.
std::string DrawLogWindow(TCustomForm& window);

std::string DrawEventLog(const std::vector<sim::EventLogLine>& lines,
                         const std::function<std::string(int processId)>& nameOf);
// Each line of the clipboard's text (split at CR LF) after a "|", so that leading
// blanks show.
std::string DrawClipboard(const TClipboard& clipboard);
// The menu lines from the entry named subMenu to the end of its sub-items; the whole
// menu when subMenu is empty.
std::string DrawMenu(const std::vector<sim::MenuLine>& lines, std::string_view subMenu);

// Where the editor's cursor is, with the text of that line, and the open files.
std::string DrawEditor(const sim::SimEditor& editor);
// The file's text with line numbers (the open buffer's, else the file system's).
std::string DrawFile(const sim::SimEditor& editor, const std::string& name);
std::string DrawDisassembly(const sim::SimDebugger& debugger);
// The editor's cursor line alone: "editor: FILE line L, column C" and the line's text.
std::string DrawCursor(const sim::SimEditor& editor);
// What a ShowError asked of the editor: "ShowError FILE line L, column C, arg A, modes
// {2, 6}, no form" (or "form NAME", the window the request came from).
std::string DrawShowErrorRequest(const sim::ShowErrorRequest& request);

std::string DrawProcess(const std::string& name, const std::string& programName,
                        sim::DebuggedProcess& process, bool current);

std::string DrawOptionsPage(const sim::ProjectOptionsDialog& dialog, const TPropertySheet& page);
std::string DrawProject(const sim::Project& project);

// The four switches of the project's options, by the names scripts use for them.
struct ProjectSwitch {
  const char* name;
  int optionNumber;  // 0 for the master switch, which has no override flag
  bool TProjectOptions::*value;
};
const std::vector<ProjectSwitch>& ProjectSwitches();

// A quoted text as scripts write one ("" for a quote inside).
std::string Quote(std::string_view text);

// "1 line", "2 lines": a count with its noun in the right number.
std::string Plural(long long n, const char* one, const char* many);
// "N error-event breakpoint objects remain in the kernel", as the kernel counts them now.
std::string KernelBreakpointsLeft();

}  // namespace ide
