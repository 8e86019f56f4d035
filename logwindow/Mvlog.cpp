#include "logwindow/Mvlog.h"

#include <string>
#include <vector>

#include "vcl/Application.h"
#include "vcl/Clipboard.h"

extern const char MvlogFormResource[];

TMarvoltLog* MarvoltLogWindow = nullptr;

namespace {

// Every window that listens to the line buffer, in order of creation: the one the
// accessors made, and any the desktop made from the registered class.  The variable
// alone cannot tell whether its window lives, since an IDE's registry need empty it
// only for the frees it makes itself, not when the window's owner frees it.
std::vector<TMarvoltLog*>& ListeningWindows() {
  static std::vector<TMarvoltLog*> windows;
  return windows;
}

constexpr std::uint8_t kCopyCommand = 3;
constexpr int kCopyAvailable = 3;
constexpr int kStopImageOn = 0, kStopImageOff = 2;
constexpr int kClearImageOn = 1, kClearImageOff = 3;
}  // namespace

const TClassInfo& TMarvoltLog::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TMarvoltLog, TDockableToolbarForm>("TMarvoltLog")
          .Creatable()
          .Resource(MvlogFormResource)
          .PublishedFields()
          .Method("ViewSourceItemClick", &TMarvoltLog::ViewSourceItemClick)
          .Method("EditSourceItemClick", &TMarvoltLog::EditSourceItemClick)
          .Method("StopOnEventItemClick", &TMarvoltLog::StopOnEventItemClick)
          .Method("ClearOnStartupItemClick", &TMarvoltLog::ClearOnStartupItemClick)
          .Method("StopOnMVErrorsActionUpdate", &TMarvoltLog::StopOnMVErrorsActionUpdate)
          .Method("CloseWindowItemClick", &TMarvoltLog::CloseWindowItemClick)
          .Method("ToolBar1Resize", &TMarvoltLog::ToolBar1Resize);
  return info;
}

TMarvoltLog::TMarvoltLog(TComponent* Owner) : TDockableToolbarForm(Owner) {
  ReadFormResource(StaticClass());
  DesktopName = "MarvoltLog";
  StopOnMVErrors = true;
  ClearOnStartup = true;
  ShowOnStop = false;
  mvTreeView->SetOnDeletion(TTVExpandedEvent(this, &TMarvoltLog::NodeDeleted));
  // A window is made hidden, out of the idle-time update's reach: its checks and
  // buttons show the switches from the start.
  StopOnMVErrorsActionUpdate(this);
  // The desktop may make a window from its registered class when the package has no
  // line buffer (restoring its layout after the package failed to start): that window
  // shows an empty log and listens to nothing.
  if (!MVLineBuffer) return;
  // A window that fails to come to be must leave nothing subscribed to this object,
  // and its tree, which the base destroys, must not report back to it.
  try {
    buffer_ = MVLineBuffer;
    buffer_->EvLineAdded->Add(TNotifyEvent(this, &TMarvoltLog::LineAdded));
    buffer_->EvChildAdded->Add(TNotifyEvent(this, &TMarvoltLog::ChildLineAdded));
    buffer_->EvCleared->Add(TNotifyEvent(this, &TMarvoltLog::LinesCleared));
    FillTree();
    ListeningWindows().push_back(this);
  } catch (...) {
    StopListening();
    mvTreeView->SetOnDeletion(TTVExpandedEvent());
    throw;
  }
}

TMarvoltLog::~TMarvoltLog() {
  StopListening();
  std::erase(ListeningWindows(), this);
  // The tree outlives this part of the object; its nodes must not report back here.
  if (mvTreeView) mvTreeView->SetOnDeletion(TTVExpandedEvent());
}

void TMarvoltLog::StopListening() {
  if (!buffer_) return;
  // Removing a handler that was never added does nothing.
  buffer_->EvLineAdded->Remove(TNotifyEvent(this, &TMarvoltLog::LineAdded));
  buffer_->EvChildAdded->Remove(TNotifyEvent(this, &TMarvoltLog::ChildLineAdded));
  buffer_->EvCleared->Remove(TNotifyEvent(this, &TMarvoltLog::LinesCleared));
  buffer_ = nullptr;
}

