// What the user does in the IDE: choosing from the IDE's menu, and working with the
// Marvolt Log window (its tree, context menu, toolbar and the IDE's copy command),
// which the program reaches through the component library by the names of the window's
// form resource.
#include <algorithm>
#include <cctype>

#include "host/Desktop.h"
#include "host/sim/Desktop.h"
#include "host/sim/IdeMainForm.h"
#include "host/sim/MenuListing.h"
#include "ide/CommandTable.h"
#include "ide/Session.h"
#include "ide/Views.h"
#include "vcl/Buttons.h"
#include "vcl/Clipboard.h"
#include "vcl/Menus.h"
#include "vcl/SysUtils.h"
#include "vcl/TreeView.h"

namespace ide {

namespace {
constexpr const char* kMenuGroup = "The IDE's menu";
constexpr const char* kGroup = "The Marvolt Log window";

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 0x7F are where char is signed.
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A caption as the user reads it: without the '&' that marks its accelerator key.
std::string Plain(const std::string& caption) {
  std::string text;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // An '&' is dropped when another character follows it, so "&Run" gives "Run". Of a doubled one
    // the first is kept and the second dropped, so "Save && Exit" gives "Save & Exit".
    if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] != '&') continue;
    text += caption[i];
  }
  return text;
}

void Menu(Session& session, Arguments& args) {
  const std::string wanted = args.Word("ITEM");
  args.Done();
  sim::Ide& ide = session.Host().Ide();
  const std::vector<sim::MenuLine> lines = ide.MainMenuLines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const sim::MenuLine& line = lines[i];
    // Name and caption are both compared without regard to case, and the first match in menu order
    // decides. If that item cannot be chosen, the command says so and ends; a later item with the
    // same caption is not tried.
    if (Lower(line.name) != Lower(wanted) && Lower(Plain(line.caption)) != Lower(wanted)) continue;
    std::string path = Plain(line.caption);
    // Walks back from the item to collect its parents: the nearest earlier line of smaller depth
    // is the parent, and the search goes on from its depth. For lines View (0), Windows (1), Log
    // (1), Tools (1), CPU (2), it starts at depth 2, takes Tools, passes over Log and Windows,
    // takes View and stops at depth 0, giving "View > Tools > CPU".
    for (std::size_t j = i, depth = static_cast<std::size_t>(line.depth); depth > 0 && j-- > 0;)
      if (static_cast<std::size_t>(lines[j].depth) < depth) {
        depth = static_cast<std::size_t>(lines[j].depth);
        path = Plain(lines[j].caption) + " > " + path;
      }
    // The length of the record before the click marks where new entries start, so only what this
    // click ran is printed. The main form is looked up again afterwards and not kept across the
    // click.
    const std::size_t executedBefore = ide.MainForm() ? ide.MainForm()->Executed().size() : 0;
    if (!ide.ClickMenuItem(line.name)) {
      session.Out() << path << ": disabled or hidden, so the user cannot choose it\n";
      return;
    }
    session.Out() << "chosen: " << path << "\n";
    if (ide.MainForm())
      for (std::size_t k = executedBefore; k < ide.MainForm()->Executed().size(); ++k)
        session.Out() << "the IDE runs " << ide.MainForm()->Executed()[k] << "\n";
    return;
  }
  throw SessionError("the IDE's menu has no item '" + Excerpt(wanted) + "'");
}

TTreeView& Tree(Session& session) {
  return session.LogWindowPart<TTreeView>("mvTreeView");
}

// The node at a position the user can see and click.
TTreeNode& VisibleNode(Session& session, Arguments& args) {
  TTreeView& tree = Tree(session);
  const int count = tree.Items()->Count();
  // An empty tree has no valid position, and count - 1 would give Number an upper bound of -1. The
  // argument is still taken as a word, then the error tells the real reason.
  if (count == 0) {
    args.Word("POSITION");
    throw SessionError("the tree is empty");
  }
  const auto position = static_cast<int>(args.Number("POSITION", 0, count - 1));
  TTreeNode* node = tree.Items()->GetNodeFromIndex(position);
  if (!node) throw SessionError("no node at position " + std::to_string(position));
  // Positions count hidden nodes too, so a number within range may belong to a node under a
  // collapsed parent. A user could not click that one, so it is refused.
  if (!node->IsVisible())
    throw SessionError("node #" + std::to_string(position) +
                       " is hidden under a collapsed node: expand its parent first");
  return *node;
}

