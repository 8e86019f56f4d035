// The message store: lines and their events, file entries across letter case, trackers
// that follow the editor, and the buffer's teardown.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "PackageTestSupport.h"
#include "host/sim/EventHandlerCount.h"
#include "store/Mvline.h"
#include "vcl/SysUtils.h"

namespace {

// Records every event of the line buffer with what a listener could see at that moment.
struct EventRecorder {
  struct Seen {
    std::string event;
    TObject* sender;
    int bufferCount;
    int childCount;           // of the sender, for line events
    bool registered = false;  // the sender's file entry was set: it was tracked already
    friend bool operator==(const Seen&, const Seen&) = default;
  };
  explicit EventRecorder(TMVLineBuffer* buffer) : buffer(buffer) {
    buffer->EvLineAdded->Add(TNotifyEvent(this, &EventRecorder::LineAdded));
    buffer->EvChildAdded->Add(TNotifyEvent(this, &EventRecorder::ChildAdded));
    buffer->EvCleared->Add(TNotifyEvent(this, &EventRecorder::Cleared));
  }
  ~EventRecorder() {
    if (!buffer) return;  // the buffer went first, and its events with it
    buffer->EvLineAdded->Remove(TNotifyEvent(this, &EventRecorder::LineAdded));
    buffer->EvChildAdded->Remove(TNotifyEvent(this, &EventRecorder::ChildAdded));
    buffer->EvCleared->Remove(TNotifyEvent(this, &EventRecorder::Cleared));
  }
  void LineAdded(TObject* s) { Record("line", s); }
  void ChildAdded(TObject* s) { Record("child", s); }
  void Cleared(TObject* s) { seen.push_back({"cleared", s, buffer->GetCount(), -1}); }
  void Record(const char* event, TObject* s) {
    auto* line = static_cast<TMVMessageLine*>(s);
    seen.push_back(
        {event, s, buffer->GetCount(), line->GetChildCount(), line->FileEntry != nullptr});
  }
  TMVLineBuffer* buffer;
  std::vector<Seen> seen;
};

class LineStore : public mvtest::StoreFixture {};

TEST_F(LineStore, EventsArriveWithTheLineCompleteAndChildrenOnlyThroughAddChild) {
  EventRecorder recorder(MVLineBuffer);
  auto* top = new TMVMessageLine("main.cpp", 10, 0x401004, "top", false);
  ASSERT_EQ(recorder.seen.size(), 1u);
  // When EvLineAdded arrived the line was already counted and tracked, with no children
  // yet.
  EXPECT_EQ(recorder.seen[0], (EventRecorder::Seen{"line", top, 1, 0, true}));
  EXPECT_NE(top->FileEntry, nullptr);

  auto* child = new TMVMessageLine("main.cpp", 20, 0x401014, "child", true);
  EXPECT_EQ(recorder.seen.size(), 1u) << "constructing a child sends nothing";
  EXPECT_EQ(MVLineBuffer->GetCount(), 1) << "a child is not a top-level line";
  EXPECT_NE(child->FileEntry, nullptr) << "but it is tracked";
  EXPECT_EQ(top->AddChild(child), 0);
  ASSERT_EQ(recorder.seen.size(), 2u);
  EXPECT_EQ(recorder.seen[1].event, "child");
  EXPECT_EQ(recorder.seen[1].sender, child);
  EXPECT_EQ(child->Parent, top);
  EXPECT_EQ(top->GetChildCount(), 1);
  EXPECT_EQ(top->AddChild(new TMVMessageLine("main.cpp", 21, 0, "second", true)), 1);
}

TEST_F(LineStore, NullTextsAndNamesAreEmptyAndLinesWithoutSourceShareOneEntry) {
  auto* a = new TMVMessageLine(nullptr, -1, 0x10, nullptr, false);
  auto* b = new TMVMessageLine("", -1, 0x20, "b", false);
  EXPECT_EQ(a->GetText(), "");
  EXPECT_EQ(a->GetFileName(), "");
  EXPECT_FALSE(a->HasSourceFile());
  EXPECT_EQ(a->FileEntry, b->FileEntry);
  EXPECT_EQ(a->ShowErrorArg, -1);
  EXPECT_EQ(MVLineBuffer->FileBuffer->Entries->Count(), 1);
}

TEST_F(LineStore, FileNamesDifferingOnlyInCaseShareTheFirstOnesEntry) {
  auto* first = new TMVMessageLine("C:\\Demo\\Main.cpp", 10, 0, "a", false);
  auto* second = new TMVMessageLine("c:\\demo\\MAIN.CPP", 20, 0, "b", false);
  auto* other = new TMVMessageLine("C:\\demo\\util.cpp", 5, 0, "c", false);
  EXPECT_EQ(first->FileEntry, second->FileEntry);
  EXPECT_NE(first->FileEntry, other->FileEntry);
  EXPECT_EQ(second->GetFileName(), "C:\\Demo\\Main.cpp");
  EXPECT_TRUE(second->HasSourceFile());
  TMVFileBuffer* files = MVLineBuffer->FileBuffer;
  ASSERT_EQ(files->Entries->Count(), 2);
  EXPECT_EQ(files->GetEntry(0), first->FileEntry);
  EXPECT_EQ(files->FindEntry("C:\\DEMO\\UTIL.CPP"), other->FileEntry);
  EXPECT_EQ(files->FindEntry("C:\\demo\\none.cpp"), nullptr);
  EXPECT_THROW(files->GetEntry(2), EListError);
  EXPECT_THROW(MVLineBuffer->GetLine(3), EListError);
}

TEST_F(LineStore, TrackedPositionsFollowEditsOnlyWhileTheFileIsOpen) {
  // Filed while the file is closed: the tracker is unbound and keeps the reported line.
  auto* line = new TMVMessageLine("C:\\demo\\main.cpp", 10, 0, "x", false);
  TMVFileEntry* entry = line->FileEntry;
  EXPECT_EQ(entry->GetTrackedPos(line), (TEdPos{1, 10}));

  sim::SimEditBuffer* buffer = host.Editor().Open("c:\\DEMO\\main.cpp");  // binds the tracker
  ASSERT_NE(buffer, nullptr);
  buffer->InsertLines(1, {"// a", "// b", "// c"});
  EXPECT_EQ(entry->GetTrackedPos(line), (TEdPos{1, 13}));
  buffer->DeleteLines(1, 1);
  EXPECT_EQ(entry->GetTrackedPos(line), (TEdPos{1, 12}));

  host.Editor().Close(*buffer);  // unbinds; the last position stays
  EXPECT_EQ(entry->GetTrackedPos(line), (TEdPos{1, 12}));

  // Filed while the file is open: bound from the start.
  sim::SimEditBuffer* again = host.Editor().Open("C:\\demo\\main.cpp");
  auto* later = new TMVMessageLine("C:\\demo\\main.cpp", 30, 0, "y", false);
  again->InsertLines(1, {"// d"});
  EXPECT_EQ(later->FileEntry->GetTrackedPos(later), (TEdPos{1, 31}));
  EXPECT_EQ(entry->GetTrackedPos(line), (TEdPos{1, 13}));
}

TEST_F(LineStore, ClosingAFileWithoutAnEntryChangesNothing) {
  auto* line = new TMVMessageLine("C:\\demo\\main.cpp", 10, 0, "x", false);
  sim::SimEditBuffer* main = host.Editor().Open("C:\\demo\\main.cpp");
  sim::SimEditBuffer* util = host.Editor().Open("C:\\demo\\util.cpp");
  host.Editor().Close(*util);
  main->InsertLines(1, {"// moved"});
  EXPECT_EQ(line->FileEntry->GetTrackedPos(line), (TEdPos{1, 11}));
}

TEST_F(LineStore, ALineOfAnotherEntryIsThrown) {
  auto* main = new TMVMessageLine("C:\\demo\\main.cpp", 10, 0, "x", false);
  auto* util = new TMVMessageLine("C:\\demo\\util.cpp", 5, 0, "y", false);
  try {
    main->FileEntry->GetTrackedPos(util);
    FAIL() << "expected the line to be thrown";
  } catch (TMVMessageLine* thrown) {
    EXPECT_EQ(thrown, util);
  }
}

TEST_F(LineStore, TeardownUnsubscribesFromTheEditorAndSendsClearedOnceWhenEmpty) {
  const int createdBefore = TEventInspector::HandlerCount(*EvEditBufferCreated);
  const int destroyedBefore = TEventInspector::HandlerCount(*EvEditBufferDestroyed);
  auto* buffer = new TMVLineBuffer;
  EXPECT_EQ(TEventInspector::HandlerCount(*EvEditBufferCreated), createdBefore + 1);

  TMVLineBuffer* saved = MVLineBuffer;
  MVLineBuffer = buffer;
  auto* top = new TMVMessageLine("C:\\demo\\main.cpp", 10, 0, "top", false);
  top->AddChild(new TMVMessageLine("C:\\demo\\util.cpp", 5, 0, "child", true));
  new TMVMessageLine("C:\\demo\\main.cpp", 20, 0, "second", false);
  host.Editor().Open("C:\\demo\\main.cpp");  // a bound tracker must go quietly too

  EventRecorder recorder(buffer);
  delete buffer;  // lines, entries and trackers go; ASan sees any that leaks
  recorder.buffer = nullptr;
  MVLineBuffer = saved;
  ASSERT_EQ(recorder.seen.size(), 1u);
  EXPECT_EQ(recorder.seen[0], (EventRecorder::Seen{"cleared", buffer, 0, -1}));
  EXPECT_EQ(TEventInspector::HandlerCount(*EvEditBufferCreated), createdBefore);
  EXPECT_EQ(TEventInspector::HandlerCount(*EvEditBufferDestroyed), destroyedBefore);
  EXPECT_EQ(host.Editor().Buffers()[0]->TrackerCount(), 0);
}

// A line that counts its destructions.
class CountedLine final : public TMVMessageLine {
 public:
  CountedLine(const char* text, bool isChild, int& destroyed)
      : TMVMessageLine("C:\\demo\\main.cpp", 10, 0, text, isChild), destroyed_(destroyed) {}
  ~CountedLine() override { ++destroyed_; }

