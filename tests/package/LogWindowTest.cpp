// The log window: its form as the resource lays it out, the single instance, and the
// tree kept in step with the line buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "PackageTestSupport.h"
#include "host/sim/EventHandlerCount.h"
#include "logwindow/Mvlog.h"
#include "vcl/Application.h"

namespace {

// The tree as text: one entry per node in pre-order, indented by level, with '+' for an
// expanded node.
std::vector<std::string> TreeText(TTreeView* tree) {
  std::vector<std::string> out;
  for (TTreeNode* n = tree->Items()->GetFirstNode(); n; n = n->GetNext())
    out.push_back(std::string(static_cast<std::size_t>(2 * n->Level()), ' ') +
                  (n->Expanded() ? "+" : "") + n->Text().str());
  return out;
}

class LogWindow : public mvtest::StoreFixture {
 protected:
  // A top-level line with its children, as report filing makes them.
  TMVMessageLine* Report(const char* text, std::vector<std::vector<const char*>> details) {
    auto* top = new TMVMessageLine("C:\\demo\\main.cpp", 10, 0x401004, text, false);
    for (const auto& group : details) {
      auto* detail = new TMVMessageLine("C:\\demo\\main.cpp", 10, 0x401004, group[0], true);
      top->AddChild(detail);
      for (std::size_t i = 1; i < group.size(); ++i)
        detail->AddChild(new TMVMessageLine("C:\\demo\\util.cpp", 5, 0x402004, group[i], true));
    }
    return top;
  }
};

TEST_F(LogWindow, FormIsLaidOutAsItsResourceSays) {
  TMarvoltLog* log = GetMarvoltLog();
  EXPECT_EQ(log->Caption(), "Marvolt Log");
  EXPECT_EQ(log->Name(), "MarvoltLog");
  EXPECT_EQ(log->DesktopName, "MarvoltLog");
  EXPECT_EQ(log->HelpContext(), 10100);
  EXPECT_EQ(log->PopupMenu(), log->MVLogPopupMenu);
  EXPECT_EQ(log->Position(), poScreenCenter);
  EXPECT_EQ(log->BoundsRect(), TRect(191, 108, 191 + 448, 108 + 190));
  EXPECT_EQ(log->PixelsPerInch(), 96);
  EXPECT_EQ(log->TextHeight(), 13);

  // The tree comes right after the inherited splitter among the form's controls.
  ASSERT_GE(log->ControlCount(), 3);
  EXPECT_EQ(log->Controls(0), log->Splitter1);
  EXPECT_EQ(log->Controls(1), log->mvTreeView);
  EXPECT_EQ(log->Splitter1->Top(), 33);
  EXPECT_EQ(log->Splitter1->Width(), 440);
  TTreeView* tree = log->mvTreeView;
  EXPECT_EQ(tree->Align(), alClient);
  EXPECT_EQ(tree->Indent(), 19);
  EXPECT_TRUE(tree->ReadOnly());
  EXPECT_EQ(tree->TabOrder(), 1);
  EXPECT_FALSE(tree->RightClickSelect());
  EXPECT_EQ(log->ToolBar1->Width(), 440);
  EXPECT_EQ(log->ToolBar1->Height(), 33);
  EXPECT_EQ(log->ToolBar1->Images(), log->MVLogImages);

  struct Button {
    TCommandButton* button;
    TRect bounds;
    TAction* action;
    const char* caption;
  } buttons[] = {
      {log->tbStop, TRect(4, 0, 27, 22), log->StopOnMVErrorsAction, "&Stop"},
      {log->tbClear, TRect(27, 0, 50, 22), log->ClearOnStartupAction, "&Clear"},
  };
  for (const Button& b : buttons) {
    SCOPED_TRACE(b.caption);
    ASSERT_NE(b.button, nullptr);
    EXPECT_EQ(b.button->Parent(), log->ToolBar1);
    EXPECT_EQ(b.button->BoundsRect(), b.bounds);
    EXPECT_EQ(b.button->Action(), b.action);
    EXPECT_EQ(b.button->Caption(), b.caption);
    EXPECT_EQ(b.button->Images(), log->MVLogImages);
  }

  struct Item {
    TMenuItem* item;
    const char* caption;  // as shown, from the item or its action
    int helpContext;
    bool visible;
  } items[] = {
      {log->ViewSourceItem, "View Source", 10200, true},
      {log->EditSourceItem, "Edit Source", 10201, true},
      {log->N1, "-", 0, true},
      {log->StopOnEventItem, "Stop on Marvolt Errors", 0, true},
      {log->ClearOnStartupItem, "Clear Log on Run", 0, true},
      {log->N3, "-", 0, true},
      {log->Toolbar3, "Toolbar", 0, true},
      {log->N2, "-", 0, true},
      {log->StayonTop1, "Stay on Top", 0, true},
      {log->Dockable1, "Dockable", 0, true},
      {log->ZoomWindow1, "Zoom Window", 0, true},
      {log->CloseWindowItem, "Close Window", 0, false},
  };
  TMenuItem* popup = log->MVLogPopupMenu->Items();
  ASSERT_EQ(popup->Count(), static_cast<int>(std::size(items)));
  for (int i = 0; i < popup->Count(); ++i) {
    SCOPED_TRACE(items[i].caption);
    EXPECT_EQ(popup->Items(i), items[i].item);
    EXPECT_EQ(items[i].item->Caption(), items[i].caption);
    EXPECT_EQ(items[i].item->HelpContext(), items[i].helpContext);
    EXPECT_EQ(items[i].item->Visible(), items[i].visible);
  }
  EXPECT_EQ(log->StopOnEventItem->Action(), log->StopOnMVErrorsAction);
  EXPECT_EQ(log->Toolbar3->Action(), log->ToolbarCmd);
  EXPECT_EQ(log->ZoomWindow1->Action(), log->ZoomWindowCmd);

  struct Action {
    TAction* action;
    const char* caption;
    int image;
  } actions[] = {
      {log->StopOnMVErrorsAction, "Stop on Marvolt Errors", 0},
      {log->ClearOnStartupAction, "Clear Log on Run", 1},
  };
  ASSERT_EQ(log->MVActionList->ActionCount(), 2);
  EXPECT_EQ(log->MVActionList->Images(), log->MVLogImages);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(actions[i].caption);
    EXPECT_EQ(log->MVActionList->Actions(i), actions[i].action);
    EXPECT_EQ(actions[i].action->Caption(), actions[i].caption);
    EXPECT_EQ(actions[i].action->Hint(), actions[i].caption);
    EXPECT_EQ(actions[i].action->ImageIndex(), actions[i].image);
    EXPECT_TRUE(static_cast<bool>(actions[i].action->OnExecute()));
    EXPECT_TRUE(static_cast<bool>(actions[i].action->OnUpdate()));
  }
}