// ---------------------------------------------------------------------------------------
// The tree

TTreeNode* TMarvoltLog::AddNode(TTreeNode* Parent, TMVMessageLine* Line) {
  TTreeNodes* nodes = mvTreeView->Items();
  if (Parent) return nodes->AddChildObject(Parent, Line->GetText(), Line);
  lastRoot_ = nodes->AddObject(nullptr, Line->GetText(), Line);
  return lastRoot_;
}

TTreeNode* TMarvoltLog::NodeOf(const TMVMessageLine* Line) const {
  TTreeNode* last = nullptr;
  if (!Line->Parent) {
    last = lastRoot_;
    // The root made last was deleted on its own, by whoever holds the tree: the roots
    // are walked to the last one.
    if (!last)
      for (TTreeNode* n = mvTreeView->Items()->GetFirstNode(); n; n = n->getNextSibling())
        last = n;
  } else if (TTreeNode* parent = NodeOf(Line->Parent)) {
    last = parent->GetLastChild();
  }
  for (TTreeNode* n = last; n; n = n->getPrevSibling())
    if (n->Data() == Line) return n;
  return nullptr;
}

void TMarvoltLog::NodeDeleted(TObject*, TTreeNode* Node) {
  if (Node == lastRoot_) lastRoot_ = nullptr;
}

void TMarvoltLog::FillTree() {
  if (!buffer_) return;
  for (int i = 0; i < buffer_->GetCount(); ++i) {
    TMVMessageLine* line = buffer_->GetLine(i);
    AddChildNodes(AddNode(nullptr, line), line);
  }
}

void TMarvoltLog::AddChildNodes(TTreeNode* Node, TMVMessageLine* Line) {
  for (int j = 0; j < Line->GetChildCount(); ++j) {
    TMVMessageLine* child = Line->GetChild(j);
    AddChildNodes(AddNode(Node, child), child);
  }
}

void TMarvoltLog::LineAdded(TObject* Sender) {
  AddNode(nullptr, static_cast<TMVMessageLine*>(Sender));
}

void TMarvoltLog::ChildLineAdded(TObject* Sender) {
  auto* child = static_cast<TMVMessageLine*>(Sender);
  TTreeNode* parent = child->Parent ? NodeOf(child->Parent) : nullptr;
  if (!parent) return;  // the parent's node was cleared away
  AddNode(parent, child);
}

void TMarvoltLog::LinesCleared(TObject*) {
  TTreeNodes* nodes = mvTreeView->Items();
  nodes->BeginUpdate();
  // The buffer sends this after deleting its lines: the nodes' lines may be gone, and
  // nothing here reads them as the nodes go.
  nodes->Clear();
  FillTree();
  nodes->EndUpdate();
}

// ---------------------------------------------------------------------------------------
// Commands

TMVMessageLine* TMarvoltLog::SelectedLine() const {
  TTreeNode* node = mvTreeView->GetSelected();
  return node ? static_cast<TMVMessageLine*>(node->Data()) : nullptr;
}

void TMarvoltLog::ViewSourceItemClick(TObject*) {
  if (TMVMessageLine* line = SelectedLine()) line->ViewSource();
}

void TMarvoltLog::EditSourceItemClick(TObject*) {
  if (TMVMessageLine* line = SelectedLine()) line->EditSource();
}

// The action updates its controls before it runs its handler, so the checks and buttons
// would show the switch as it was until the next idle-time update, which passes over a
// hidden window: the handlers bring them along themselves.
void TMarvoltLog::StopOnEventItemClick(TObject*) {
  StopOnMVErrors = !StopOnMVErrors;
  StopOnMVErrorsAction->SetImageIndex(StopOnMVErrors ? kStopImageOn : kStopImageOff);
  StopOnMVErrorsActionUpdate(this);
}

void TMarvoltLog::ClearOnStartupItemClick(TObject*) {
  ClearOnStartup = !ClearOnStartup;
  ClearOnStartupAction->SetImageIndex(ClearOnStartup ? kClearImageOn : kClearImageOff);
  StopOnMVErrorsActionUpdate(this);
}

