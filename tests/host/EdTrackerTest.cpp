// Edit-position trackers: following insertions and deletions while bound, keeping
// positions while unbound, order and index errors, and the bond between a tracker and
// its buffer in both directions of destruction.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "HostTestSupport.h"
#include "host/Editor.h"
#include "host/sim/SimEditor.h"

namespace {

using hosttest::HostTest;

// Line i holds the text "line i", counted from 1 as the buffer counts its lines, so a count of 0
// gives an empty list.
std::vector<std::string> NumberedLines(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i)
    lines.push_back("line " + std::to_string(i));
  return lines;
}

// Makes a recognisable data pointer out of a small number. The tests compare such pointers and do
// not follow them, so they need not point at anything.
void* Tag(std::intptr_t n) {
  return reinterpret_cast<void*>(n);
}

// The rules, applied item by item: what the tracker must match.
struct NaiveTracker {
  struct Item {
    std::int32_t line;
    std::int16_t column;
    void* data;
  };
  std::vector<Item> items;
  // While this is false, Insert and Delete return at once, which models a tracker that misses the
  // edits made while it has no buffer.
  bool bound = false;

  // New lines go above line `before`, so an item on that very line moves too: with 3 lines
  // inserted before 10, an item on 10 goes to 13 and one on 9 stays.
  void Insert(int before, int count) {
    if (!bound) return;
    for (Item& i : items)
      if (i.line >= before) i.line += count;
  }
  // The deleted block is from to from + count - 1. Items beyond it move up by count, and items
  // inside it collapse onto from. Deleting 4 lines from 9 puts an item on 10 at 9, while deleting
  // 5 lines from 5 takes it past the block's end and moves it up to 5.
  void Delete(int from, int count) {
    if (!bound) return;
    for (Item& i : items) {
      if (i.line >= from + count)
        i.line -= count;
      else if (i.line >= from)
        i.line = from;
    }
  }
};

// An ASSERT here leaves this function but not its caller, so a test that goes on editing has to
// look at HasFatalFailure after the call.
void ExpectSame(const TEdTracker& tracker, const NaiveTracker& model, int step) {
  // The counts must agree first, because the loop runs to the tracker's count and indexes the
  // model's vector with it.
  ASSERT_EQ(tracker.GetCount(), static_cast<int>(model.items.size())) << "step " << step;
  for (int i = 0; i < tracker.GetCount(); ++i) {
    const auto& want = model.items[static_cast<std::size_t>(i)];
    ASSERT_EQ(tracker.GetData(i), want.data) << "step " << step << " item " << i;
    // TEdPos takes the column first and the line second, the other way round from Add.
    ASSERT_EQ(tracker.GetTrackPos(i), (TEdPos{want.column, want.line}))
        << "step " << step << " item " << i;
  }
}

class EdTrackerTest : public HostTest {
 protected:
  // The editor destroys the buffer in Close, so the returned pointer must not be used after that.
  sim::SimEditBuffer* OpenFile(int lines = 100) {
    editor().AddFile("a.cpp", NumberedLines(lines));
    return editor().Open("a.cpp");
  }
};

TEST_F(EdTrackerTest, BoundItemsFollowEachKindOfEdit) {
  struct Case {
    const char* name;
    std::int32_t itemLine;
    bool insert;
    int at, count;
    std::int32_t expected;
  } cases[] = {
      {"insert before the item's line moves it down", 10, true, 10, 3, 13},
      {"insert above moves it down", 10, true, 1, 2, 12},
      {"insert below leaves it", 10, true, 11, 5, 10},
      {"delete above moves it up", 10, false, 2, 3, 7},
      {"delete of its own line moves it to the first deleted line", 10, false, 9, 4, 9},
      {"delete starting at its line keeps the line number", 10, false, 10, 2, 10},
      {"delete ending just above it moves it up", 10, false, 5, 5, 5},
      {"delete below leaves it", 10, false, 11, 5, 10},
      {"an item without a source line stays put", -1, false, 1, 5, -1},
      {"a line past the buffer's end still moves", 500, true, 1, 4, 504},
      {"a line at the 32-bit limit is clamped", INT_MAX - 1, true, 1, 5, INT_MAX},
  };
  sim::SimEditBuffer* buffer = OpenFile(50);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEdTracker tracker(nullptr);
    // A new tracker for each case, bound to the one shared buffer. It goes at the end of the loop
    // body, after the undoing edit, so that edit may still move its item without harm: the
    // position has been checked by then.
    tracker.SetEditBuffer(buffer);
    tracker.Add(c.itemLine, 7, Tag(1));
    if (c.insert)
      buffer->InsertLines(c.at, std::vector<std::string>(static_cast<std::size_t>(c.count), "new"));
    else
      buffer->DeleteLines(c.at, c.count);
    // Column 7 must come back unchanged, as line edits touch the line number alone. In the last
    // case INT_MAX - 1 plus 5 would not fit in 32 bits, hence the expected INT_MAX.
    EXPECT_EQ(tracker.GetTrackPos(0), (TEdPos{7, c.expected}));
    // Undo the edit so that the next case starts from the same text.
    if (c.insert)
      buffer->DeleteLines(c.at, c.count);
    else
      buffer->InsertLines(c.at, std::vector<std::string>(static_cast<std::size_t>(c.count), "x"));
  }
}