void Select(Session& session, Arguments& args) {
  // "none" has to be tried before VisibleNode, which would read the word as a position. It also
  // works on an empty tree, where a position is an error.
  if (args.Keyword("none")) {
    args.Done();
    Tree(session).SetSelected(nullptr);
    session.Out() << "nothing selected\n";
    return;
  }
  TTreeNode& node = VisibleNode(session, args);
  args.Done();
  Tree(session).SetSelected(&node);
  session.Out() << "selected #" << node.AbsoluteIndex();
  if (!node.Text().IsEmpty()) session.Out() << " " << node.Text().str();
  session.Out() << "\n";
}

void Expand(Session& session, Arguments& args, bool expand) {
  TTreeNode& node = VisibleNode(session, args);
  args.Done();
  // Refused for a node without children, since there would be nothing to open or close and the
  // output would still claim a change.
  if (!node.HasChildren())
    throw SessionError("node #" + std::to_string(node.AbsoluteIndex()) + " has no children");
  if (expand)
    node.Expand(false);
  else
    node.Collapse(false);
  session.Out() << "#" << node.AbsoluteIndex() << (expand ? " expanded" : " collapsed") << "\n";
}

// Runs a navigation command and says where it took the user.
template <class Action>
void Navigate(Session& session, Action action) {
  sim::SimEditor& editor = session.Host().Editor();
  sim::SimDebugger& debugger = session.Host().Debugger();
  // Counts are compared, not the last request itself, because going to the same place twice leaves
  // an equal request and would look as if nothing had happened.
  const int shown = editor.ShowErrorCount();
  const int disassembled = debugger.DisassemblyViewCount();
  action();
  if (editor.ShowErrorCount() != shown) {
    // The changed count shows that a request was made, so there is one to dereference. It is
    // copied before the views are drawn.
    const sim::ShowErrorRequest request = *editor.LastShowError();
    session.Out() << DrawShowErrorRequest(request);
    const std::optional<sim::EditorCursor> cursor = editor.Cursor();
    // The request alone does not prove that the editor moved. The cursor is drawn only if file,
    // line and column all match it, with the file compared as a file name; otherwise the output
    // says that the cursor stays.
    if (cursor && AnsiCompareFileName(cursor->file, request.file) == 0 &&
        cursor->line == request.line && cursor->column == request.column)
      session.Out() << DrawCursor(editor);
    else
      session.Out() << "editor: the cursor stays\n";
  } else if (debugger.DisassemblyViewCount() != disassembled)
    session.Out() << "disassembly view at "
                  << sim::HexAddress(debugger.LastDisassemblyView()->address) << "\n";
  else
    session.Out() << "nothing opens\n";
}

void ClickItem(Session& session, const char* name) {
  TMenuItem& item = session.LogWindowPart<TMenuItem>(name);
  item.Click();
}

void ViewSource(Session& session, Arguments& args) {
  args.Done();
  // The click is handed over as a lambda so that Navigate can read its counters first. Done before
  // the call, its effect would be missed and the answer would be "nothing opens".
  Navigate(session, [&] { ClickItem(session, "ViewSourceItem"); });
}

void EditSource(Session& session, Arguments& args) {
  args.Done();
  Navigate(session, [&] { ClickItem(session, "EditSourceItem"); });
}

void DoubleClick(Session& session, Arguments& args) {
  TTreeNode& node = VisibleNode(session, args);
  args.Done();
  TTreeView& tree = Tree(session);
  tree.SetSelected(&node);  // the first click of the two selects the node
  // Selecting happens outside the action, so only what the double click itself opens is reported.
  Navigate(session, [&] { tree.DblClick(); });
}

