/*
 * Builds, walks and deletes a linked tree of text nodes and reports changes to the control that
 * holds it. Additions pass through Append, which takes a slot, links the node, extends the index
 * list if one is kept and counts a repaint. Deletions pass through FreeSubtree, which calls back
 * into the view for a node while it is still linked, then unlinks it and recycles its slot. The
 * view only notes a lost selection during that walk; SelectionLost reports it once the tree is
 * whole again.
 */
#include "vcl/TreeView.h"

#include <algorithm>
#include <new>
#include <string>

const TClassInfo& TCustomTreeView::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TCustomTreeView, TWinControl>("TCustomTreeView")
          .Creatable()
          .Property("ReadOnly", &TCustomTreeView::SetReadOnly)
          .Property("Indent", &TCustomTreeView::SetIndent)
          .Property("RightClickSelect", &TCustomTreeView::SetRightClickSelect)
          .Property("HideSelection", &TCustomTreeView::SetHideSelection)
          .Property("OnDeletion", &TCustomTreeView::SetOnDeletion)
          .Property("OnChange", &TCustomTreeView::SetOnChange);
  return info;
}

const TClassInfo& TTreeView::StaticClass() {
  static const TClassInfo info = TClassBuilder<TTreeView, TCustomTreeView>("TTreeView").Creatable();
  return info;
}

// Blocks are sized in multiples of the node size, so a field added to the node costs its bytes for
// every slot, used or not.
static_assert(sizeof(TTreeNode) <= (sizeof(void*) == 8 ? 64 : 36), "tree nodes must stay lean");

namespace {

// The next node of top's subtree in pre-order, null after its last.
TTreeNode* NextInSubtree(TTreeNode* n, const TTreeNode* top) {
  if (n->getFirstChild()) return n->getFirstChild();
  // The climb stops at top before looking at its sibling, so the walk never leaves the subtree; n
  // must lie inside it.
  for (; n && n != top; n = n->Parent())
    if (n->getNextSibling()) return n->getNextSibling();
  return nullptr;
}

}  // namespace

// --- TTreeNode -----------------------------------------------------------------------

TCustomTreeView* TTreeNode::TreeView() const {
  return owner_->Owner();
}

void TTreeNode::SetText(const AnsiString& text) {
  text_ = text;
  owner_->Changed();
}

// Walks index links from the first child. A negative index starts at null, so it ends in the same
// error as one past the end.
TTreeNode* TTreeNode::Item(int index) const {
  TTreeNode* n = index >= 0 ? firstChild_ : nullptr;
  for (int i = 0; n && i < index; ++i)
    n = n->next_;
  if (!n)
    throw EListError("Tree node index out of bounds (" + std::to_string(index) + ") under '" +
                     text_.str() + "'");
  return n;
}

// The first sibling has to be singled out, because its prev_ holds the last sibling and would make
// the walk circular.
TTreeNode* TTreeNode::getPrevSibling() const {
  const TTreeNode* first = parent_ ? parent_->firstChild_ : owner_->firstRoot_;
  return first == this ? nullptr : prev_;
}

TTreeNode* TTreeNode::GetNext() const {
  if (firstChild_) return firstChild_;
  for (const TTreeNode* n = this; n; n = n->parent_)
    if (n->next_) return n->next_;
  return nullptr;
}

TTreeNode* TTreeNode::GetNextVisible() const {
  if (firstChild_ && expanded_) return firstChild_;
  for (const TTreeNode* n = this; n; n = n->parent_)
    if (n->next_) return n->next_;
  return nullptr;
}

void TTreeNode::SetExpanded(bool expanded) {
  // Setting the state it already has counts no repaint.
  if (expanded == Expanded()) return;
  expanded_ = expanded;
  owner_->Changed();
}

// The recursive form marks leaves too, so a child added to one later shows at once. Each node that
// changes counts its own repaint outside BeginUpdate: a collapsed node with three collapsed
// descendants gives 4.
void TTreeNode::Expand(bool recursive) {
  SetExpanded(true);
  if (recursive)
    for (TTreeNode* n = firstChild_; n; n = NextInSubtree(n, this))
      n->SetExpanded(true);
}

void TTreeNode::Collapse(bool recursive) {
  SetExpanded(false);
  if (recursive)
    for (TTreeNode* n = firstChild_; n; n = NextInSubtree(n, this))
      n->SetExpanded(false);
}

bool TTreeNode::IsVisible() const {
  for (const TTreeNode* p = parent_; p; p = p->parent_)
    if (!p->Expanded()) return false;
  return true;
}

bool TTreeNode::Selected() const {
  return TreeView() && TreeView()->Selected() == this;
}

void TTreeNode::SetSelected(bool selected) {
  TCustomTreeView* view = TreeView();
  if (!view) return;
  if (selected)
    view->SetSelected(this);
  else if (view->Selected() == this)
    view->SetSelected(nullptr);
}

int TTreeNode::Level() const {
  int level = 0;
  for (const TTreeNode* p = parent_; p; p = p->parent_)
    ++level;
  return level;
}