TEST_F(EdTrackerTest, MatchesTheRulesOverRandomEditsBindingAndUnbinding) {
  struct Case {
    unsigned seed;
    int initialItems;  // added before the first edit
    int steps;
  } cases[] = {{1, 0, 400}, {2, 40, 400}, {3, 9000, 300}};
  // On the least host a tracker must be unbound before its buffer closes; a kinder one
  // unbinds it itself.
  for (const bool kind : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE("seed " + std::to_string(c.seed) + (kind ? ", kind host" : ", least host"));
      // Lives until the end of this round. Being declared before the tracker, it is destroyed
      // after it.
      std::optional<sim::KindHost> kindness;
      if (kind) kindness.emplace(sim::HostKindness::BufferUnbindsTrackers);
      // A fixed seed repeats the same run with the same standard library, so the seed and step in
      // a failure message are enough to replay it.
      std::mt19937 random(c.seed);
      auto pick = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(random);
      };
      editor().AddFile("r.cpp", NumberedLines(300));
      sim::SimEditBuffer* buffer = editor().Open("r.cpp");
      TEdTracker tracker(nullptr);
      NaiveTracker model;
      // Adds one item to both sides. The tag is the item's index plus one, so it is unique and not
      // null, and the index Add returns must be the model's size before the push.
      auto add = [&](std::int32_t line) {
        const auto column = static_cast<std::int16_t>(pick(1, 80));
        void* data = Tag(static_cast<std::intptr_t>(model.items.size() + 1));
        EXPECT_EQ(tracker.Add(line, column, data), static_cast<int>(model.items.size()));
        model.items.push_back({line, column, data});
      };
      // The range covers -1 for no source line, 0, and up to three lines past the end. The buffer
      // is captured by reference, so a reopened one is picked up here.
      auto addAnywhere = [&] { add(pick(-1, buffer->LineCount() + 3)); };
      for (int i = 0; i < c.initialItems; ++i)
        addAnywhere();
      tracker.SetEditBuffer(buffer);
      model.bound = true;
      for (int step = 0; step < c.steps; ++step) {
        // Out of 100: 25 add an item, 35 insert, 34 delete, 4 switch the binding and 2 close and
        // reopen the file.
        const int action = pick(0, 99);
        if (action < 25) {
          addAnywhere();
        } else if (action < 60) {
          // LineCount() + 1 is allowed and appends after the last line.
          const int before = pick(1, buffer->LineCount() + 1);
          const int count = pick(1, 6);
          buffer->InsertLines(before,
                              std::vector<std::string>(static_cast<std::size_t>(count), ""));
          // The model has to move its old items before the new one is added below, or the new item
          // would be shifted by the insertion that made its line.
          model.Insert(before, count);
          // The user types where the checker then reports: lines the pending edits made.
          if (model.bound && pick(0, 1)) add(before + pick(0, count - 1));
        } else if (action < 94) {
          // A deletion takes at most 6 lines out of at least 20, so 14 or more remain. Skipping
          // the comparison is fine as nothing changed in this step.
          if (buffer->LineCount() < 20) continue;
          const int from = pick(1, buffer->LineCount());
          // Keeps the block inside the text: with 50 lines and from at 48, count is at most 3.
          const int count = pick(1, std::min(6, buffer->LineCount() - from + 1));
          buffer->DeleteLines(from, count);
          model.Delete(from, count);
        } else if (action < 98) {
          // Unbind or bind again; edits made meanwhile must not move anything.
          model.bound = !model.bound;
          tracker.SetEditBuffer(model.bound ? buffer : nullptr);
        } else {
          // The editor closes the file and opens it again.
          if (!kind) tracker.SetEditBuffer(nullptr);
          editor().Close(*buffer);
          model.bound = false;
          // The old pointer is dead after Close. The tracker stays unbound until a later step
          // happens to bind it to this new buffer.
          buffer = editor().Open("r.cpp");
        }
        ExpectSame(tracker, model, step);
        if (HasFatalFailure()) return;
      }
      tracker.SetEditBuffer(nullptr);
      editor().Close(*buffer);
    }
}

TEST_F(EdTrackerTest, ItemsAddedOnLinesJustInsertedFollowLaterEdits) {
  // Each item lands on a line that the pending edits made, which the tracker cannot
  // express in older terms: the worst case for keeping edits pending.
  sim::SimEditBuffer* buffer = OpenFile(20);
  TEdTracker tracker(nullptr);
  tracker.SetEditBuffer(buffer);
  NaiveTracker model;
  model.bound = true;
  for (int round = 0; round < 40; ++round) {
    buffer->InsertLines(5, {"typed"});
    model.Insert(5, 1);
    tracker.Add(5, 1, Tag(round + 1));
    model.items.push_back({5, 1, Tag(round + 1)});
    if (round % 3 == 2) {
      buffer->DeleteLines(4, 2);
      model.Delete(4, 2);
    }
    ExpectSame(tracker, model, round);
    if (HasFatalFailure()) return;
  }
}

