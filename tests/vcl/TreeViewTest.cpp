// The tree view's nodes: order, pre-order indexes, deletion and its notice, selection,
// update batching.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "vcl/TreeView.h"

namespace {

class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    view = New<TTreeView>(nullptr);
    nodes = view->Items();
    view->SetOnDeletion(TTVExpandedEvent(&watch, &Watch::Deleted));
    view->SetOnChange(TTVChangedEvent(&watch, &Watch::Changed));
  }
  void TearDown() override {
    if (view) view->Free();
  }
  // A report: A with children B (with child C) and D; then a second root E.
  void Report() {
    a = nodes->AddObject(nullptr, "A", &tag);
    b = nodes->AddChildObject(a, "B", nullptr);
    e = nodes->AddObject(a, "E", nullptr);
    c = nodes->AddChildObject(b, "C", nullptr);
    d = nodes->AddChild(a, "D");
  }
  std::string PreOrder() {
    std::string s;
    for (TTreeNode* n = nodes->GetFirstNode(); n; n = n->GetNext())
      s += n->Text().str();
    return s;
  }
  struct Watch : TObject {
    void Deleted(TObject*, TTreeNode* node) {
      deleted += node->Text().str();
      if (node->Parent()) parentsSeen += node->Parent()->Text().str();
    }
    void Changed(TObject*, TTreeNode* node) {
      changes.push_back(node ? node->Text().str() : "(none)");
    }
    std::string deleted, parentsSeen;
    std::vector<std::string> changes;
  } watch;
  TTreeView* view = nullptr;
  TTreeNodes* nodes = nullptr;
  TTreeNode *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr;
  int tag = 0;
};

TEST_F(Tree, NodesKeepAdditionOrderAndIndexInPreOrder) {
  Report();
  EXPECT_EQ(PreOrder(), "ABCDE");
  EXPECT_EQ(nodes->Count(), 5);
  EXPECT_EQ(nodes->GetCount(), 5);
  EXPECT_EQ(a->Count(), 2);
  EXPECT_EQ(a->Item(1), d);
  EXPECT_THROW(a->Item(2), EListError);
  EXPECT_EQ(a->Data(), &tag);
  EXPECT_EQ(a->getFirstChild(), b);
  EXPECT_EQ(b->getNextSibling(), d);
  EXPECT_EQ(d->getPrevSibling(), b);
  EXPECT_EQ(b->getPrevSibling(), nullptr);
  EXPECT_EQ(e->getPrevSibling(), a);
  EXPECT_EQ(c->Level(), 2);
  EXPECT_EQ(d->Index(), 1);
  EXPECT_TRUE(b->HasChildren());
  EXPECT_FALSE(d->HasChildren());
  const TTreeNode* expected[] = {a, b, c, d, e};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(nodes->GetNodeFromIndex(i), expected[i]);
    EXPECT_EQ(expected[i]->AbsoluteIndex(), i);
  }
  // Out of range gives null; going back after a forward scan still finds the right node.
  EXPECT_EQ(nodes->GetNodeFromIndex(5), nullptr);
  EXPECT_EQ(nodes->GetNodeFromIndex(-1), nullptr);
  EXPECT_EQ(nodes->GetNodeFromIndex(1), b);
  nodes->AddChild(b, "C2");  // shifts D and E
  EXPECT_EQ(nodes->GetNodeFromIndex(4), d);
  EXPECT_EQ(PreOrder(), "ABCC2DE");
}

TEST_F(Tree, DeletingNoticesEveryNodeChildrenFirstAndClearsTheSelection) {
  Report();
  view->SetSelected(c);
  EXPECT_TRUE(c->Selected());
  b->Delete();
  EXPECT_EQ(watch.deleted, "CB");
  EXPECT_EQ(watch.parentsSeen, "BA") << "each node is noticed while still in place";
  EXPECT_EQ(view->GetSelected(), nullptr);
  EXPECT_EQ(watch.changes, (std::vector<std::string>{"C", "(none)"}));
  EXPECT_EQ(PreOrder(), "ADE");
  EXPECT_EQ(nodes->Count(), 3);
  EXPECT_EQ(a->Count(), 1);
  EXPECT_EQ(nodes->GetNodeFromIndex(1), d);

  watch.deleted.clear();
  nodes->Clear();
  EXPECT_EQ(watch.deleted, "DAE");
  EXPECT_EQ(nodes->Count(), 0);
  EXPECT_EQ(nodes->GetFirstNode(), nullptr);
  nodes->Clear();  // empty: nothing to tell
  EXPECT_EQ(watch.deleted, "DAE");
}

