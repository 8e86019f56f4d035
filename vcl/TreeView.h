// The tree view: a control showing a tree of nodes, each with a text and a data pointer.
//
// Nodes are linked, not listed: each knows its parent, first child and siblings (the
// first child's previous link points to the last child, so appending is O(1)), and the
// node list keeps the absolute node count.  Adding a root or a last child and Count are
// O(1); deleting n nodes is O(n); Item(i) and Index walk the siblings.
//
// Absolute indexes (GetNodeFromIndex, AbsoluteIndex) come from the nodes in pre-order,
// which the list lists the first time an index is asked for, and from then on keeps
// in step while nodes are added at the end of that order (a new root, or a last child
// of a node on the tree's last path, as a log grows): both are then O(1).  Adding a
// node elsewhere, or deleting one, drops the list, and the next index asked for lists
// the tree again.  The list takes 8 bytes a node, and only in trees whose indexes are
// asked for.  A node takes 64 bytes on a 64-bit build, and the node list
// keeps its nodes in blocks of its own, so no allocator overhead is added per node and
// a log's nodes lie side by side in the order they were added; the slots of deleted
// nodes are reused, and the blocks are given back when the list is empty.
//
// Deleting a node deletes its subtree.  OnDeletion runs for every node deleted, the
// children before their parent, while the node is still in the tree; a handler must not
// change the tree.  When the tree view itself is destroyed its nodes go without
// OnDeletion (their handlers' form may already be gone).  Deleting the selected node
// leaves no node selected and runs OnChange with null after the deletion.
//
// BeginUpdate/EndUpdate nest; a change outside them counts as one repaint, changes inside
// them count as one repaint when the outermost EndUpdate comes (RepaintCount).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "vcl/Controls.h"

class TTreeNodes;
class TCustomTreeView;

class TTreeNode {
 public:
  TTreeNode(const TTreeNode&) = delete;
  TTreeNode& operator=(const TTreeNode&) = delete;

  const AnsiString& Text() const { return text_; }
  void SetText(const AnsiString& text);
  void* Data() const { return data_; }
  void SetData(void* data) { data_ = data; }

  TTreeNodes* Owner() const { return owner_; }
  TCustomTreeView* TreeView() const;
  TTreeNode* Parent() const { return parent_; }
  int Count() const { return static_cast<int>(count_); }
  // The child at index; an index out of range raises EListError.
  TTreeNode* Item(int index) const;
  TTreeNode* getFirstChild() const { return firstChild_; }
  TTreeNode* GetLastChild() const { return firstChild_ ? firstChild_->prev_ : nullptr; }
  TTreeNode* getNextSibling() const { return next_; }
  TTreeNode* getPrevSibling() const;
  // The next node in pre-order (children first, then siblings, then the parents' next
  // siblings); null after the last node.
  TTreeNode* GetNext() const;
  // The next node below this one that a user sees when this one is seen: as GetNext,
  // but passing over the children of a collapsed node.
  TTreeNode* GetNextVisible() const;

  bool Expanded() const { return expanded_; }
  bool GetExpanded() const { return Expanded(); }
  void SetExpanded(bool expanded);
  void Expand(bool recursive);
  void Collapse(bool recursive);
  // True when every ancestor is expanded.
  bool IsVisible() const;

  bool Selected() const;
  void SetSelected(bool selected);
  // 0 for a root node.
  int Level() const;
  // Position among its siblings.
  int Index() const;
  // Position in pre-order among all nodes of the tree.
  int AbsoluteIndex() const;
  bool HasChildren() const { return count_ > 0; }
  // Deletes this node and its subtree (OnDeletion for each); the node is gone after.
  void Delete();

 private:
  friend class TTreeNodes;
  TTreeNode(TTreeNodes* owner, const AnsiString& text, void* data)
      : owner_(owner), text_(text), data_(data) {}
  ~TTreeNode() = default;

  TTreeNodes* owner_;
  TTreeNode* parent_ = nullptr;
  TTreeNode* firstChild_ = nullptr;
  TTreeNode* prev_ = nullptr;  // the first sibling's points to the last sibling
  TTreeNode* next_ = nullptr;
  AnsiString text_;
  void* data_;
  unsigned count_ : 30 = 0;
  unsigned expanded_ : 1 = 0;
  // While the node list keeps its order: whether the node is the last one in pre-order
  // or above it, so that a node added under it is last in turn, and its position.
  unsigned onLastPath_ : 1 = 0;
  int position_ = 0;
};

class TTreeNodes {
 public:
  explicit TTreeNodes(TCustomTreeView* owner) : owner_(owner) {}
  TTreeNodes(const TTreeNodes&) = delete;
  TTreeNodes& operator=(const TTreeNodes&) = delete;
  ~TTreeNodes();

  TCustomTreeView* Owner() const { return owner_; }