int TTreeNode::Index() const {
  int index = 0;
  for (const TTreeNode* n = parent_ ? parent_->firstChild_ : owner_->firstRoot_; n && n != this;
       n = n->next_)
    ++index;
  return index;
}

int TTreeNode::AbsoluteIndex() const {
  // position_ means something only while the list is kept, so the list is made first; that can
  // raise std::bad_alloc.
  owner_->ListInOrder();
  return position_;
}

void TTreeNode::Delete() {
  owner_->Delete(this);
}

// --- TTreeNodes ----------------------------------------------------------------------

TTreeNodes::~TTreeNodes() {
  while (firstRoot_)
    FreeSubtree(firstRoot_, false);
}

namespace {
constexpr std::size_t kFirstBlockNodes = 16;
constexpr std::size_t kLargestBlockNodes = 1024;
}  // namespace

// Takes a recycled slot first, then the next one in the newest block. A new block is made only
// when that one is used up, so no slot is lost; sizes run 16, 32, 64 and so on to 1024.
void* TTreeNodes::AllocateNode() {
  static_assert(sizeof(TTreeNode) >= sizeof(FreeSlot) &&
                alignof(TTreeNode) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  if (FreeSlot* slot = freeSlots_) {
    freeSlots_ = slot->next;
    return slot;
  }
  if (unusedCount_ == 0) {
    // Blocks double up to a limit: a small tree takes little, a large one few blocks.
    const std::size_t nodes =
        blocks_.empty() ? kFirstBlockNodes : std::min(2 * unusedBlockNodes_, kLargestBlockNodes);
    // Room is made before the block exists, so that emplace_back cannot fail and leak it.
    blocks_.reserve(blocks_.size() + 1);
    blocks_.emplace_back(new std::byte[nodes * sizeof(TTreeNode)]);
    unused_ = blocks_.back().get();
    unusedCount_ = nodes;
    unusedBlockNodes_ = nodes;
  }
  void* slot = unused_;
  unused_ += sizeof(TTreeNode);
  --unusedCount_;
  return slot;
}

void TTreeNodes::ReleaseNode(TTreeNode* node) {
  node->~TTreeNode();
  // The dead node's own memory holds the link of the free list, which therefore needs no storage.
  freeSlots_ = new (static_cast<void*>(node)) FreeSlot{freeSlots_};
}

void TTreeNodes::ReleaseStorageIfEmpty() {
  if (count_ != 0) return;
  // The free list and unused_ point into the blocks, so they must be reset together with them.
  freeSlots_ = nullptr;
  unused_ = nullptr;
  unusedCount_ = 0;
  unusedBlockNodes_ = 0;
  blocks_.clear();
}

void TTreeNodes::CheckOwn(const TTreeNode* node, const char* what) const {
  if (node && node->owner_ != this)
    throw EInvalidOperation(std::string("The ") + what + " node '" + node->text_.str() +
                            "' belongs to another tree");
}

TTreeNode* TTreeNodes::Append(TTreeNode* parent, const AnsiString& text, void* data) {
  auto* node = new (AllocateNode()) TTreeNode(this, text, data);  // cannot throw
  // A reference to the head pointer lets roots and children share the linking code. With siblings
  // A, B, C, A's prev_ is C and C's next_ is null.
  TTreeNode*& first = parent ? parent->firstChild_ : firstRoot_;
  node->parent_ = parent;
  if (!first) {
    first = node;
    node->prev_ = node;
  } else {
    TTreeNode* last = first->prev_;
    last->next_ = node;
    node->prev_ = last;
    first->prev_ = node;
  }
  if (parent) ++parent->count_;
  ++count_;
  KeepInOrder(node);
  Changed();
  return node;
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const AnsiString& text, void* data) {
  CheckOwn(sibling, "sibling");
  return Append(sibling ? sibling->parent_ : nullptr, text, data);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const AnsiString& text, void* data) {
  CheckOwn(parent, "parent");
  return Append(parent, text, data);
}

void TTreeNodes::Unlink(TTreeNode* n) {
  TTreeNode*& first = n->parent_ ? n->parent_->firstChild_ : firstRoot_;
  TTreeNode* last = first->prev_;
  if (n == first) {
    // The new first node inherits the link to the last one. From A, B, removing A leaves B with
    // prev_ pointing to itself.
    first = n->next_;
    if (first) first->prev_ = last;
  } else {
    n->prev_->next_ = n->next_;
    if (n->next_)
      n->next_->prev_ = n->prev_;
    else
      first->prev_ = n->prev_;
  }
  if (n->parent_) --n->parent_->count_;
  n->parent_ = n->prev_ = n->next_ = nullptr;
}

void TTreeNodes::FreeSubtree(TTreeNode* top, bool notify) {
  DropOrder();
  // Post-order without a stack: descend to the first leaf, delete it, climb to its
  // parent and descend again; every node is passed a bounded number of times.
  TTreeNode* n = top;
  for (;;) {
    while (n->firstChild_)
      n = n->firstChild_;
    // Parent and end test are taken now, since Unlink clears the links and ReleaseNode ends the
    // node.
    TTreeNode* parent = n->parent_;
    bool done = n == top;
    if (notify && owner_) owner_->NodeDeleted(n);
    Unlink(n);
    ReleaseNode(n);
    --count_;
    if (done) break;
    n = parent;
  }
}

void TTreeNodes::Delete(TTreeNode* node) {
  if (!node) return;
  // Must precede the deletion: unlinking through the wrong list would upset the heads and counts
  // of both.
  CheckOwn(node, "deleted");
  FreeSubtree(node, true);
  ReleaseStorageIfEmpty();
  Changed();
  if (owner_) owner_->SelectionLost();
}

void TTreeNodes::Clear() {
  if (!firstRoot_) return;
  // FreeSubtree resets the flag, so it is saved here and restored below.
  const bool ordered = ordered_;
  while (firstRoot_)
    FreeSubtree(firstRoot_, true);
  // An empty tree is in order; one whose indexes were asked for stays listed.
  ordered_ = ordered;
  ReleaseStorageIfEmpty();
  Changed();
  if (owner_) owner_->SelectionLost();
}

void TTreeNodes::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored, which keeps the count from going
  // negative.
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0 && changedInUpdate_) {
    changedInUpdate_ = false;
    ++repaints_;
  }
}