TEST_F(Tree, NodesOfAnotherTreeAreRefused) {
  Report();
  auto* other = New<TTreeView>(nullptr);
  TTreeNode* foreign = other->Items()->Add(nullptr, "X");
  EXPECT_THROW(nodes->AddChildObject(foreign, "Y", nullptr), EInvalidOperation);
  EXPECT_THROW(nodes->Delete(foreign), EInvalidOperation);
  EXPECT_THROW(view->SetSelected(foreign), EInvalidOperation);
  EXPECT_EQ(other->Items()->Count(), 1);
  other->Free();
}

TEST_F(Tree, UpdatesBetweenBeginAndEndRepaintOnce) {
  Report();
  int before = nodes->RepaintCount();
  nodes->Add(nullptr, "F");
  EXPECT_EQ(nodes->RepaintCount(), before + 1);
  nodes->BeginUpdate();
  nodes->BeginUpdate();
  nodes->Clear();
  for (int i = 0; i < 10; ++i)
    nodes->Add(nullptr, "R");
  nodes->EndUpdate();
  EXPECT_EQ(nodes->UpdateCount(), 1);
  EXPECT_EQ(nodes->RepaintCount(), before + 1) << "nothing until the outermost EndUpdate";
  nodes->EndUpdate();
  EXPECT_EQ(nodes->RepaintCount(), before + 2);
  nodes->EndUpdate();  // unbalanced: ignored
  EXPECT_EQ(nodes->UpdateCount(), 0);
}

TEST_F(Tree, ExpandAndCollapseReachTheSubtreeWhenRecursive) {
  Report();
  EXPECT_FALSE(a->Expanded()) << "nodes are added collapsed";
  EXPECT_FALSE(c->IsVisible());
  a->Expand(false);
  EXPECT_TRUE(a->GetExpanded());
  EXPECT_FALSE(b->Expanded());
  a->Expand(true);
  EXPECT_TRUE(b->Expanded());
  EXPECT_TRUE(c->IsVisible());
  EXPECT_FALSE(e->Expanded()) << "a sibling is not part of the subtree";
  a->Collapse(true);
  EXPECT_FALSE(b->Expanded());
  b->SetExpanded(true);
  EXPECT_FALSE(c->IsVisible());
}

TEST_F(Tree, DestroyingTheViewNoticesNothing) {
  Report();
  view->Free();
  view = nullptr;
  EXPECT_EQ(watch.deleted, "");
}

TEST(TreeScale, AMillionNodesAddAndClear) {
  auto* view = New<TTreeView>(nullptr);
  TTreeNodes* nodes = view->Items();
  TTreeNode* root = nullptr;
  for (int i = 0; i < 1000000; ++i) {
    if (i % 10 == 0)
      root = nodes->AddObject(nullptr, "report", nullptr);
    else
      nodes->AddChildObject(root, "detail", nullptr);
  }
  EXPECT_EQ(nodes->Count(), 1000000);
  // A forward scan by index costs one step per node.
  int reports = 0;
  for (int i = 0; i < nodes->Count(); ++i)
    reports += nodes->GetNodeFromIndex(i)->Parent() == nullptr;
  EXPECT_EQ(reports, 100000);
  nodes->Clear();
  EXPECT_EQ(nodes->Count(), 0);
  // A chain a hundred thousand deep goes without deep recursion.
  TTreeNode* n = nullptr;
  for (int i = 0; i < 100000; ++i)
    n = nodes->AddChild(n, "deep");
  EXPECT_EQ(n->Level(), 99999);
  view->Free();
}

}  // namespace

namespace {

// The tree as a plain model: nodes in nested vectors, each with its text and data.
struct ModelNode {
  std::string text;
  void* data;
  std::vector<ModelNode> children;
};

void Flatten(const std::vector<ModelNode>& nodes, int level, std::vector<std::string>& out) {
  for (const ModelNode& n : nodes) {
    out.push_back(std::to_string(level) + " " + n.text + " " +
                  std::to_string(reinterpret_cast<std::uintptr_t>(n.data)));
    Flatten(n.children, level + 1, out);
  }
}

// The model's node at a pre-order index, with the list that holds it.
bool FindAt(std::vector<ModelNode>& nodes, int& index, std::vector<ModelNode>** list,
            std::size_t* at) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (index-- == 0) {
      *list = &nodes;
      *at = i;
      return true;
    }
    if (FindAt(nodes[i].children, index, list, at)) return true;
  }
  return false;
}

}  // namespace