TEST_F(LogWindow, ImagesAreTheDiscAndTheEraserInColourThenInGrey) {
  TImageList* images = GetMarvoltLog()->MVLogImages;
  ASSERT_EQ(images->Count(), 4);
  EXPECT_EQ(images->Width(), 16);
  // The disc: red with white bars; in grey, no red at all.
  EXPECT_EQ(images->Pixel(0, 7, 3), clRed);
  EXPECT_EQ(images->Pixel(0, 7, 6), clWhite);
  EXPECT_EQ(images->Pixel(0, 0, 0), clNone);
  EXPECT_EQ(images->Pixel(1, 8, 3), clYellow);
  EXPECT_EQ(images->Pixel(1, 4, 8), clWhite);
  EXPECT_EQ(images->Pixel(1, 0, 13), clGray);
  for (int index : {2, 3})
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        TColor c = images->Pixel(index, x, y);
        EXPECT_TRUE(c == clNone || c == clGray || c == clSilver || c == clWhite)
            << index << " " << x << "," << y;
      }
}

TEST_F(LogWindow, OneWindowHoweverReachedCreatedHiddenAndOwnedByTheApplication) {
  EXPECT_EQ(MarvoltLogWindow, nullptr);
  TMarvoltLog*& variable = GetMarvoltLogRef();
  EXPECT_EQ(&variable, &MarvoltLogWindow);
  TMarvoltLog* log = GetMarvoltLog();
  EXPECT_EQ(log, variable);
  EXPECT_FALSE(log->Visible());
  EXPECT_EQ(log->Owner(), Application);
  EXPECT_TRUE(log->StopOnMVErrors);
  EXPECT_TRUE(log->ClearOnStartup);
  EXPECT_FALSE(log->ShowOnStop);
}