 private:
  int& destroyed_;
};

// The buffer deletes its top-level lines; each line destroys its children, and they
// theirs, so every line of every depth goes.
TEST_F(LineStore, ClearingDestroysEveryLineOfEverySubtree) {
  int destroyed = 0;
  auto* top = new CountedLine("top", false, destroyed);
  auto* detail = new CountedLine("detail", true, destroyed);
  top->AddChild(detail);
  detail->AddChild(new CountedLine("call", true, destroyed));
  detail->AddChild(new CountedLine("call", true, destroyed));
  top->AddChild(new CountedLine("second detail", true, destroyed));
  new CountedLine("alone", false, destroyed);
  MVLineBuffer->Clear();
  EXPECT_EQ(destroyed, 6);
  EXPECT_EQ(MVLineBuffer->GetCount(), 0);
}

// The entry a walk over the entries finds: the first whose name compares equal.
TMVFileEntry* WalkForEntry(TMVFileBuffer* files, const AnsiString& name) {
  for (int i = 0; i < files->Entries->Count(); ++i)
    if (AnsiCompareFileName(files->GetEntry(i)->FileName, name) == 0) return files->GetEntry(i);
  return nullptr;
}

// Entries are found by the last one matched and by folded name rather than by a walk;
// over names in changing letter case and order, every line must join the entry the walk
// finds (or a new one when there is none), named as the first line of that file gave it.
TEST_F(LineStore, EveryLineJoinsTheEntryAWalkWouldFind) {
  const char* names[] = {"C:\\src\\a.cpp",    "C:\\src\\b.cpp",   "C:\\SRC\\A.CPP",
                         "c:\\src\\B.cpp",    "C:\\src\\ab.cpp",  "",
                         "C:\\Src\\\xC4.cpp", "C:\\Src\\\xE4.CPP"};
  std::mt19937 random(9);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  TMVFileBuffer* files = MVLineBuffer->FileBuffer;
  std::vector<std::pair<TMVMessageLine*, std::string>> filed;  // with the name each line gave
  for (int step = 0; step < 600; ++step) {
    // Runs of one name, as reports mostly come, between jumps to any name.
    const char* name = names[pick(0, 7)];
    for (int run = pick(1, 4); run > 0; --run) {
      const int entriesBefore = files->Entries->Count();
      TMVFileEntry* expected = WalkForEntry(files, name);
      auto* line = new TMVMessageLine(name, 1, 0, "x", false);
      filed.emplace_back(line, name);
      if (expected) {
        ASSERT_EQ(line->FileEntry, expected) << name;
        ASSERT_EQ(files->Entries->Count(), entriesBefore);
      } else {
        ASSERT_EQ(files->Entries->Count(), entriesBefore + 1) << name;
        ASSERT_EQ(line->FileEntry, files->GetEntry(entriesBefore));
        ASSERT_EQ(line->GetFileName(), name) << "a new entry keeps the name as given";
      }
      const char* probe = names[pick(0, 7)];
      ASSERT_EQ(files->FindEntry(probe), WalkForEntry(files, probe)) << probe;
    }
  }
  for (const auto& [line, name] : filed) {
    ASSERT_EQ(AnsiCompareFileName(line->GetFileName(), AnsiString(name)), 0);
    ASSERT_EQ(line->FileEntry, WalkForEntry(files, name));
  }
}

}  // namespace
