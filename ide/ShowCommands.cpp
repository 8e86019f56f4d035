// Showing what a person would see of the IDE, as the renderers draw it.
#include <algorithm>
#include <optional>
#include <string>

#include "host/IdeServices.h"
#include "host/sim/IdeMainForm.h"
#include "ide/CommandTable.h"
#include "ide/LiveCommands.h"
#include "ide/PictureFiles.h"
#include "ide/Session.h"
#include "ide/Views.h"
#include "vcl/Actions.h"
#include "vcl/Clipboard.h"
#include "vcl/ImageList.h"
#include "vcl/Menus.h"
#include "vcl/TreeView.h"

namespace ide {

namespace {
// The group given to every row in AddShowCommands, so that the show commands stand together under
// one heading.
constexpr const char* kGroup = "Showing what a person sees";

// "--png FILE" after a command that has a picture: the file's name, or nothing.
std::optional<std::string> PictureFile(Arguments& args) {
  // Without the keyword this returns before args.Done(), so the caller has to finish the arguments
  // itself on that path. With it, the arguments are finished here, and the caller must not read
  // on.
  if (!args.Keyword("--png")) return std::nullopt;
  std::string file = args.Word("FILE");
  args.Done();
  return file;
}

void ShowWindow(Session& session, Arguments& args) {
  if (std::optional<std::string> file = PictureFile(args)) {
    WriteLogWindowPicture(session, *file);
    return;
  }
  args.Done();
  // A missing window is a result to show here and not an error, so a script can check that the log
  // window is absent.
  TCustomForm* window = session.FindLogWindow();
  if (!window) {
    session.Out() << "Marvolt Log window: none\n";
    return;
  }
  session.Out() << DrawLogWindow(*window);
}

void ShowTree(Session& session, Arguments& args) {
  const bool all = args.Keyword("all");
  args.Done();
  session.Out() << DrawTree(session.LogWindowPart<TTreeView>("mvTreeView"), all);
}

void ShowEventLog(Session& session, Arguments& args) {
  args.Done();
  // The event log knows processes by id. The lambda turns each id into the session's name for it,
  // so the view prints the names that scripts use.
  session.Out() << DrawEventLog(session.Host().Debugger().EventLog(),
                                [&](int id) { return session.NameOf(id); });
}

void ShowEditor(Session& session, Arguments& args) {
  args.Done();
  session.Out() << DrawEditor(session.Host().Editor());
}

void ShowFile(Session& session, Arguments& args) {
  const std::string file = args.Word("FILE");
  args.Done();
  // Asked before drawing, so that a file nobody described gives an error that names the command to
  // describe it with, and not a view of nothing.
  if (!session.Host().Editor().HasFile(file))
    throw SessionError("file " + Excerpt(file) + " was never described (\"file " + Excerpt(file) +
                       " <<END\" does)");
  session.Out() << DrawFile(session.Host().Editor(), file);
}

void ShowCpu(Session& session, Arguments& args) {
  args.Done();
  session.Out() << DrawDisassembly(session.Host().Debugger());
}

void ShowClipboard(Session& session, Arguments& args) {
  args.Done();
  session.Out() << DrawClipboard(*Clipboard());
}

void ShowMenu(Session& session, Arguments& args) {
  // A missing word becomes the empty string, which stands below for the default menu. The word
  // "all" is tested first, so an item of that very name could not be picked out with this command.
  std::string subMenu = args.OptionalWord().value_or("");
  args.Done();
  sim::Ide& ide = session.Host().Ide();
  if (subMenu == "all") {
    session.Out() << DrawMenu(ide.MainMenuLines(), "");
    return;
  }
  if (subMenu.empty()) {
    // The menu that holds ViewCPUItem, or where it would be in a main window without it.
    TMenuItem* cpu = ide.FindItem("ViewCPUItem");
    // The parent's name is what DrawMenu gets, so ViewCPUItem is shown among its neighbours. When
    // the item or its parent is missing, the fixed name takes over.
    subMenu = cpu && cpu->Parent() ? cpu->Parent()->Name().str() : "ViewDebuggerItem";
  }
  // Drawn into a string first because an empty drawing is the sign that no item has that name. The
  // fallback name goes through the same check, so the error may name an item the user never typed.
  const std::string text = DrawMenu(ide.MainMenuLines(), subMenu);
  if (text.empty())
    throw SessionError("the IDE's menu has no item named '" + Excerpt(subMenu) + "'");
  session.Out() << text;
}

void ShowOptions(Session& session, Arguments& args) {
  if (std::optional<std::string> file = PictureFile(args)) {
    WriteOptionsPagePicture(session, *file);
    return;
  }
  args.Done();
  sim::ProjectOptionsDialog& dialog = session.OptionsDialog();
  // A closed dialog is an error, as there is nothing to look at. An open dialog without the
  // Marvolt page is an ordinary answer, given below with the page count, since that is a state a
  // script may want to see.
  if (!dialog.IsOpen())
    throw SessionError("the project options dialog is not open (\"options open\")");
  TPropertySheet* page = dialog.FindPage("TMVOptionsPage");
  if (!page) {
    session.Out() << "options dialog: no Marvolt page among its " << dialog.PageCount()
                  << " pages\n";
    return;
  }
  session.Out() << DrawOptionsPage(dialog, *page);
}

void ShowProject(Session& session, Arguments& args) {
  args.Done();
  session.Out() << DrawProject(session.Project());
}

void ShowErrors(Session& session, Arguments& args) {
  args.Done();
  session.Out() << DrawInternalErrors(session.Host().InternalErrors());
}

void ShowProcess(Session& session, Arguments& args) {
  const std::string name = args.Word("PROCESS");
  args.Done();
  sim::DebuggedProcess& process = session.Process(name);
  // Whether the process is the current one is decided by comparing addresses, so process has to
  // stay a reference to the debugger's own object; a copy would never match.
  session.Out() << DrawProcess(name, session.ProgramOf(process.Id()), process,
                               session.Host().Debugger().CurrentProcess() == &process);
  session.Out() << LiveProcessView(process);
}

void ShowProcesses(Session& session, Arguments& args) {
  args.Done();
  const auto processes = session.LiveProcesses();
  session.Out() << "processes being debugged: " << processes.size() << "\n";
  for (const auto& [name, process] : processes)
    session.Out() << "  " << name << ": process " << process->Id() << ", "
                  << (process->State() == sim::ProcessState::Stopped ? "stopped" : "running")
                  << (session.Host().Debugger().CurrentProcess() == process ? ", current" : "")
                  << "\n";
}

// The components of the IDE's menu and action list that show the image.
std::string ImageUsers(const sim::TIdeMainForm& form, int image) {
  // Two passes fill one list: first the actions of the action list, in their order, then the menu
  // items. A component is named by its own image index, so an action and a menu item with the same
  // index are both listed.
  std::string users;
  auto add = [&](const TComponent& c) { users += (users.empty() ? "" : ", ") + c.Name().str(); };
  // The null test sits in the loop's condition, so a form without an action list makes no pass.
  // Actions that are no TCustomAction are skipped by the cast.
  for (int i = 0; form.ActionList1 && i < form.ActionList1->ActionCount(); ++i)
    if (auto* action = dynamic_cast<const TCustomAction*>(form.ActionList1->Actions(i)))
      if (action->ImageIndex() == image) add(*action);
  std::vector<const TMenuItem*> items;
  if (form.MainMenu1) items.push_back(form.MainMenu1->Items());
  // Walks the menu depth first with a stack of its own instead of recursion. Children are pushed
  // last to first so that they are popped in menu order: for A, B, C the stack gets C, B, A, and A
  // with everything below it is visited before B.
  while (!items.empty()) {
    const TMenuItem* item = items.back();
    items.pop_back();
    for (int i = item->Count() - 1; i >= 0; --i)
      items.push_back(item->Items(i));
    // The root that holds the top-level items has no parent. It is no item a person sees, so it is
    // walked through but never named.
    if (item->Parent() && item->ImageIndex() == image) add(*item);
  }
  return users.empty() ? "shown by nothing" : "shown by " + users;
}

// The IDE's images after the package merged its own into them: which are the main
// window's, which came later, and what shows each.
void ShowImages(Session& session, Arguments& args) {
  const sim::TIdeMainForm* form = session.Host().Ide().MainForm();
  if (!form || !form->ImageList1) {
    args.Done();
    session.Out() << "IDE images: none, there is no main window\n";
    return;
  }
  const TCustomImageList& images = *form->ImageList1;
  const int count = images.Count();
  // The main window's images come first and merged ones follow, so an index below own is the
  // window's. The smaller value keeps the merged count from going negative when the list is short:
  // were kOwnImageCount 10, 12 images would give 10 and 2, and 4 images 4 and 0.
  const int own = std::min(count, sim::TIdeMainForm::kOwnImageCount);
  std::optional<int> drawn;
  // An empty list would make the upper bound -1, so it is held at 0. Index 0 then fits the range
  // though there is no image 0, and the check after args.Done() turns that case into an error of
  // its own.
  if (!args.Empty()) drawn = static_cast<int>(args.Number("INDEX", 0, std::max(0, count - 1)));
  args.Done();
  if (drawn && count == 0) throw SessionError("the IDE has no images to draw");
  std::ostream& out = session.Out();
  out << "IDE images: " << count << " (" << own << " of the main window, " << count - own
      << " merged)\n";
  // One loop serves both forms: with INDEX 5 it runs from 5 to below 6, without one from 0 to
  // below count. Only a chosen image has its rows drawn; the full list keeps to one line for each
  // image.
  for (int i = drawn.value_or(0); i < (drawn ? *drawn + 1 : count); ++i) {
    out << "  #" << i << (i < own ? " own, " : " merged, ") << ImageUsers(*form, i) << "\n";
    if (drawn)
      for (const std::string& row : images.RenderAsText(i))
        out << "    |" << row << "\n";
  }
}

void ShowIde(Session& session, Arguments& args) {
  args.Done();
  sim::HostEnvironment& host = session.Host();
  sim::Ide& ide = host.Ide();
  std::ostream& out = session.Out();
  // The main form is tested first, so the menu is searched for ViewCPUItem only while there is a
  // window to hold it.
  out << "main window: "
      << (!ide.MainForm()               ? "none"
          : ide.FindItem("ViewCPUItem") ? "up, with ViewCPUItem"
                                        : "up, without ViewCPUItem")
      << "\n";
  out << "Marvolt installed: " << (MVInstalled ? "yes" : "no") << "\n";
  out << "package: startup component " << (session.Package().ProductStartup() ? "made" : "none")
      << ", line buffer " << (session.Package().LineBuffer() ? "made" : "none") << "\n";
  std::string classes;
  for (const sim::DesktopClass& c : host.Desktop().FormClasses())
    classes += (classes.empty() ? "" : ", ") + c.desktopName + " (" + c.formClass->Name() + ")";
  out << "desktop window classes: " << (classes.empty() ? "none" : classes) << "\n";
  std::string variables;
  // Lists each registered variable, filled or not. An entry stays in the list while FormOf gives
  // nothing for it, and is then marked "(empty)".
  for (const sim::FormRegistry::Entry& e : ide.Forms().Entries())
    variables += (variables.empty() ? "" : ", ") + e.name +
                 (ide.Forms().FormOf(e.name) ? " (holds a window)" : " (empty)");
  out << "form variables: " << (variables.empty() ? "none" : variables) << "\n";
  std::string pages;
  for (const TClassInfo* c : ide.PropertySheetClasses().Classes())
    pages += (pages.empty() ? "" : ", ") + std::string(c->Name());
  out << "options page classes: " << (pages.empty() ? "none" : pages) << "\n";
}
}  // namespace

// The argument text of a row and the parsing in its handler are written separately and have to be
// changed together: "[--png FILE]" matches the PictureFile call in ShowWindow and ShowOptions, and
// "[ITEM|all]" the optional word in ShowMenu.
void AddShowCommands(CommandTable& table) {
  table.Add({kGroup, "show window", "[--png FILE]",
             "the log window: caption, state, toolbar, menu, tree", ShowWindow, true, false,
             "--png: its picture as a person sees it, a PNG file"});
  table.Add(
      {kGroup, "show tree", "[all]", "the log window's tree (all: hidden nodes too)", ShowTree});
  table.Add({kGroup, "show eventlog", "", "the debugger's event log", ShowEventLog});
  table.Add({kGroup, "show editor", "", "the editor's current file and line, the open files",
             ShowEditor});
  table.Add({kGroup, "show file", "FILE", "a file's text with line numbers", ShowFile});
  table.Add({kGroup, "show cpu", "", "the disassembly view's address", ShowCpu});
  table.Add({kGroup, "show clipboard", "", "the clipboard's text", ShowClipboard});
  table.Add({kGroup, "show menu", "[ITEM|all]",
             "the IDE's menu around ViewCPUItem (or ITEM, or all)", ShowMenu});
  table.Add({kGroup, "show options", "[--png FILE]",
             "the Marvolt page: boxes, enabled states, colours", ShowOptions, true, false,
             "--png: its picture as a person sees it, a PNG file"});
  table.Add(
      {kGroup, "show project", "", "the project's options and override flags", ShowProject, false});
  table.Add({kGroup, "show errors", "", "the internal errors the host has recorded", ShowErrors});
  table.Add({kGroup, "show process", "PROCESS",
             "a process: state, SourcePath, __MV_DBG_SRCPATH; a real one's pid, width, modules",
             ShowProcess});
  table.Add({kGroup, "show processes", "", "the processes being debugged", ShowProcesses});
  table.Add({kGroup, "show ide", "", "what the package has put into the IDE", ShowIde, false});
  table.Add({kGroup, "show images", "[INDEX]", "the IDE's images: its own, merged, what shows each",
             ShowImages, true, false, "INDEX draws that image"});
}

}  // namespace ide