TEST_F(LogWindow, ANewWindowShowsTheWholeBufferCollapsedInOrder) {
  Report("first", {{"a", "a1", "a2"}, {"b"}});
  Report("second", {});
  Report("", {{"c"}});
  TMarvoltLog* log = GetMarvoltLog();
  EXPECT_EQ(TreeText(log->mvTreeView), (std::vector<std::string>{"first", "  a", "    a1", "    a2",
                                                                 "  b", "second", "", "  c"}));
  TTreeNode* first = log->mvTreeView->Items()->GetFirstNode();
  EXPECT_EQ(first->Data(), MVLineBuffer->GetLine(0));
  EXPECT_EQ(first->Item(0)->Item(1)->Data(), MVLineBuffer->GetLine(0)->GetChild(0)->GetChild(1));
}

TEST_F(LogWindow, TheTreeGrowsWithEveryLineAndChild) {
  TMarvoltLog* log = GetMarvoltLog();
  Report("report", {{"detail", "call 1", "call 2"}, {"second detail"}});
  EXPECT_EQ(TreeText(log->mvTreeView), (std::vector<std::string>{"report", "  detail", "    call 1",
                                                                 "    call 2", "  second detail"}));
  // A child attached to an earlier line, after later reports: under that line's node.
  Report("later", {});
  MVLineBuffer->GetLine(0)->GetChild(1)->AddChild(new TMVMessageLine("", -1, 0, "late call", true));
  EXPECT_EQ(TreeText(log->mvTreeView),
            (std::vector<std::string>{"report", "  detail", "    call 1", "    call 2",
                                      "  second detail", "    late call", "later"}));
}

TEST_F(LogWindow, AChildWhoseParentsNodeWasClearedGetsNoNode) {
  TMarvoltLog* log = GetMarvoltLog();
  TMVMessageLine* old = Report("old report", {{"detail"}});
  log->mvTreeView->Items()->Clear();  // as a program start clears it
  old->AddChild(new TMVMessageLine("", -1, 0, "orphan", true));
  old->GetChild(0)->AddChild(new TMVMessageLine("", -1, 0, "orphan too", true));
  Report("new report", {{"new detail"}});
  EXPECT_EQ(TreeText(log->mvTreeView), (std::vector<std::string>{"new report", "  new detail"}));
  // The buffer kept everything: a window made later shows it all again.
  ReleaseMarvoltLog();
  EXPECT_EQ(TreeText(GetMarvoltLog()->mvTreeView),
            (std::vector<std::string>{"old report", "  detail", "    orphan too", "  orphan",
                                      "new report", "  new detail"}));
}

TEST_F(LogWindow, ClearedEventRebuildsFromWhatTheBufferHoldsInOneRepaint) {
  TMarvoltLog* log = GetMarvoltLog();
  Report("kept", {{"detail"}});
  log->mvTreeView->Items()->Clear();
  const int repaints = log->mvTreeView->Items()->RepaintCount();
  MVLineBuffer->SendCleared();
  EXPECT_EQ(TreeText(log->mvTreeView), (std::vector<std::string>{"kept", "  detail"}));
  EXPECT_EQ(log->mvTreeView->Items()->RepaintCount(), repaints + 1);
  MVLineBuffer->Clear();
  EXPECT_TRUE(TreeText(log->mvTreeView).empty());
}

TEST_F(LogWindow, AWindowFreedByTheHostIsMadeAfreshWithItsSwitchesBack) {
  Report("report", {{"detail"}});
  TMarvoltLog* log = GetMarvoltLog();
  log->StopOnMVErrors = false;
  log->ClearOnStartup = false;
  log->ShowOnStop = true;
  log->mvTreeView->Items()->Clear();
  FreeAndNil(MarvoltLogWindow);  // what the IDE's form registry does
  TMarvoltLog* fresh = GetMarvoltLog();
  EXPECT_TRUE(fresh->StopOnMVErrors);
  EXPECT_TRUE(fresh->ClearOnStartup);
  EXPECT_FALSE(fresh->ShowOnStop);
  EXPECT_EQ(TreeText(fresh->mvTreeView), (std::vector<std::string>{"report", "  detail"}));
}

