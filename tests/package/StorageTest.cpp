// How the store keeps its lines and how a report reaches it: lines in the buffer's
// blocks, the child list a line gets with its first child, entries found by name however
// often and in whatever spelling, a report filed as the filing's rules written apart
// file it, one kernel view a report, and what a report is read into kept between
// reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "PackageTestSupport.h"
#include "capture/Mvbkpt.h"
#include "capture/Mvparse.h"
#include "vcl/SysUtils.h"

namespace {

using mvtest::LineView;
using mvtest::StoreContents;
using TBreakpointObject = TComObject<TDbkMVEvBreakpoint>;

class Storage : public mvtest::StoreFixture {};

// More lines than one block holds, each a top line or a child of an earlier one: every
// line keeps what it was made with.
TEST_F(Storage, LinesInManyBlocksKeepTheirFields) {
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
  }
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
// lines around it stand.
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
  EXPECT_EQ(before->GetText(), "before");
}

// A name is found by its string first, then by its spelling, then folded: each way
// finds the one entry of the name, and none finds an entry once the entries are gone.
TEST_F(Storage, AnEntryIsFoundByItsNameInAnyStringOrSpellingOnlyWhileItStands) {
  TMVFileBuffer* files = MVLineBuffer->FileBuffer;
  const AnsiString name = "C:\\demo\\Main.cpp";
  EXPECT_EQ(files->FindEntry(name), nullptr);
  auto* line = new TMVMessageLine(name, 10, 0, "x", false);
  TMVFileEntry* entry = line->FileEntry;
  EXPECT_TRUE(entry->FileName.SharesBufferWith(name)) << "the entry copied the name";
  const AnsiString spelt = "c:\\DEMO\\main.cpp";
  for (const AnsiString& asked :
       {name, AnsiString(name), AnsiString("C:\\demo\\Main.cpp"), spelt, spelt, name}) {
    SCOPED_TRACE(asked.str());
    EXPECT_EQ(files->FindEntry(asked), entry);
  }
  EXPECT_EQ(files->FindEntry("C:\\demo\\Main.cp"), nullptr);
  EXPECT_EQ(files->Entries->Count(), 1);
  files->Clear();
  for (const AnsiString& asked : {name, spelt})
    EXPECT_EQ(files->FindEntry(asked), nullptr) << asked.str();
  auto* again = new TMVMessageLine(spelt, 11, 0, "y", false);
  EXPECT_EQ(files->Entries->Count(), 1);
  EXPECT_EQ(files->GetEntry(0), again->FileEntry);
  EXPECT_EQ(files->FindEntry(name), again->FileEntry);
  EXPECT_EQ(again->GetFileName(), spelt);
}

// The entry a walk over the entries finds, by the comparison of file names.
TMVFileEntry* WalkedEntry(TMVFileBuffer* files, const AnsiString& name) {
  for (int i = 0; i < files->Entries->Count(); ++i)
    if (AnsiCompareFileName(files->GetEntry(i)->FileName, name) == 0) return files->GetEntry(i);
  return nullptr;
}

