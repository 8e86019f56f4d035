// How the store keeps its lines and how a report reaches it: lines in the buffer's
// blocks with their numbers, the child list a line gets with its first child, entries
// found by the buffer of a file's name, a report split in place and filed as its parse
// would be, one kernel view a report, and what a report is read into kept between
// reports.
#include <gtest/gtest.h>
#include <algorithm>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "PackageTestSupport.h"
#include "capture/Mvbkpt.h"
#include "capture/Mvparse.h"

namespace {

using mvtest::LineView;
using mvtest::StoreContents;
using TBreakpointObject = TComObject<TDbkMVEvBreakpoint>;

class Storage : public mvtest::StoreFixture {};

// More lines than one block holds, each a top line or a child of an earlier one: every
// line keeps what it was made with, and the numbers follow the order they were made in.
TEST_F(Storage, LinesInManyBlocksKeepTheirFieldsAndAreNumberedInTheOrderMade) {
  std::mt19937 random(3);
  std::vector<TMVMessageLine*> made;
  std::vector<TMVMessageLine*> tops;
  constexpr int kLines = 12000;
  for (int i = 0; i < kLines; ++i) {
    const std::string text = "line " + std::to_string(i);
    const bool child = !tops.empty() && random() % 4 != 0;
    auto* line =
        new TMVMessageLine("C:\\demo\\main.cpp", 1 + i % 40, 0x401000 + i, text.c_str(), child);
    if (child)
      made[random() % made.size()]->AddChild(line);
    else
      tops.push_back(line);
    made.push_back(line);
  }
  ASSERT_EQ(MVLineBuffer->GetCount(), static_cast<int>(tops.size()));
  for (std::size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(made[i]->GetText(), ("line " + std::to_string(i)).c_str());
    ASSERT_EQ(made[i]->Line, 1 + static_cast<int>(i) % 40);
    ASSERT_EQ(made[i]->Address, 0x401000 + static_cast<int>(i));
    ASSERT_EQ(made[i]->FileEntry->GetTrackedPos(made[i]).Line, made[i]->Line);
    if (i > 0) {
      ASSERT_GT(made[i]->Serial(), made[i - 1]->Serial());
    }
  }
  EXPECT_EQ(made.front()->Serial(), 0);
}

TEST_F(Storage, ALineWithoutChildrenSharesTheEmptyListAndItsFirstChildGivesItItsOwn) {
  auto* top = new TMVMessageLine("", -1, 0, "top", false);
  auto* other = new TMVMessageLine("", -1, 0, "other", false);
  EXPECT_EQ(top->Children, other->Children);
  EXPECT_EQ(top->Children->Count(), 0);
  auto* child = new TMVMessageLine("", -1, 0, "child", true);
  top->AddChild(child);
  EXPECT_NE(top->Children, other->Children);
  EXPECT_EQ(top->Children->Count(), 1);
  EXPECT_EQ(top->GetChild(0), child);
  EXPECT_EQ(other->Children->Count(), 0) << "the shared list was added to";
  EXPECT_EQ(child->Children, other->Children);
  top->AddChild(new TMVMessageLine("", -1, 0, "second", true));
  EXPECT_EQ(top->GetChildCount(), 2);
  EXPECT_EQ(other->GetChildCount(), 0);
}

// A line whose announcement fails goes alone, in the middle of the buffer's blocks; the
// lines around it stand, and the next line made gets a number of its own.
TEST_F(Storage, ALineThatFailsGoesAloneAndTheLinesAroundItStand) {
  struct Refuser {
    bool refuse = false;
    void LineAdded(TObject*) {
      if (refuse) throw EListError("refused");
    }
  } refuser;
  MVLineBuffer->EvLineAdded->Add(TNotifyEvent(&refuser, &Refuser::LineAdded));
  auto* before = new TMVMessageLine("C:\\demo\\main.cpp", 10, 1, "before", false);
  refuser.refuse = true;
  EXPECT_THROW(new TMVMessageLine("C:\\demo\\main.cpp", 11, 2, "refused", false), EListError);
  refuser.refuse = false;
  auto* after = new TMVMessageLine("C:\\demo\\main.cpp", 12, 3, "after", false);
  after->AddChild(new TMVMessageLine("C:\\demo\\util.cpp", 5, 4, "under", true));
  MVLineBuffer->EvLineAdded->Remove(TNotifyEvent(&refuser, &Refuser::LineAdded));
  EXPECT_EQ(StoreContents(), (std::vector<LineView>{{0, "before", "C:\\demo\\main.cpp", 10, 1},
                                                    {0, "after", "C:\\demo\\main.cpp", 12, 3},
                                                    {1, "under", "C:\\demo\\util.cpp", 5, 4}}));
  EXPECT_GT(after->Serial(), before->Serial() + 1) << "the failed line's number was used again";
}

TEST_F(Storage, AnEntryIsFoundByItsNamesBufferOnlyWhileItStands) {
  TMVFileBuffer* files = MVLineBuffer->FileBuffer;
  const AnsiString name = "C:\\demo\\Main.cpp";
  EXPECT_EQ(files->EntrySeen(name), nullptr);
  TMVFileEntry* entry = files->EntryFor(name);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(files->EntrySeen(AnsiString(name)), entry) << "a copy shares the buffer";
  // The same name in another buffer, or in other letters, is not seen but finds the
  // same entry by its name.
  const AnsiString spelt = "c:\\DEMO\\main.cpp";
  EXPECT_EQ(files->EntrySeen(spelt), nullptr);
  EXPECT_EQ(files->EntryFor(spelt), entry);
  EXPECT_EQ(files->EntryFor(AnsiString("C:\\demo\\Main.cpp")), entry);
  EXPECT_EQ(files->Entries->Count(), 1);
  // Once the entries are gone, no name's buffer leads to one.
  files->Clear();
  EXPECT_EQ(files->EntrySeen(name), nullptr);
  EXPECT_EQ(files->EntrySeen(spelt), nullptr);
  TMVFileEntry* again = files->EntryFor(name);
  EXPECT_EQ(files->Entries->Count(), 1);
  EXPECT_EQ(files->GetEntry(0), again);
}

// Many names in their own buffers: whatever slots they share, a name seen is its own
// entry's, never another's, and every entry is the one a search by name finds.
TEST_F(Storage, ManyNamesSeenByTheirBuffersFindOnlyTheirOwnEntries) {
  TMVFileBuffer* files = MVLineBuffer->FileBuffer;
  std::vector<AnsiString> names;
  for (int i = 0; i < 700; ++i)
    names.emplace_back("C:\\src\\file" + std::to_string(i) + ".cpp");
  for (const AnsiString& name : names)
    files->EntryFor(name);
  ASSERT_EQ(files->Entries->Count(), 700);
  for (const AnsiString& name : names) {
    SCOPED_TRACE(name.str());
    TMVFileEntry* seen = files->EntrySeen(name);
    if (seen) {
      ASSERT_EQ(seen, files->FindEntry(name));
    }
    ASSERT_EQ(files->EntryFor(name), files->FindEntry(name));
    ASSERT_EQ(files->EntryFor(name)->FileName, name);
  }
}

// A report in the checker's format with lines of every level, numbers of every base,
// odd blanks and line ends.
std::string RandomReport(std::mt19937& random) {
  static const char* const words[] = {"0x00402004",  "0x00401014", "0x0", "0X00402014",
                                      "0x00402014",  "017",        "12",  "-0x5",
                                      "0xFFFFFFFFF", "Block",      "of",  ""};
  std::string text;
  const int lines = 1 + static_cast<int>(random() % 9);
  for (int i = 0; i < lines; ++i) {
    text.append(random() % 5 == 0 ? 0 : random() % 5, ' ');
    const int count = static_cast<int>(random() % 4);
    for (int w = 0; w < count; ++w) {
      if (w) text += ' ';
      text += words[random() % std::size(words)];
    }
    if (random() % 6 == 0) text += "\rlone CR";
    if (i + 1 < lines || random() % 3) text += "\r\n";
  }
  return text;
}

TEST(SplitReport, GivesTheRecordsParseReportGives) {
  std::mt19937 random(11);
  for (int round = 0; round < 2000; ++round) {
    const std::string report = RandomReport(random);
    SCOPED_TRACE(report);
    std::vector<char> parsed(report.begin(), report.end());
    parsed.push_back('\0');
    std::vector<char> split = parsed;
    TMVReportRecord first{};
    const bool filled = ParseReport(parsed.data(), &first, 0x401014);
    std::vector<TMVReportLine> lines;
    ASSERT_EQ(SplitReport(split.data(), 0x401014, lines), filled);
    if (!filled) {
      ASSERT_TRUE(lines.empty());
      continue;
    }
    std::size_t i = 0;
    for (TMVReportRecord* r = &first; r; r = r->Next, ++i) {
      ASSERT_LT(i, lines.size());
      const TMVReportRecord& s = lines[i].Record;
      EXPECT_EQ(s.Level, r->Level) << i;
      EXPECT_STREQ(s.Text, r->Text) << i;
      EXPECT_EQ(lines[i].Length, std::strlen(s.Text)) << i;
      EXPECT_EQ(s.Value, r->Value) << i;
      EXPECT_EQ(s.Next, i + 1 < lines.size() ? &lines[i + 1].Record : nullptr) << i;
      EXPECT_GE(s.Text, split.data());
      EXPECT_LT(s.Text, split.data() + split.size()) << "the text was copied";
    }
    EXPECT_EQ(i, lines.size());
    FreeReportRecords(&first);
  }
}

// What an error event files is what BuildMessageLines files from ParseReport's records
// of the same report: positions, entries, resolved texts, levels and parents.
TEST_F(Storage, AnEventFilesWhatBuildingTheParsedReportFiles) {
  sim::SimProgram program = mvtest::DemoProgram();
  program.AddressText(0x402004, "table_write() + 0x4, util.cpp#5")
      .AddressText(0x402010, "0x402010 fill_table()")  // says no more than the line
      .AddressText(0x401014, "main() + 0x14\r\nsecond line")
      .Map(0x402014, 0x402010);
  sim::SimProcess& p = host.Debugger().StartProgram(program);
  auto* attached = new TBreakpointObject(&p);
  attached->RefCount = 1;
  attached->Attach();
  GetMarvoltLog()->StopOnMVErrors = false;
  TBreakpointObject filer(&p);
  std::mt19937 random(17);
  for (int round = 0; round < 300; ++round) {
    const std::string report = RandomReport(random);
    SCOPED_TRACE(report);
    ReleaseMarvoltLog();
    delete MVLineBuffer;
    MVLineBuffer = new TMVLineBuffer;
    GetMarvoltLog()->StopOnMVErrors = false;
    host.Debugger().RaiseError(p, 0x401014, report);
    const std::vector<LineView> filed = StoreContents();

    ReleaseMarvoltLog();
    delete MVLineBuffer;
    MVLineBuffer = new TMVLineBuffer;
    std::vector<char> text(report.begin(), report.end());
    text.push_back('\0');
    TMVReportRecord first{};
    if (ParseReport(text.data(), &first, 0x401014)) {
      filer.BuildMessageLines(&first);
      FreeReportRecords(&first);
    }
    ASSERT_EQ(filed, StoreContents());
  }
  attached->Detach();
  attached->Release();
}

// The process as the package sees it, counting the kernel views it hands out.
class CountingProcess final : public TProcess {
 public:
  explicit CountingProcess(TProcess& process) : process_(process) {}
  TComPtr<IDbkProc> GetDbkProcess() override {
    ++views;
    return process_.GetDbkProcess();
  }
  TLinkUnit* FindLinkUnit(std::int32_t unitId) override { return process_.FindLinkUnit(unitId); }
  TDbkRet GetBytes(std::int32_t address, int count, void* buffer, int* done) override {
    return process_.GetBytes(address, count, buffer, done);
  }
  TDbkRet SetBytes(std::int32_t address, int count, const void* buffer, int* done) override {
    return process_.SetBytes(address, count, buffer, done);
  }
  int views = 0;

