// The "Marvolt Log" window: a dockable tool window of the IDE that shows every message
// line of the log as a tree, one root node per report, and carries the switches that
// decide what happens around a caught error.
//
// At most one window exists; the rest of the package reaches it only through
// GetMarvoltLog and GetMarvoltLogRef, which create it when there is none.  The window
// follows the line buffer's events, so MVLineBuffer must exist before the first window
// is created and outlive every window.
#pragma once

#include <cstdint>
#include <string>

#include "host/Desktop.h"
#include "store/Mvline.h"
#include "vcl/Actions.h"
#include "vcl/ImageList.h"
#include "vcl/Menus.h"
#include "vcl/TreeView.h"

// The window's components, in the order of its members.
#define TMARVOLTLOG_FIELDS(F)      \
  F(TTreeView, mvTreeView)         \
  F(TPopupMenu, MVLogPopupMenu)    \
  F(TMenuItem, Dockable1)          \
  F(TMenuItem, ZoomWindow1)        \
  F(TMenuItem, N1)                 \
  F(TMenuItem, ViewSourceItem)     \
  F(TMenuItem, EditSourceItem)     \
  F(TMenuItem, StopOnEventItem)    \
  F(TMenuItem, CloseWindowItem)    \
  F(TMenuItem, ClearOnStartupItem) \
  F(TMenuItem, N2)                 \
  F(TMenuItem, N3)                 \
  F(TMenuItem, StayonTop1)         \
  F(TActionList, MVActionList)     \
  F(TAction, StopOnMVErrorsAction) \
  F(TAction, ClearOnStartupAction) \
  F(TImageList, MVLogImages)       \
  F(TCommandButton, tbStop)        \
  F(TCommandButton, tbClear)       \
  F(TMenuItem, Toolbar3)

class TMarvoltLog : public TDockableToolbarForm {
 public:
  DECLARE_CLASS_INFO

  PUBLISHED_FIELDS(TMarvoltLog, TMARVOLTLOG_FIELDS)

  // Not saved anywhere: every new window starts with these values.
  bool StopOnMVErrors = true;  // a checker error stops the debugged program
  bool ClearOnStartup = true;  // the tree is emptied when a program is started
  bool ShowOnStop = false;     // show the window at the debugger's next stop

  explicit TMarvoltLog(TComponent* Owner);
  ~TMarvoltLog() override;

  // The IDE's edit command; 3 (copy) copies the selected message.
  void ExecuteEditCommand(std::uint8_t Command) override;
  // Offers copy (member 3) whenever the IDE asks.
  TEditState AddEditState(TEditState State) override;

  // Subscribed to MVLineBuffer's EvLineAdded, EvChildAdded and EvCleared.
  void LineAdded(TObject* Sender);
  void ChildLineAdded(TObject* Sender);
  void LinesCleared(TObject* Sender);
  // Adds nodes for the whole buffer, and for a line's subtree under its node.
  void FillTree();
  void AddChildNodes(TTreeNode* Node, TMVMessageLine* Line);

  // Handlers bound by the form resource.
  void ViewSourceItemClick(TObject* Sender);
  void EditSourceItemClick(TObject* Sender);
  void StopOnEventItemClick(TObject* Sender);
  void ClearOnStartupItemClick(TObject* Sender);
  void StopOnMVErrorsActionUpdate(TObject* Sender);
  void CloseWindowItemClick(TObject* Sender);
  void ToolBar1Resize(TObject* Sender);

  // The selected line with all its detail lines, one text line each, indented two
  // spaces per level below Line, joined by CR LF.
  static void CollectText(TMVMessageLine* Line, std::string& Block, int Depth);

  // The node that stands for Line in the tree, or null: a line's children are added
  // under it.  A line has at most one node (nodes are made once per line, and only again
  // after the whole tree was emptied), made under the node of its parent: so it is found
  // from its top-level ancestor's node down, among each node's children from the last
  // one back.  A report's lines go under its latest lines, so the walk finds them at
  // once, at a cost that does not grow with the log; only a line given a child after
  // later lines were added beside it is walked back to.
  TTreeNode* NodeOf(const TMVMessageLine* Line) const;

 private:
  void StopListening();
  TTreeNode* AddNode(TTreeNode* Parent, TMVMessageLine* Line);
  void NodeDeleted(TObject* Sender, TTreeNode* Node);
  TMVMessageLine* SelectedLine() const;

  // The root node made last, or null once it is deleted: where the walk for a top-level
  // line's node starts.
  TTreeNode* lastRoot_ = nullptr;
  // The line buffer the window listens to: MVLineBuffer when the window was made, or
  // null when there was none.
  TMVLineBuffer* buffer_ = nullptr;
};

// The single window, or null.  Only the two accessors below set it, and the IDE's form
// registry, which nulls it when it frees the window.  When the window's owner frees it
// (Application, at the IDE's end) the variable keeps its old value, which nothing of
// the package reads after that.
extern TMarvoltLog* MarvoltLogWindow;

// The window, created (hidden, owned by Application) when there is none.
TMarvoltLog* GetMarvoltLog();
// The variable that holds the window, after the same create-if-none step; the host's
// form registry nulls it when it frees the window.
TMarvoltLog*& GetMarvoltLogRef();

// Frees every window that listens to the line buffer (the one in the variable, and any
// the desktop made from the registered class) and empties the variable: for the
// package's own teardown, since windows must go before the line buffer they listen to.
// It frees only windows that live, whatever the variable holds.
void ReleaseMarvoltLog();