TEST_F(EdTrackerTest, KeepsItemsInTheOrderAddedAndRejectsIndexesOutOfRange) {
  TEdTracker tracker(nullptr);
  EXPECT_EQ(tracker.GetCount(), 0);
  EXPECT_EQ(tracker.Add(30, 1, Tag(3)), 0);
  EXPECT_EQ(tracker.Add(10, 2, Tag(1)), 1);
  EXPECT_EQ(tracker.Add(20, 3, Tag(2)), 2);
  EXPECT_EQ(tracker.GetData(0), Tag(3));
  EXPECT_EQ(tracker.GetData(1), Tag(1));
  EXPECT_EQ(tracker.GetData(2), Tag(2));
  EXPECT_EQ(tracker.GetTrackPos(1), (TEdPos{2, 10}));
  // 3 is the first index past the three items. The message must also name the index that was
  // refused.
  for (int bad : {-1, 3, INT_MAX}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(tracker.GetData(bad), EListError);
    try {
      tracker.GetTrackPos(bad);
      ADD_FAILURE() << "no error";
    } catch (const EListError& e) {
      EXPECT_NE(e.Message().str().find(std::to_string(bad)), std::string::npos) << e.what();
    }
  }
}

TEST_F(EdTrackerTest, UnboundItemsKeepTheirLastPositionAndRebindingContinuesFromThere) {
  sim::SimEditBuffer* buffer = OpenFile();
  TEdTracker tracker(nullptr);
  tracker.Add(20, 1, Tag(1));
  buffer->InsertLines(1, {"never bound yet"});
  EXPECT_EQ(tracker.GetTrackPos(0).Line, 20);
  tracker.SetEditBuffer(buffer);
  buffer->InsertLines(1, {"a", "b"});
  EXPECT_EQ(tracker.GetTrackPos(0).Line, 22);
  tracker.SetEditBuffer(nullptr);
  buffer->DeleteLines(1, 10);
  EXPECT_EQ(tracker.GetTrackPos(0).Line, 22);
  tracker.SetEditBuffer(buffer);
  buffer->DeleteLines(1, 2);
  EXPECT_EQ(tracker.GetTrackPos(0).Line, 20);
}

TEST_F(EdTrackerTest, ABufferAndItsTrackersLetGoOfEachOther) {
  sim::SimEditBuffer* buffer = OpenFile();
  // On the heap so that it can be destroyed while the buffer is still open.
  auto* first = new TEdTracker(nullptr);
  TEdTracker second(nullptr);
  first->SetEditBuffer(buffer);
  second.SetEditBuffer(buffer);
  second.Add(40, 1, Tag(1));
  EXPECT_EQ(buffer->TrackerCount(), 2);
  delete first;  // a destroyed tracker leaves the buffer
  EXPECT_EQ(buffer->TrackerCount(), 1);
  buffer->InsertLines(1, {"x"});  // would reach the dead tracker otherwise
  EXPECT_EQ(second.GetTrackPos(0).Line, 41);
  // The death test's statement runs in a child process, so the Close in it leaves this process's
  // buffer open, and it can be closed again below.
  EXPECT_DEATH(
      {
        editor().Close(*buffer);
        second.GetTrackPos(0);
      },
      "host contract broken: TEdTracker::GetTrackPos on a tracker still bound to the edit "
      "buffer of \"a.cpp\", which the editor destroyed")
      << "the least host leaves a tracker bound to a buffer that is gone";
  {
    sim::KindHost kind({sim::HostKindness::BufferUnbindsTrackers});
    editor().Close(*buffer);  // kinder, a destroyed buffer unbinds its trackers
  }
  EXPECT_EQ(second.GetTrackPos(0).Line, 41);
  sim::SimEditBuffer* reopened = editor().Open("a.cpp");
  // Opening the same file again does not bind the tracker again, so this line moves nothing; after
  // SetEditBuffer the next one does.
  reopened->InsertLines(1, {"y"});
  EXPECT_EQ(second.GetTrackPos(0).Line, 41);
  second.SetEditBuffer(reopened);
  reopened->InsertLines(1, {"z"});
  EXPECT_EQ(second.GetTrackPos(0).Line, 42);
}

TEST_F(EdTrackerTest, RefusesABufferThatIsNotTheEditors) {
  // Derives straight from TEditBuffer and was not opened by the simulated editor, so binding to it
  // must raise an error that names its file.
  struct ForeignBuffer : TEditBuffer {
    AnsiString GetFileName() const override { return "foreign.cpp"; }
  } foreign;
  TEdTracker tracker(nullptr);
  try {
    tracker.SetEditBuffer(&foreign);
    ADD_FAILURE() << "no error";
  } catch (const EInvalidOperation& e) {
    EXPECT_NE(e.Message().str().find("foreign.cpp"), std::string::npos) << e.what();
  }
}

}  // namespace
