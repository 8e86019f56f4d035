// What the renderers draw: the tree with its expanded state and selection, and the
// clipboard's lines.
#include <gtest/gtest.h>

#include "host/sim/InternalErrors.h"
#include "ide/Views.h"
#include "vcl/Clipboard.h"
#include "vcl/TreeView.h"

namespace {

// A tree three levels deep, rebuilt for each test. The # numbers in the drawings count nodes depth
// first, hidden ones included.
class TreeDrawing : public ::testing::Test {
 protected:
  TreeDrawing() {
    TTreeNodes& nodes = *tree.Items();
    report = nodes.AddObject(nullptr, "Report", nullptr);
    detail = nodes.AddChildObject(report, "detail", nullptr);
    frame = nodes.AddChildObject(detail, "frame", nullptr);
    // An empty caption must still draw a line, ending right after its number.
    nodes.AddChildObject(report, "", nullptr);
    nodes.AddObject(nullptr, "Second", nullptr);
  }
  TTreeView tree{nullptr};
  TTreeNode* report = nullptr;
  TTreeNode* detail = nullptr;
  TTreeNode* frame = nullptr;
};

TEST_F(TreeDrawing, CollapsedNodesHideTheirChildrenUnlessAllAreAsked) {
  // Second keeps #4 although only two lines are drawn.
  EXPECT_EQ(ide::DrawTree(tree, false),
            "tree: 5 nodes, 2 shown, none selected\n"
            "  [+] #0 Report\n"
            "      #4 Second\n");
  // Asking for all nodes expands nothing: the markers stay [+], and the header drops its shown
  // count.
  EXPECT_EQ(ide::DrawTree(tree, true),
            "tree: 5 nodes, none selected\n"
            "  [+] #0 Report\n"
            "      [+] #1 detail\n"
            "              #2 frame\n"
            "          #3\n"
            "      #4 Second\n");
}

TEST_F(TreeDrawing, ExpandedNodesAndTheSelectionAreMarked) {
  // False opens this level only, so detail stays [+] and frame is the one node of five not shown.
  report->Expand(false);
  tree.SetSelected(detail);
  EXPECT_EQ(ide::DrawTree(tree, false),
            "tree: 5 nodes, 4 shown\n"
            "  [-] #0 Report\n"
            ">     [+] #1 detail\n"
            "          #3\n"
            "      #4 Second\n");
  detail->Expand(false);
  tree.SetSelected(frame);
  // A node drawn alone keeps its tree indent: six columns plus four for each of two levels.
  EXPECT_EQ(ide::DrawTreeNode(*frame, true), ">             #2 frame\n");
}

TEST(ClipboardDrawing, LinesSplitAtCrLfKeepTheirBlanks) {
  TClipboard clipboard;
  EXPECT_EQ(ide::DrawClipboard(clipboard), "clipboard: empty\n");
  // Two separators make three lines; the bar shows where each line's own blanks begin.
  clipboard.SetAsText("A\r\n  B\r\n    C");
  EXPECT_EQ(ide::DrawClipboard(clipboard),
            "clipboard: 3 lines, CR LF between them\n"
            "  |A\n"
            "  |  B\n"
            "  |    C\n");
  // Text set to empty counts as one blank line, unlike a clipboard never filled.
  clipboard.SetAsText("");
  EXPECT_EQ(ide::DrawClipboard(clipboard), "clipboard: 1 line\n  |\n");
}

TEST(InternalErrorText, NamesTheConditionAndTheUnitButNotTheLine) {
  const sim::InternalErrorReport report{"IsOk(DbkRet)", "Mvcmds.cpp", 142};
  EXPECT_EQ(ide::InternalErrorText(report), "IsOk(DbkRet) in Mvcmds.cpp");
}

}  // namespace
