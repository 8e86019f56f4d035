// What the user does in the log window: view and edit sources, copy reports, switch
// stopping on errors and clearing on run, and the window's housekeeping.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "PackageTestSupport.h"
#include "host/sim/Desktop.h"
#include "logwindow/Mvlog.h"
#include "vcl/Application.h"
#include "vcl/Clipboard.h"

namespace {

class LogCommands : public mvtest::StoreFixture {
 protected:
  LogCommands() : log(GetMarvoltLog()) {
    // A report: A with detail lines B (with C under it) and D; then a second report.
    a = new TMVMessageLine("C:\\demo\\main.cpp", 20, 0x401014, "A", false);
    b = Child(a, "B", "C:\\demo\\util.cpp", 5);
    Child(b, "C", "C:\\demo\\util.cpp", 7);
    Child(a, "D", "", -1);
    new TMVMessageLine("C:\\demo\\main.cpp", 10, 0x401004, "E", false);
    Clipboard()->SetAsText("before");
  }

  static TMVMessageLine* Child(TMVMessageLine* parent, const char* text, const char* file,
                               int line) {
    auto* child = new TMVMessageLine(file, line, 0x402000, text, true);
    parent->AddChild(child);
    return child;
  }

  TTreeNode* Node(int absoluteIndex) {
    return log->mvTreeView->Items()->GetNodeFromIndex(absoluteIndex);
  }
  void Select(int absoluteIndex) { log->mvTreeView->SetSelected(Node(absoluteIndex)); }
  std::string Copy() {
    sim::Desktop::ExecuteEditCommand(*log, kEditCommandCopy);
    return Clipboard()->GetAsText().str();
  }