 private:
  TProcess& process_;
};

TEST_F(Storage, OneKernelViewServesAWholeReport) {
  CountingProcess counting(process);
  TBreakpointObject filer(&counting);
  std::string report = sim::ReportText({"Access overrun", " 0x00402004 writes past the block",
                                        "  0x00402014 fill_table", "  0x00401004 main",
                                        " Block of 16 bytes", "  0x00402004 table_write"});
  TMVReportRecord first{};
  ASSERT_TRUE(ParseReport(report.data(), &first, 0x401014));
  filer.BuildMessageLines(&first);
  FreeReportRecords(&first);
  EXPECT_EQ(StoreContents().size(), 6u);
  EXPECT_EQ(counting.views, 1);
}

// A breakpoint keeps what it read its last report in; a shorter report after a longer
// one, from a kernel that writes less than it announced and no NUL after it, must
// still end where the kernel stopped writing, with nothing of the report before it.
TEST_F(Storage, AShortReportAfterALongOneHoldsNothingOfTheLongOne) {
  sim::SimProcess& p = host.Debugger().StartProgram(mvtest::DemoProgram());
  auto* b = new TBreakpointObject(&p);
  b->RefCount = 1;
  b->Attach();
  GetMarvoltLog()->StopOnMVErrors = false;
  for (const int longLines : {40, 4000}) {  // kept between reports, and not kept
    SCOPED_TRACE(longLines);
    ReleaseMarvoltLog();
    delete MVLineBuffer;
    MVLineBuffer = new TMVLineBuffer;
    GetMarvoltLog()->StopOnMVErrors = false;
    p.Faults().textLengthDelta = 0;
    p.Faults().eventTextUnterminated = false;
    std::string longReport = "long report\r\n";
    for (int i = 0; i < longLines; ++i)
      longReport += " detail line number " + std::to_string(i) + " of the long report\r\n";
    host.Debugger().RaiseError(p, 0x401014, longReport);
    p.Faults().textLengthDelta = 30;
    p.Faults().eventTextUnterminated = true;
    host.Debugger().RaiseError(p, 0x401014, sim::ReportText({"short", " its detail"}));
    ASSERT_EQ(MVLineBuffer->GetCount(), 2);
    TMVMessageLine* shortTop = MVLineBuffer->GetLine(1);
    EXPECT_EQ(shortTop->GetText(), "short");
    ASSERT_EQ(shortTop->GetChildCount(), 2);
    EXPECT_EQ(shortTop->GetChild(0)->GetText(), "its detail");
    EXPECT_EQ(shortTop->GetChild(1)->GetText(), "(report stops at a NUL: 30 bytes left out)");
  }
  p.Faults() = sim::InjectedFaults();
  b->Detach();
  b->Release();
}

}  // namespace