void Copy(Session& session, Arguments& args) {
  args.Done();
  // The edit commands below take a TDesktopForm, so a window of another kind cannot be asked for a
  // copy.
  auto* window = dynamic_cast<TDesktopForm*>(&session.LogWindow());
  if (!window) throw SessionError("the Marvolt Log window is no desktop window");
  TClipboard& clipboard = *Clipboard();
  // Kept beside the text because a clipboard without text and one with an empty text may read
  // alike; a change between the two still counts as new.
  const bool had = clipboard.HasText();
  const AnsiString before = clipboard.AsText();  // shares the text: a long one is not copied
  // The window is asked whether it offers the copy before it is told to do it, so the command is
  // not forced on a window that has it disabled.
  if (!sim::Desktop::QueryEditState(*window).Contains(kEditCommandCopy)) {
    session.Out() << "the window offers no copy\n";
    return;
  }
  sim::Desktop::ExecuteEditCommand(*window, kEditCommandCopy);
  const AnsiString after = clipboard.AsText();
  // A shared buffer settles the matter without comparing a long text byte by byte. Equal text in
  // another buffer counts as unchanged too, so copying "abc" over "abc" is reported as no change.
  if (clipboard.HasText() == had && (after.SharesBufferWith(before) || after == before))
    session.Out() << "copy: the clipboard is unchanged\n";
  else
    session.Out() << "copy: the clipboard holds new text\n";
}

void Toggle(Session& session, Arguments& args) {
  const std::string which = args.Choice("SWITCH", {"stop", "clear"});
  // The result is ignored since "from" is optional: "toggle stop menu" and "toggle stop from menu"
  // do the same.
  args.Keyword("from");
  const std::string where = args.Choice("WHERE", {"menu", "toolbar"});
  args.Done();
  const bool stop = which == "stop";
  const char* itemName = stop ? "StopOnEventItem" : "ClearOnStartupItem";
  const char* buttonName = stop ? "tbStop" : "tbClear";
  // Only one control is clicked, but the state of both is printed below, so the output shows
  // whether the menu item and the button agree.
  if (where == "menu")
    ClickItem(session, itemName);
  else
    session.LogWindowPart<TSpeedButton>(buttonName).Click();
  // The controls as the window has them now, visible or not: no idle-time update is
  // assumed to have brought them along.
  const bool checked = session.LogWindowPart<TMenuItem>(itemName).Checked();
  const bool down = session.LogWindowPart<TSpeedButton>(buttonName).Down();
  session.Out() << (stop ? "Stop on Marvolt Errors" : "Clear Log on Run") << " toggled from the "
                << where << ": " << itemName << (checked ? " checked" : " unchecked") << ", "
                << buttonName << (down ? " down" : " up") << "\n";
}

void CloseWindow(Session& session, Arguments& args) {
  args.Done();
  // Closing only hides the window, so it can still be asked for its visibility afterwards; the
  // printed state is read from it and not assumed.
  ClickItem(session, "CloseWindowItem");
  session.Out() << "Close Window: the window is "
                << (session.LogWindow().Visible() ? "visible" : "hidden") << "\n";
}

void FreeWindow(Session& session, Arguments& args) {
  args.Done();
  // The result is dropped. The call gives a reference, so it can return only when there is a
  // window, and the freeing below is not reached without one.
  session.LogWindow();
  if (!session.Host().Ide().Forms().FreeForm(kLogWindowName))
    throw SessionError("the desktop has no Marvolt Log window to free");
  session.Out() << "the desktop frees the Marvolt Log window\n";
}
}  // namespace

// Expand takes a third argument that a table handler does not have, so two lambdas fix it to true
// and false and both commands share one body.
void AddUserCommands(CommandTable& table) {
  table.Add(
      {kMenuGroup, "menu", "ITEM", "the user chooses a main-menu item by caption or name", Menu});
  table.Add({kGroup, "select", "POSITION|none",
             "the user clicks the node at that position (from 0)", Select});
  table.Add({kGroup, "expand", "POSITION", "the user expands the node",
             [](Session& s, Arguments& a) { Expand(s, a, true); }});
  table.Add({kGroup, "collapse", "POSITION", "the user collapses the node",
             [](Session& s, Arguments& a) { Expand(s, a, false); }});
  table.Add({kGroup, "double-click", "POSITION", "the user double-clicks the node", DoubleClick});
  table.Add(
      {kGroup, "view-source", "", "context menu: View Source for the selected node", ViewSource});
  table.Add(
      {kGroup, "edit-source", "", "context menu: Edit Source for the selected node", EditSource});
  table.Add({kGroup, "copy", "", "Edit > Copy while the window has the focus", Copy});
  table.Add({kGroup, "toggle", "stop|clear [from] menu|toolbar",
             "Stop on Marvolt Errors or Clear Log on Run", Toggle});
  table.Add(
      {kGroup, "close-window", "", "context menu: Close Window (hides the window)", CloseWindow});
  table.Add({kGroup, "free-window", "", "the desktop frees the window", FreeWindow});
}

}  // namespace ide