void TTreeNodes::Changed() {
  if (updateCount_ > 0)
    changedInUpdate_ = true;
  else
    ++repaints_;
}

TTreeNode* TTreeNodes::GetNodeFromIndex(int index) const {
  // Tested before listing, so a bad index does not cost a walk of the tree.
  if (index < 0 || index >= count_) return nullptr;
  ListInOrder();
  return order_[static_cast<std::size_t>(index)];
}

void TTreeNodes::ListInOrder() const {
  if (ordered_) return;
  order_.clear();
  order_.reserve(static_cast<std::size_t>(count_));
  for (TTreeNode* n = firstRoot_; n; n = n->GetNext()) {
    n->position_ = static_cast<int>(order_.size());
    n->onLastPath_ = false;
    order_.push_back(n);
  }
  for (TTreeNode* n = order_.empty() ? nullptr : order_.back(); n; n = n->parent_)
    n->onLastPath_ = true;
  // Set last: if reserve throws, the list still counts as missing and is made again on the next
  // request.
  ordered_ = true;
}

void TTreeNodes::KeepInOrder(TTreeNode* added) {
  // While no list is kept, the nodes' path flags and positions may be stale; this return keeps
  // them from being read.
  if (!ordered_) return;
  // A new root, or a last child of a node on the last path, is last in pre-order; the
  // part of the path below its parent leaves the path.  Each node joins the path once
  // and leaves it once, so keeping it costs O(1) a node.
  TTreeNode* parent = added->parent_;
  if (parent && !parent->onLastPath_) {
    DropOrder();
    return;
  }
  TTreeNode* last = order_.empty() ? nullptr : order_.back();  // before the added node
  try {
    order_.push_back(added);
  } catch (...) {
    DropOrder();  // listed again when asked, or the asking fails
    return;
  }
  // With A and its child A1 listed, adding A2 under A clears A1 and stops at A; adding a root
  // clears both.
  for (TTreeNode* n = last; n && n != parent; n = n->parent_)
    n->onLastPath_ = false;
  added->position_ = static_cast<int>(order_.size() - 1);
  added->onLastPath_ = true;
}

void TTreeNodes::DropOrder() {
  order_.clear();
  ordered_ = false;
}

// --- TCustomTreeView -----------------------------------------------------------------

TCustomTreeView::TCustomTreeView(TComponent* AOwner)
    : TWinControl(AOwner), items_(std::make_unique<TTreeNodes>(this)) {
  InitBounds(0, 0, 121, 97);
  SetColor(clWindow);
}

TCustomTreeView::~TCustomTreeView() {
  // Set before the nodes go, so that NodeDeleted and SelectionLost run no handlers from here on.
  destroying_ = true;
  items_.reset();
}

void TCustomTreeView::SetSelected(TTreeNode* node) {
  items_->CheckOwn(node, "selected");
  if (node == selected_) return;
  selected_ = node;
  items_->Changed();
  if (onChange_) onChange_(this, node);
}

void TCustomTreeView::NodeDeleted(TTreeNode* node) {
  if (destroying_) return;
  // The handler runs before the selection is cleared, so it can still find the node selected.
  if (onDeletion_) onDeletion_(this, node);
  if (node == selected_) {
    selected_ = nullptr;
    selectionLost_ = true;
  }
}

void TCustomTreeView::SelectionLost() {
  if (!selectionLost_) return;
  // Cleared before the handler runs, so a deletion made inside it does not report the same loss
  // twice.
  selectionLost_ = false;
  if (onChange_ && !destroying_) onChange_(this, nullptr);
}

void TCustomTreeView::RightClick(TTreeNode* node, int x, int y) {
  // Selecting comes first, so OnChange has run before the popup is asked for. A null node leaves
  // the selection alone, and the popup is still requested.
  if (node && rightClickSelect_) SetSelected(node);
  ContextPopup(x, y);
}