// Nodes live in the node list's own blocks and deleted nodes' slots are used again, and
// absolute indexes come from a pre-order list kept while nodes are added at its end:
// whatever the order of additions (at the end, as a log grows, and anywhere else),
// deletions, clears and expansions, the tree holds what a plain model of it holds, node
// for node, every index finds the model's node there and gives it back, and a walk of
// what a user sees meets the nodes whose parents are all expanded.
TEST(TreeStorage, MatchesAPlainModelWhileSlotsAreReused) {
  std::mt19937 random(11);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  auto* view = New<TTreeView>(nullptr);
  TTreeNodes* nodes = view->Items();
  std::vector<ModelNode> model;
  int next = 1;
  for (int step = 0; step < 6000; ++step) {
    const int action = pick(0, 99);
    if (action < 60 || nodes->Count() == 0) {
      // A new node: a root, or the last child of a node picked by its index: half the
      // time the last node or one above it, where a log grows.
      const std::string text = "n" + std::to_string(next);
      void* data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(next++));
      if (nodes->Count() == 0 || pick(0, 4) == 0) {
        nodes->AddObject(nullptr, text, data);
        model.push_back({text, data, {}});
      } else {
        TTreeNode* parent = nullptr;
        if (pick(0, 1) == 0) {
          parent = nodes->GetNodeFromIndex(nodes->Count() - 1);
          for (int up = pick(0, 2); up > 0 && parent->Parent(); --up)
            parent = parent->Parent();
        } else {
          parent = nodes->GetNodeFromIndex(pick(0, nodes->Count() - 1));
        }
        int index = parent->AbsoluteIndex();
        std::vector<ModelNode>* list = nullptr;
        std::size_t at = 0;
        ASSERT_TRUE(FindAt(model, index, &list, &at));
        ASSERT_EQ((*list)[at].text, parent->Text().str()) << "step " << step;
        nodes->AddChildObject(parent, text, data);
        (*list)[at].children.push_back({text, data, {}});
      }
    } else if (action < 92) {
      int index = pick(0, nodes->Count() - 1);
      nodes->Delete(nodes->GetNodeFromIndex(index));
      std::vector<ModelNode>* list = nullptr;
      std::size_t at = 0;
      ASSERT_TRUE(FindAt(model, index, &list, &at));
      list->erase(list->begin() + static_cast<std::ptrdiff_t>(at));
    } else if (action < 98) {
      TTreeNode* node = nodes->GetNodeFromIndex(pick(0, nodes->Count() - 1));
      node->SetExpanded(!node->Expanded());
    } else {
      nodes->Clear();
      model.clear();
    }
    std::vector<std::string> want, have;
    Flatten(model, 0, want);
    std::vector<const TTreeNode*> visible;
    for (TTreeNode* n = nodes->GetFirstNode(); n; n = n->GetNext()) {
      have.push_back(std::to_string(n->Level()) + " " + n->Text().str() + " " +
                     std::to_string(reinterpret_cast<std::uintptr_t>(n->Data())));
      if (n->IsVisible()) visible.push_back(n);
    }
    ASSERT_EQ(have, want) << "step " << step;
    ASSERT_EQ(nodes->Count(), static_cast<int>(want.size()));
    for (int probe = 0; probe < 3 && nodes->Count() > 0; ++probe) {
      const int index = pick(0, nodes->Count() - 1);
      const TTreeNode* node = nodes->GetNodeFromIndex(index);
      ASSERT_EQ(node->AbsoluteIndex(), index) << "step " << step;
      ASSERT_EQ(
          want[static_cast<std::size_t>(index)].substr(want[index].find(' ') + 1),
          node->Text().str() + " " + std::to_string(reinterpret_cast<std::uintptr_t>(node->Data())))
          << "step " << step << ", index " << index;
    }
    std::vector<const TTreeNode*> walked;
    for (const TTreeNode* n = nodes->GetFirstNode(); n; n = n->GetNextVisible())
      walked.push_back(n);
    ASSERT_EQ(walked, visible) << "step " << step;
  }
  view->Free();
}