TEST_F(LogWindow, DestroyingTheWindowUnsubscribesFromTheBuffer) {
  const int before = TEventInspector::HandlerCount(*MVLineBuffer->EvChildAdded);
  GetMarvoltLog();
  EXPECT_EQ(TEventInspector::HandlerCount(*MVLineBuffer->EvLineAdded), before + 1);
  ReleaseMarvoltLog();
  EXPECT_EQ(TEventInspector::HandlerCount(*MVLineBuffer->EvLineAdded), before);
  EXPECT_EQ(TEventInspector::HandlerCount(*MVLineBuffer->EvChildAdded), before);
  EXPECT_EQ(TEventInspector::HandlerCount(*MVLineBuffer->EvCleared), before);
  Report("after the window", {{"detail"}});  // nobody left to call
  EXPECT_EQ(MVLineBuffer->GetCount(), 1);
}

// The tree as the plain algorithm keeps it: a new top-level line becomes the last
// root; a child goes under the last node, in a scan of the whole tree, whose line is
// its parent, and nowhere when there is none.
class ScanningTree : public TObject {
 public:
  struct Node {
    std::string text;
    const void* line;
    std::vector<Node> children;
  };
  std::vector<Node> roots;

  void LineAdded(TObject* sender) {
    auto* line = static_cast<TMVMessageLine*>(sender);
    roots.push_back({line->GetText().str(), line, {}});
  }
  void ChildAdded(TObject* sender) {
    auto* child = static_cast<TMVMessageLine*>(sender);
    Node* parent = nullptr;
    Scan(roots, [&](Node& n) {
      if (n.line == child->Parent) parent = &n;
    });
    if (parent) parent->children.push_back({child->GetText().str(), child, {}});
  }
  void Fill() {
    roots.clear();
    for (int i = 0; i < MVLineBuffer->GetCount(); ++i)
      roots.push_back(Copy(MVLineBuffer->GetLine(i)));
  }
  // Removes the node at a pre-order index with its subtree.
  void DeleteAt(int index) { DeleteAt(roots, index); }
  std::vector<std::string> Text() const {
    std::vector<std::string> out;
    Flatten(roots, 0, out);
    return out;
  }

 private:
  template <class Visit>
  static void Scan(std::vector<Node>& nodes, Visit visit) {
    for (Node& n : nodes) {
      visit(n);
      Scan(n.children, visit);
    }
  }
  static Node Copy(TMVMessageLine* line) {
    Node n{line->GetText().str(), line, {}};
    for (int i = 0; i < line->GetChildCount(); ++i)
      n.children.push_back(Copy(line->GetChild(i)));
    return n;
  }
  static bool DeleteAt(std::vector<Node>& nodes, int& index) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (index-- == 0) {
        nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
      }
      if (DeleteAt(nodes[i].children, index)) return true;
    }
    return false;
  }
  static void Flatten(const std::vector<Node>& nodes, int level, std::vector<std::string>& out) {
    for (const Node& n : nodes) {
      out.push_back(std::to_string(level) + " " + n.text + " @" +
                    std::to_string(reinterpret_cast<std::uintptr_t>(n.line)));
      Flatten(n.children, level + 1, out);
    }
  }
};

std::vector<std::string> TreeWithLines(TTreeView* tree) {
  std::vector<std::string> out;
  for (TTreeNode* n = tree->Items()->GetFirstNode(); n; n = n->GetNext())
    out.push_back(std::to_string(n->Level()) + " " + n->Text().str() + " @" +
                  std::to_string(reinterpret_cast<std::uintptr_t>(n->Data())));
  return out;
}