// Many names, each in strings of its own and asked for in turns: whatever slots their
// strings share, each finds the entry a walk finds, never another's.
TEST_F(Storage, ManyNamesInManyStringsFindOnlyTheirOwnEntries) {
  TMVFileBuffer* files = MVLineBuffer->FileBuffer;
  std::vector<AnsiString> names;
  for (int i = 0; i < 700; ++i)
    names.emplace_back("C:\\src\\file" + std::to_string(i) + ".cpp");
  for (const AnsiString& name : names)
    new TMVMessageLine(name, 1, 0, "x", false);
  ASSERT_EQ(files->Entries->Count(), 700);
  std::mt19937 random(5);
  for (int round = 0; round < 5000; ++round) {
    const AnsiString& name = names[random() % names.size()];
    const AnsiString asked = random() % 2 ? name : AnsiString(name.str());
    SCOPED_TRACE(asked.str());
    TMVFileEntry* found = files->FindEntry(asked);
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found, WalkedEntry(files, asked));
    ASSERT_EQ(found->FileName, name);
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

// The rules for filing a report, written apart from the package: split at
// CR LF, a level from the leading blanks, a value (a level-2 line's own number, the
// error address for the rest and for the first line), a position from the program's
// line table, a text resolved through its descriptions and mappings, and a parent from
// the latest line of the level above (a line without one goes up a level).  Returns
// the lines in pre-order, as StoreContents lists them.
std::vector<LineView> ModelFiling(const sim::SimProgram& program, const std::string& report,
                                  std::int32_t address) {
  struct Node {
    LineView line;
    std::vector<std::size_t> children;
  };
  std::vector<Node> nodes;
  std::vector<std::size_t> tops;
  std::vector<std::string> entries;  // the names entries were made under, in order
  std::optional<std::size_t> latestTop, latestDetail;
  bool first = true;
  for (std::size_t at = 0; at < report.size();) {
    std::size_t end = report.find("\r\n", at);
    const std::size_t next = end == std::string::npos ? report.size() : end + 2;
    if (end == std::string::npos) end = report.size();
    std::string text = report.substr(at, end - at);
    at = next;
    const std::size_t level = std::min(text.find_first_not_of(' '), text.size());
    text.erase(0, level);
    const std::int32_t value = level == 2 && !first ? ReadReportNumber(text.c_str()) : address;
    first = false;
    if (level > 2) continue;
    LineView line{static_cast<int>(level), text, "", -1, static_cast<unsigned>(value)};
    if (std::optional<sim::LineRange> range = program.FindLine(value)) {
      line.file =
          (*program.FindUnit(range->unitId))[static_cast<std::size_t>(range->fileIndex) - 1];
      line.line = range->line;
    }
    auto known = std::find_if(entries.begin(), entries.end(), [&](const std::string& e) {
      return AnsiCompareFileName(e, line.file) == 0;
    });
    line.file = known == entries.end() ? entries.emplace_back(line.file) : *known;
    if (level > 0 && text.rfind("0x", 0) == 0) {
      line.text = text.substr(0, text.find(' '));
      const std::int32_t number = ReadReportNumber(line.text.c_str());
      const std::int32_t mapped = number ? program.MappedAddress(number) : 0;
      const std::string* description =
          number ? program.FindAddressText(mapped ? mapped : number) : nullptr;
      if (description && !description->empty() &&
          ReadReportNumber(description->c_str()) != number) {
        line.text = *description;
        std::replace_if(
            line.text.begin(), line.text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
      }
    }
    int placed = line.depth;
    if (placed == 2 && !latestDetail) placed = 1;
    if (placed == 1 && !latestTop) placed = 0;
    const std::size_t index = nodes.size();
    nodes.push_back({line, {}});
    if (placed == 0) {
      tops.push_back(index);
      latestTop = index;
    } else if (placed == 1) {
      nodes[*latestTop].children.push_back(index);
      latestDetail = index;
    } else {
      nodes[*latestDetail].children.push_back(index);
    }
  }
  std::vector<LineView> out;
  auto walk = [&](auto& self, std::size_t index, int depth) -> void {
    out.push_back(nodes[index].line);
    out.back().depth = depth;
    for (std::size_t child : nodes[index].children)
      self(self, child, depth + 1);
  };
  for (std::size_t top : tops)
    walk(walk, top, 0);
  return out;
}

// What an error event files is what the filing's rules, written apart, file from
// the same report: positions, entries, resolved texts, levels and parents.
TEST_F(Storage, AnEventFilesWhatTheFilingsRulesWrittenApartFile) {
  sim::SimProgram program = mvtest::DemoProgram();
  program.AddressText(0x402004, "table_write() + 0x4, util.cpp#5")
      .AddressText(0x402010, "0x402010 fill_table()")  // says no more than the line
      .AddressText(0x401014, "main() + 0x14\r\nsecond line")
      .Map(0x402014, 0x402010);
  sim::SimProcess& p = host.Debugger().StartProgram(program);
  auto* attached = new TBreakpointObject(&p);
  attached->RefCount = 1;
  attached->Attach();
  std::mt19937 random(17);
  for (int round = 0; round < 300; ++round) {
    const std::string report = RandomReport(random);
    SCOPED_TRACE(report);
    ReleaseMarvoltLog();
    delete MVLineBuffer;
    MVLineBuffer = new TMVLineBuffer;
    GetMarvoltLog()->StopOnMVErrors = false;
    host.Debugger().RaiseError(p, 0x401014, report);
    ASSERT_EQ(StoreContents(), ModelFiling(program, report, 0x401014));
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

}  // namespace