  TMarvoltLog* log;
  TMVMessageLine* a;
  TMVMessageLine* b;
};

TEST_F(LogCommands, CopyTakesACollapsedReportWholeAndAnythingElseAlone) {
  struct Case {
    const char* name;
    int node;  // absolute index: 0 A, 1 B, 2 C, 3 D, 4 E
    bool expand;
    const char* copied;
  } cases[] = {
      {"collapsed report: all its lines, indented", 0, false, "A\r\n  B\r\n    C\r\n  D"},
      {"expanded report: its own line", 0, true, "A"},
      {"detail line with children, collapsed: itself at depth 0", 1, false, "B\r\n  C"},
      {"detail line without children: its own text", 3, false, "D"},
      {"report without detail lines", 4, false, "E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node(c.node)->SetExpanded(c.expand);
    Select(c.node);
    EXPECT_EQ(Copy(), c.copied);
    Node(c.node)->SetExpanded(false);
  }
}

TEST_F(LogCommands, CopyStartsWithTheFirstChildWhenTheLineHasNoText) {
  auto* empty = new TMVMessageLine("", -1, 0, "", false);
  Child(empty, "only child", "", -1);
  Select(5);
  EXPECT_EQ(Copy(), "  only child");
}

TEST_F(LogCommands, ALongReportIsCopiedWhole) {
  auto* big = new TMVMessageLine("", -1, 0, "Leaks", false);
  std::string expected = "Leaks";
  for (int i = 0; i < 300; ++i) {
    std::string text = "0x" + std::to_string(10000000 + i) + " block never freed";
    Child(big, text.c_str(), "", -1);
    expected += "\r\n  " + text;
  }
  ASSERT_GT(expected.size(), 1023u);
  Select(5);
  ASSERT_EQ(log->mvTreeView->GetSelected()->Data(), big);
  EXPECT_EQ(Copy(), expected);
}

TEST_F(LogCommands, CopyDoesNothingWithoutSomethingToCopy) {
  Select(0);
  for (const std::uint8_t other : {0, 1, 2, 4, 255}) {
    sim::Desktop::ExecuteEditCommand(*log, other);  // a line is selected, but not to copy
    EXPECT_EQ(Clipboard()->GetAsText(), "before") << "edit command " << int(other);
  }
  log->mvTreeView->GetSelected()->SetData(nullptr);
  EXPECT_EQ(Copy(), "before") << "a node without a line";
  log->mvTreeView->SetSelected(nullptr);
  EXPECT_EQ(Copy(), "before") << "no selection";
}

TEST_F(LogCommands, CopyWithAnEmptyBufferDoesNothing) {
  ReleaseMarvoltLog();
  delete MVLineBuffer;
  MVLineBuffer = new TMVLineBuffer;
  log = GetMarvoltLog();
  log->mvTreeView->Items()->AddObject(nullptr, "stray node", nullptr);
  log->mvTreeView->SetSelected(Node(0));
  EXPECT_EQ(Copy(), "before");
}

TEST_F(LogCommands, CopyIsAlwaysOffered) {
  EXPECT_TRUE(sim::Desktop::QueryEditState(*log).Contains(3));
  TEditState state;
  state.Include(0).Include(9);
  TEditState answered = log->AddEditState(state);
  EXPECT_EQ(answered.Byte(0), 0x09);  // member 3 is the bit of value 8 in the first byte
  EXPECT_TRUE(answered.Contains(9));
}

TEST_F(LogCommands, SourceCommandsActOnTheSelectedLineAndDoubleClickEdits) {
  log->ViewSourceItem->Click();
  log->EditSourceItem->Click();
  log->mvTreeView->DblClick();
  EXPECT_EQ(host.Editor().ShowErrorCount(), 0) << "nothing selected: nothing happens";

  Select(1);  // B: util.cpp line 5
  log->ViewSourceItem->Click();
  EXPECT_EQ(host.Editor().LastShowError()->line, 5);
  EXPECT_EQ(host.Editor().LastShowError()->modes, (TShowModes{2, 6}));
  Select(2);  // C: util.cpp line 7
  log->mvTreeView->DblClick();
  EXPECT_EQ(host.Editor().LastShowError()->line, 7);
  EXPECT_EQ(host.Editor().LastShowError()->modes, TShowModes{2});
  Select(0);
  log->EditSourceItem->Click();
  EXPECT_EQ(*host.Editor().LastShowError(),
            (sim::ShowErrorRequest{"C:\\demo\\main.cpp", 20, 1, -1, TShowModes{2}, nullptr}));
  Select(3);  // D: no source, the disassembly view instead
  log->EditSourceItem->Click();
  EXPECT_EQ(host.Debugger().LastDisassemblyView()->address, 0x402000);
}

// A switch's check and button show it from the start and follow it as soon as it is
// clicked, in a hidden window, which the idle-time update passes over, and in a visible
// one; the update agrees.
TEST_F(LogCommands, TogglesGoTwiceRoundFromMenuAndToolbar) {
  struct Switch {
    const char* name;
    bool TMarvoltLog::*value;
    TAction* action;
    TMenuItem* item;
    TCommandButton* button;
    int imageOn, imageOff;
  } switches[] = {
      {"stop on errors", &TMarvoltLog::StopOnMVErrors, log->StopOnMVErrorsAction,
       log->StopOnEventItem, log->tbStop, 0, 2},
      {"clear on run", &TMarvoltLog::ClearOnStartup, log->ClearOnStartupAction,
       log->ClearOnStartupItem, log->tbClear, 1, 3},
  };
  for (const bool shown : {false, true}) {
    log->SetVisible(shown);  // the idle-time update reaches the actions of visible windows
    for (const Switch& s : switches) {
      SCOPED_TRACE(std::string(s.name) + (shown ? ", shown" : ", hidden"));
      auto expect = [&](bool on) {
        EXPECT_EQ(log->*s.value, on);
        EXPECT_EQ(s.item->Checked(), on);
        EXPECT_EQ(s.button->Down(), on);
        EXPECT_EQ(s.action->ImageIndex(), on ? s.imageOn : s.imageOff);
        EXPECT_EQ(s.button->ImageIndex(), s.action->ImageIndex())
            << "the button shows its action's image";
        Application->Idle();
        EXPECT_EQ(s.item->Checked(), on) << "after the idle-time update";
        EXPECT_EQ(s.button->Down(), on) << "after the idle-time update";
      };
      expect(true);
      s.item->Click();  // from the menu
      expect(false);
      s.button->Click();  // and back from the toolbar
      expect(true);
      EXPECT_FALSE(s.action->Checked()) << "the action's own check is not used";
      EXPECT_TRUE(s.action->Enabled());
    }
  }
  EXPECT_TRUE(log->StopOnMVErrors);  // one switch never moves the other
}

TEST_F(LogCommands, HousekeepingCloseWindowAndToolbarHints) {
  FocusWindow(log);
  EXPECT_TRUE(log->Visible());
  log->CloseWindowItem->SetVisible(true);  // hidden in the menu; its handler still closes
  log->CloseWindowItem->Click();
  EXPECT_FALSE(log->Visible());
  log->ToolBar1->SetShowHint(false);
  log->ToolBar1->SetHeight(40);
  EXPECT_TRUE(log->ToolBar1->ShowHint());
  EXPECT_EQ(log->tbStop->Hint(), "Stop on Marvolt Errors");
  EXPECT_EQ(log->tbClear->Hint(), "Clear Log on Run");
}

// The block as the plain algorithm builds it: each child's own block apart, from an
// empty one, then joined to the line's.
void PlainCollectText(TMVMessageLine* line, std::string& block, int depth) {
  block.append(static_cast<std::size_t>(2 * depth), ' ');
  block += line->GetText().str();
  for (int i = 0; i < line->GetChildCount(); ++i) {
    if (!block.empty()) block += "\r\n";
    std::string child;
    PlainCollectText(line->GetChild(i), child, depth + 1);
    block += child;
  }
}

// CollectText builds every child's block in place; over trees with empty texts at any
// level, from any depth and onto blocks that already hold text, it must give what the
// plain algorithm gives.
TEST_F(LogCommands, CollectTextGivesWhatBuildingEachBlockApartGives) {
  std::mt19937 random(3);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto text = [&] { return pick(0, 3) == 0 ? std::string() : std::to_string(pick(0, 99)); };
    auto* top = new TMVMessageLine("", -1, 0, text().c_str(), false);
    std::vector<TMVMessageLine*> lines{top};
    for (int n = pick(0, 12); n > 0; --n)
      lines.push_back(
          Child(lines[static_cast<std::size_t>(pick(0, static_cast<int>(lines.size()) - 1))],
                text().c_str(), "", -1));
    for (const char* start : {"", "already here"}) {
      const int depth = pick(0, 2);
      std::string fast = start, plain = start;
      TMarvoltLog::CollectText(top, fast, depth);
      PlainCollectText(top, plain, depth);
      ASSERT_EQ(fast, plain) << "from \"" << start << "\" at depth " << depth;
    }
  }
}

}  // namespace