  // A new last sibling of sibling (null: a new last root node).
  TTreeNode* AddObject(TTreeNode* sibling, const AnsiString& text, void* data);
  TTreeNode* Add(TTreeNode* sibling, const AnsiString& text) {
    return AddObject(sibling, text, nullptr);
  }
  // A new last child of parent (null: a new last root node).
  TTreeNode* AddChildObject(TTreeNode* parent, const AnsiString& text, void* data);
  TTreeNode* AddChild(TTreeNode* parent, const AnsiString& text) {
    return AddChildObject(parent, text, nullptr);
  }
  void Delete(TTreeNode* node);
  void Clear();

  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }
  int RepaintCount() const { return repaints_; }

  // The node at an absolute pre-order index, null when the index is out of range.
  // Raises std::bad_alloc when the nodes cannot be listed.
  TTreeNode* GetNodeFromIndex(int index) const;
  TTreeNode* Item(int index) const { return GetNodeFromIndex(index); }
  int Count() const { return count_; }
  int GetCount() const { return count_; }
  TTreeNode* GetFirstNode() const { return firstRoot_; }

 private:
  friend class TTreeNode;
  friend class TCustomTreeView;
  TTreeNode* Append(TTreeNode* parent, const AnsiString& text, void* data);
  // Node storage: a slot from the free list or the newest block, and back again.
  void* AllocateNode();
  void ReleaseNode(TTreeNode* node);
  void ReleaseStorageIfEmpty();
  void CheckOwn(const TTreeNode* node, const char* what) const;
  // Deletes node's subtree, node included; notify: run OnDeletion.
  void FreeSubtree(TTreeNode* node, bool notify);
  void Unlink(TTreeNode* node);
  void Changed();
  // The pre-order list described at the top: made when missing, extended by a node
  // added at its end, dropped by any other change.
  void ListInOrder() const;
  void KeepInOrder(TTreeNode* added);
  void DropOrder();

  TCustomTreeView* owner_;
  TTreeNode* firstRoot_ = nullptr;
  int count_ = 0;
  int updateCount_ = 0;
  int repaints_ = 0;
  bool changedInUpdate_ = false;
  mutable std::vector<TTreeNode*> order_;
  mutable bool ordered_ = false;

  struct FreeSlot {
    FreeSlot* next;
  };
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* unused_ = nullptr;  // the newest block's slots not handed out yet
  std::size_t unusedCount_ = 0;
  std::size_t unusedBlockNodes_ = 0;  // the newest block's size in nodes
  FreeSlot* freeSlots_ = nullptr;
};

using TTVChangedEvent = TClosure<TObject*, TTreeNode*>;
using TTVExpandedEvent = TClosure<TObject*, TTreeNode*>;

class TCustomTreeView : public TWinControl {
 public:
  DECLARE_CLASS_INFO
  explicit TCustomTreeView(TComponent* AOwner);
  ~TCustomTreeView() override;

  TTreeNodes* Items() const { return items_.get(); }
  TTreeNode* Selected() const { return selected_; }
  TTreeNode* GetSelected() const { return selected_; }
  // Selects node (null: none) and runs OnChange when the selection changes.  A node of
  // another tree raises EInvalidOperation.
  void SetSelected(TTreeNode* node);

  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  int Indent() const { return indent_; }
  void SetIndent(int indent) { indent_ = indent; }
  bool RightClickSelect() const { return rightClickSelect_; }
  void SetRightClickSelect(bool select) { rightClickSelect_ = select; }
  bool HideSelection() const { return hideSelection_; }
  void SetHideSelection(bool hide) { hideSelection_ = hide; }

  const TTVExpandedEvent& OnDeletion() const { return onDeletion_; }
  void SetOnDeletion(const TTVExpandedEvent& handler) { onDeletion_ = handler; }
  const TTVChangedEvent& OnChange() const { return onChange_; }
  void SetOnChange(const TTVChangedEvent& handler) { onChange_ = handler; }

  // A right click on node as a user would: selects it only when RightClickSelect is on,
  // then opens the popup menu.
  void RightClick(TTreeNode* node, int x, int y);

 private:
  friend class TTreeNodes;
  void NodeDeleted(TTreeNode* node);
  void SelectionLost();
  std::unique_ptr<TTreeNodes> items_;
  TTreeNode* selected_ = nullptr;
  bool selectionLost_ = false;
  bool readOnly_ = false;
  bool rightClickSelect_ = false;
  bool hideSelection_ = true;
  bool destroying_ = false;
  int indent_ = 19;
  TTVExpandedEvent onDeletion_;
  TTVChangedEvent onChange_;
};

class TTreeView : public TCustomTreeView {
 public:
  DECLARE_CLASS_INFO
  explicit TTreeView(TComponent* AOwner) : TCustomTreeView(AOwner) {}
};