// The window finds a parent's node through a table by line instead of scanning the
// tree; over lines added anywhere, program starts that empty the tree, nodes deleted,
// rebuilds and new windows, its tree must stay the one the scan would build.
TEST_F(LogWindow, EveryChildLandsWhereAScanOfTheTreeWouldPutIt) {
  ScanningTree scan;
  MVLineBuffer->EvLineAdded->Add(TNotifyEvent(&scan, &ScanningTree::LineAdded));
  MVLineBuffer->EvChildAdded->Add(TNotifyEvent(&scan, &ScanningTree::ChildAdded));
  std::mt19937 random(5);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  std::vector<TMVMessageLine*> lines;
  TMarvoltLog* log = GetMarvoltLog();
  for (int step = 0; step < 1500; ++step) {
    const int action = pick(0, 99);
    const std::string text = pick(0, 9) == 0 ? "" : "line " + std::to_string(step);
    if (action < 25 || lines.empty()) {
      lines.push_back(new TMVMessageLine("C:\\demo\\main.cpp", 10, 0x401004, text.c_str(), false));
    } else if (action < 50) {
      // Mostly the latest lines, as reports are filed; sometimes any line at all.
      const int n = static_cast<int>(lines.size());
      TMVMessageLine* parent = lines[static_cast<std::size_t>(
          pick(0, 3) ? std::max(0, n - pick(1, 3)) : pick(0, n - 1))];
      auto* child = new TMVMessageLine("C:\\demo\\util.cpp", 5, 0x402004, text.c_str(), true);
      parent->AddChild(child);
      lines.push_back(child);
    } else if (action < 53) {
      log->mvTreeView->Items()->Clear();  // a program start
      scan.roots.clear();
    } else if (action < 58) {
      TTreeNodes* nodes = log->mvTreeView->Items();
      if (nodes->Count() == 0) continue;
      const int index = pick(0, nodes->Count() - 1);
      nodes->Delete(nodes->GetNodeFromIndex(index));
      scan.DeleteAt(index);
    } else if (action < 60) {
      MVLineBuffer->SendCleared();  // rebuilt from the whole buffer
      scan.Fill();
    } else if (action < 62) {
      ReleaseMarvoltLog();  // the host frees the window; a new one shows everything
      log = GetMarvoltLog();
      scan.Fill();
    }
    ASSERT_EQ(TreeWithLines(log->mvTreeView), scan.Text()) << "step " << step;
  }
  MVLineBuffer->EvLineAdded->Remove(TNotifyEvent(&scan, &ScanningTree::LineAdded));
  MVLineBuffer->EvChildAdded->Remove(TNotifyEvent(&scan, &ScanningTree::ChildAdded));
}

// A line made long before the line it is added to, with children of its own from before
// it had a node, gets its node, in a window that follows the buffer and in one made
// afresh, and so do the lines added under it afterwards, under its last child and under
// its first, thousands of siblings back.
TEST_F(LogWindow, ALineMadeLongBeforeItsParentGetsItsNodeAndSoDoItsLaterChildren) {
  TMarvoltLog* log = GetMarvoltLog();
  Report("before", {});
  MVLineBuffer->Clear();
  auto* early = new TMVMessageLine("", -1, 0, "made early", true);
  for (int i = 0; i < 5000; ++i)
    early->AddChild(new TMVMessageLine("", -1, 0, ("call " + std::to_string(i)).c_str(), true));
  TMVMessageLine* top = Report("report", {});
  top->AddChild(early);
  early->GetChild(4999)->AddChild(new TMVMessageLine("", -1, 0, "deeper", true));
  EXPECT_EQ(TreeText(log->mvTreeView), (std::vector<std::string>{"report", "  made early"}))
      << "the early line's children came before it had a node";
  ReleaseMarvoltLog();
  log = GetMarvoltLog();
  early->GetChild(0)->AddChild(new TMVMessageLine("", -1, 0, "added last", true));
  const std::vector<std::string> tree = TreeText(log->mvTreeView);
  ASSERT_EQ(tree.size(), 5004u);
  EXPECT_EQ(std::vector<std::string>(tree.begin(), tree.begin() + 4),
            (std::vector<std::string>{"report", "  made early", "    call 0", "      added last"}));
  EXPECT_EQ(std::vector<std::string>(tree.end() - 2, tree.end()),
            (std::vector<std::string>{"    call 4999", "      deeper"}));
}

}  // namespace