void TMarvoltLog::StopOnMVErrorsActionUpdate(TObject*) {
  StopOnEventItem->SetChecked(StopOnMVErrors);
  ClearOnStartupItem->SetChecked(ClearOnStartup);
  tbStop->SetDown(StopOnMVErrors);
  tbClear->SetDown(ClearOnStartup);
}

void TMarvoltLog::CloseWindowItemClick(TObject*) {
  Close();
}

void TMarvoltLog::ToolBar1Resize(TObject*) {
  ToolBar1->SetShowHint(true);
}

namespace {

struct BlockLine {
  TMVMessageLine* line;
  int depth;
};

// Line and the lines below it, in the order the block lists them, each with its depth,
// found through the child lists.
void ListBlock(TMVMessageLine* Line, int Depth, std::vector<BlockLine>& Lines) {
  Lines.push_back({Line, Depth});
  const int count = Line->GetChildCount();
  for (int i = 0; i < count; ++i) {
    if (i + 4 < count) __builtin_prefetch(Line->GetChild(i + 4));
    ListBlock(Line->GetChild(i), Depth + 1, Lines);
  }
}

// One line of a block: after a CR LF unless nothing stands in the block yet, indented
// by its depth.
void AppendLine(std::string& Block, const TMVMessageLine* Line, int Depth, bool First) {
  if (!First && !Block.empty()) Block += "\r\n";
  Block.append(static_cast<std::size_t>(2 * Depth), ' ');
  Block += Line->Text.view();
}

// How far ahead of the line being copied its lines and texts are asked for.
constexpr std::size_t kAhead = 16;

void PrefetchText(const TMVMessageLine* Line) {
  const char* text = Line->Text.c_str();
  __builtin_prefetch(text);
  __builtin_prefetch(text + 48);  // a text of a few words may reach into the next line
}

// Room for a block of lines of a few words each, so that a long one is not copied over
// and over as it grows: once it outgrows the cache, every copy costs more a line.
constexpr std::size_t kLineRoom = 48;

}  // namespace

void TMarvoltLog::CollectText(TMVMessageLine* Line, std::string& Block, int Depth) {
  // A long report's texts lie apart from their lines, all over the heap: walked line by
  // line, every text is waited for in turn, and the wait grows once the report no
  // longer fits in the cache.  So the lines are listed first, and each line and its
  // text are asked for a little before they are copied.  The text is the line's own,
  // not a counted copy from GetText: a locked count on every line's text costs more than
  // copying it.
  std::vector<BlockLine> lines;
  ListBlock(Line, Depth, lines);
  Block.reserve(Block.size() + lines.size() * kLineRoom);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i + 2 * kAhead < lines.size()) __builtin_prefetch(lines[i + 2 * kAhead].line);
    if (i + kAhead < lines.size()) PrefetchText(lines[i + kAhead].line);
    AppendLine(Block, lines[i].line, lines[i].depth, i == 0);
  }
}

void TMarvoltLog::ExecuteEditCommand(std::uint8_t Command) {
  if (Command != kCopyCommand) return;
  if (!buffer_ || buffer_->GetCount() <= 0) return;
  TTreeNode* node = mvTreeView->GetSelected();
  if (!node || !node->Data()) return;
  auto* line = static_cast<TMVMessageLine*>(node->Data());
  // A collapsed report is copied whole; an expanded node, or a line without detail
  // lines, alone.  The block has no length limit, so a long report is copied whole.
  std::string text;
  if (line->GetChildCount() == 0 || node->GetExpanded())
    text = line->GetText().str();
  else
    CollectText(line, text, 0);
  Clipboard()->SetAsText(AnsiString(text));
}

TEditState TMarvoltLog::AddEditState(TEditState State) {
  return State.Include(kCopyAvailable);
}

// ---------------------------------------------------------------------------------------
// The single window

TMarvoltLog*& GetMarvoltLogRef() {
  if (!MarvoltLogWindow) MarvoltLogWindow = New<TMarvoltLog>(Application);
  return MarvoltLogWindow;
}

TMarvoltLog* GetMarvoltLog() {
  return GetMarvoltLogRef();
}

void ReleaseMarvoltLog() {
  // Freeing a window takes it off the list.
  while (!ListeningWindows().empty())
    ListeningWindows().back()->Free();
  MarvoltLogWindow = nullptr;
}