namespace {

// The block the copy gives for Line, worked out through the child lists alone.
void BlockByLists(TMVMessageLine* line, int depth, std::string& block) {
  if (!block.empty()) block += "\r\n";
  block.append(static_cast<std::size_t>(2 * depth), ' ');
  block += line->Text.view();
  for (int i = 0; i < line->GetChildCount(); ++i)
    BlockByLists(line->GetChild(i), depth + 1, block);
}

// Lines made and added in every order a log can see: reports filed line after line,
// lines added to older ones later, lines that fail alone between the others, and (in
// the second round) children made before the children added ahead of them.  Whichever
// way the copy finds a line's block, it is the one its lists give.
TEST_F(Storage, TheCopiedBlockIsTheListsBlockWhateverOrderTheLinesWereMadeIn) {
  struct Refuser {
    bool refuse = false;
    void LineAdded(TObject*) {
      if (refuse) throw EListError("refused");
    }
  } refuser;
  for (const bool addedOutOfOrder : {false, true}) {
    SCOPED_TRACE(addedOutOfOrder ? "children added out of the order made" : "in order");
    ReleaseMarvoltLog();
    delete MVLineBuffer;
    MVLineBuffer = new TMVLineBuffer;
    MVLineBuffer->EvLineAdded->Add(TNotifyEvent(&refuser, &Refuser::LineAdded));
    std::mt19937 random(23);
    std::vector<TMVMessageLine*> lines;  // every line the buffer holds
    std::vector<TMVMessageLine*> spare;  // children made but not added yet
    int made = 0;
    auto make = [&](bool child) {
      const std::string text = "line " + std::to_string(made++);
      return new TMVMessageLine("", -1, 0, text.c_str(), child);
    };
    // More lines than a block holds, so that in the second round some blocks see
    // children added out of order and others do not.
    for (int step = 0; step < 12000; ++step) {
      const int action = static_cast<int>(random() % 100);
      if (action < 10 || lines.empty()) {
        lines.push_back(make(false));  // a new report's top line
      } else if (action < 85) {
        // As a report is filed: under one of the latest lines.
        TMVMessageLine* parent =
            lines[lines.size() - 1 - random() % std::min<std::size_t>(3, lines.size())];
        TMVMessageLine* child = make(true);
        parent->AddChild(child);
        lines.push_back(child);
      } else if (action < 88) {
        refuser.refuse = true;
        EXPECT_THROW(make(false), EListError);
        refuser.refuse = false;
      } else if (action < 93) {
        // An older line gets a child.
        TMVMessageLine* child = make(true);
        lines[random() % lines.size()]->AddChild(child);
        lines.push_back(child);
      } else if (addedOutOfOrder && step > 9000 && action < 97) {
        spare.push_back(make(true));  // made now, added later
      } else if (!spare.empty()) {
        const std::size_t at = random() % spare.size();
        TMVMessageLine* child = spare[at];
        spare.erase(spare.begin() + static_cast<std::ptrdiff_t>(at));
        lines[lines.size() - 1 - random() % std::min<std::size_t>(3, lines.size())]->AddChild(
            child);
        lines.push_back(child);
      }
    }
    for (TMVMessageLine* line : lines) {
      std::string expected;
      BlockByLists(line, 0, expected);
      std::string copied;
      TMarvoltLog::CollectText(line, copied, 0);
      ASSERT_EQ(copied, expected) << line->Text.str();
    }
    // Children made but never added belong to no line; they go with the test.
    for (TMVMessageLine* child : spare)
      delete child;
    MVLineBuffer->EvLineAdded->Remove(TNotifyEvent(&refuser, &Refuser::LineAdded));
  }
}

// A long block's room is made from the lines made between its first line and its last
// descendant; a short block is given no room beyond its own, and a long one whose last
// line was given a child after other lines were made keeps none it did not fill.
TEST_F(Storage, ACopyKeepsRoomForItsOwnBlockAlone) {
  auto line = [](TMVMessageLine* parent, const std::string& text) {
    auto* made = new TMVMessageLine("", -1, 0, text.c_str(), parent != nullptr);
    if (parent) parent->AddChild(made);
    return made;
  };
  auto report = [&](const std::string& title, int details) {
    TMVMessageLine* top = line(nullptr, title);
    TMVMessageLine* last = top;
    for (int i = 0; i < details; ++i)
      last = line(top, "detail " + std::to_string(i));
    return std::pair{top, last};
  };
  auto [shortReport, lastOfShort] = report("short", 2);
  auto [longReport, lastOfLong] = report("long", 20000);
  report("filler", 60000);
  for (const bool late : {false, true}) {
    SCOPED_TRACE(late ? "with children added to their last lines later" : "as filed");
    if (late) {
      line(lastOfShort, "added later");
      line(lastOfLong, "added later");
    }
    for (TMVMessageLine* top : {shortReport, longReport}) {
      std::string expected, copied;
      BlockByLists(top, 0, expected);
      TMarvoltLog::CollectText(top, copied, 0);
      EXPECT_EQ(copied, expected);
      // Room for the filler's 60,000 lines as well would take 2.8 MB at least.
      EXPECT_LT(copied.capacity(), top == shortReport ? 1000u : 1500000u)
          << top->Text.str() << ": room for the lines filed after it";
    }
  }
}

#if defined(__SANITIZE_ADDRESS__)
// The store keeps a block it gave back at a clear for the next log; a line read after
// its log was cleared is still caught by the address checker, in that block as in the
// ones given back to the system.
TEST_F(Storage, ALineReadAfterItsLogWasClearedIsCaught) {
  auto* line = new TMVMessageLine("", -1, 0, "cleared", false);
  MVLineBuffer->Clear();
  EXPECT_DEATH(
      {
        volatile int number = line->Line;
        (void)number;
      },
      "use-after-poison");
}
#endif

// A report filed as the kernel delivers it is copied from the order its lines were made
// in; the block is the lists' block, from any of its lines.
TEST_F(Storage, AFiledReportIsCopiedWholeFromAnyOfItsLines) {
  sim::SimProcess& p = host.Debugger().StartProgram(mvtest::DemoProgram());
  auto* b = new TBreakpointObject(&p);
  b->RefCount = 1;
  b->Attach();
  GetMarvoltLog()->StopOnMVErrors = false;
  std::mt19937 random(29);
  for (int r = 0; r < 50; ++r)
    host.Debugger().RaiseError(p, 0x401014, RandomReport(random));
  for (int i = 0; i < MVLineBuffer->GetCount(); ++i) {
    std::vector<TMVMessageLine*> all{MVLineBuffer->GetLine(i)};
    for (std::size_t k = 0; k < all.size(); ++k)
      for (int c = 0; c < all[k]->GetChildCount(); ++c)
        all.push_back(all[k]->GetChild(c));
    for (TMVMessageLine* line : all) {
      std::string expected;
      BlockByLists(line, 1, expected);
      std::string copied;
      TMarvoltLog::CollectText(line, copied, 1);
      ASSERT_EQ(copied, expected);
    }
  }
  b->Detach();
  b->Release();
}

}  // namespace
