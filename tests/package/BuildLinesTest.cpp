// From a parsed report to the tree of message lines: levels, parents, source positions
// and resolved address texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PackageTestSupport.h"
#include "capture/Mvbkpt.h"
#include "capture/Mvparse.h"

namespace {

using mvtest::LineView;
using mvtest::StoreContents;

// Files a report through the breakpoint's line building, as an error event does.
class BuildLines : public mvtest::StoreFixture {
 protected:
  // Only the filing half of the breakpoint is used here; it is never attached.
  using Filer = TComObject<TDbkMVEvBreakpoint>;

  // Uses the fixture's filer, which is bound to process. Tests that start a process of their own
  // pass a filer bound to that one to the static overload.
  void File(const std::string& report, int address) { File(filer, report, address); }
  // The parser works on a NUL-terminated copy of the report. The head record lives on this stack
  // frame and leads to the rest, so FreeReportRecords gets the head once the lines are built. A
  // failed ASSERT_TRUE leaves this function but not the calling test, and then nothing is filed.
  static void File(TDbkMVEvBreakpoint& through, const std::string& report, int address) {
    std::vector<char> text(report.begin(), report.end());
    text.push_back('\0');
    TMVReportRecord first{};
    ASSERT_TRUE(ParseReport(text.data(), &first, address));
    through.BuildMessageLines(&first);
    FreeReportRecords(&first);
  }

  // A member of the derived fixture, so it is constructed after the inherited process it points to
  // and destroyed before it.
  Filer filer{&process};
};

const char* const kMain = "C:\\demo\\main.cpp";
const char* const kUtil = "C:\\demo\\util.cpp";

// The count of leading blanks gives the level: none is a top line, one a detail line, two a
// call-stack line. A line with three blanks is parsed but leaves no entry in the expected list.
TEST_F(BuildLines, LevelsBecomeATreeWithPositionsFromEachLinesValue) {
  process.Faults().addressTextStatus = 0;  // no descriptions: texts keep their first word
  File(sim::ReportText({
           "Access overrun",
           " 0x00402004 writes 4 bytes past the block",
           "  0x00402014 fill_table",
           "  0x00409999 somewhere without source",
           "   three blanks: parsed, not shown",
           " Block allocated by",
           "  0x00401004 main",
       }),
       0x401014);
  // Each entry is level, text, file, line and address. "Block allocated by" stays whole because it
  // does not begin with an address, while "0x00402014 fill_table" shrinks to its first word for
  // want of a description.
  std::vector<LineView> expected = {
      {0, "Access overrun", kMain, 20, 0x401014},
      {1, "0x00402004", kMain, 20, 0x401014},  // detail lines carry the error address
      {2, "0x00402014", kUtil, 7, 0x402014},   // call-stack lines their own
      {2, "0x00409999", "", -1, 0x409999},
      {1, "Block allocated by", kMain, 20, 0x401014},
      {2, "0x00401004", kMain, 10, 0x401004},
  };
  EXPECT_EQ(StoreContents(), expected);
}

// A new top line does not reset the last detail line, so "call" hangs under "detail" of "first"
// although "second" was filed in between.
TEST_F(BuildLines, ALevelTwoLineAfterANewTopLineJoinsTheEarlierDetailLine) {
  File(sim::ReportText({"first", " detail", "second", "  0x00401004 call"}), 0x401004);
  ASSERT_EQ(MVLineBuffer->GetCount(), 2);
  TMVMessageLine* detail = MVLineBuffer->GetLine(0)->GetChild(0);
  ASSERT_EQ(detail->GetChildCount(), 1);
  EXPECT_EQ(detail->GetChild(0)->GetText(), "0x00401004");
  EXPECT_EQ(MVLineBuffer->GetLine(1)->GetChildCount(), 0);
}

// A line whose parent level is missing moves up to the nearest level that exists and then serves
// as parent itself. In the second case "call" becomes a level-1 line, so "next" finds a parent and
// stays at level 2.
TEST_F(BuildLines, LinesWithoutTheirParentGoUpALevelAndNoneIsLost) {
  process.Faults().addressTextStatus = 0;
  struct Case {
    const char* name;
    std::string report;
    std::vector<LineView> expected;
  } cases[] = {
      {"report starting at level 1",
       sim::ReportText({" detail first", "  0x00401004 under it"}),
       {{0, "detail first", kMain, 10, 0x401004}, {1, "0x00401004", kMain, 10, 0x401004}}},
      {"level 2 before any level 1",
       sim::ReportText({"top", "  0x00402004 call", "  0x00402014 next"}),
       {{0, "top", kMain, 10, 0x401004},
        {1, "0x00402004", kUtil, 5, 0x402004},
        {2, "0x00402014", kUtil, 7, 0x402014}}},
      {"report starting at level 2",
       sim::ReportText({"  0x00402004 alone"}),
       {{0, "0x00402004", kMain, 10, 0x401004}}},  // a first record keeps the error address
  };
  // The lines go into the global buffer, so each case starts with an empty one; otherwise
  // StoreContents would also return the lines of the cases before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delete MVLineBuffer;
    MVLineBuffer = new TMVLineBuffer;
    File(c.report, 0x401004);
    EXPECT_EQ(StoreContents(), c.expected);
  }
}

// A description replaces the text unless it begins with the line's own address. The comparison is
// by number and not by spelling: "0x402004 fill_table(int*, int)" adds nothing to "0x00402004
// rest", and the line is cut to its first word.
TEST_F(BuildLines, AddressTextsAreResolvedThroughTheKernel) {
  struct Case {
    const char* name;
    const char* line;                        // a level-1 line of the report
    std::optional<std::string> description;  // of 0x00402004, when the kernel has one
    std::int32_t mappedTo;                   // MapAddress of 0x00402004 (0: not mapped)
    const char* expected;
    const char* mappedDescription = "mapped description";  // of the mapped address
  } cases[] = {
      {"longer description replaces the text", "0x00402004 rest",
       "fill_table(int*, int) + 0x4, util.cpp#5", 0, "fill_table(int*, int) + 0x4, util.cpp#5"},
      {"shorter description is copied in place", "0x00402004 with many more words", "fill_table", 0,
       "fill_table"},
      {"description that begins with the same number says nothing new", "0x00402004 rest",
       "0x402004 fill_table(int*, int)", 0, "0x00402004"},
      {"no description: only the first word stays", "0x00402004 rest", std::nullopt, 0,
       "0x00402004"},
      {"capital X is not an address", "0X00402004 rest", "never asked", 0, "0X00402004 rest"},
      {"zero address is not looked up", "0x0 rest", "never asked", 0, "0x0"},
      {"text that is not an address stays whole", "Block allocated by", "never asked", 0,
       "Block allocated by"},
      {"a mapped address is described instead", "0x00402004 rest", std::nullopt, 0x402014,
       "mapped description"},
      // The description is weighed against the line's own number, not the mapped one.
      {"a mapped description that begins with the mapped address is new", "0x00402004 rest",
       std::nullopt, 0x402014, "0x402014 table_write()", "0x402014 table_write()"},
      {"a mapped description that begins with the line's number says nothing new",
       "0x00402004 rest", std::nullopt, 0x402014, "0x00402004", "0x402004 table_write()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delete MVLineBuffer;
    MVLineBuffer = new TMVLineBuffer;
    // Each case needs its own program because descriptions and mappings belong to the program the
    // process runs.
    sim::SimProgram program = mvtest::DemoProgram();
    if (c.description) program.AddressText(0x402004, *c.description);
    // Address 0 gets the description too, so a lookup for "0x0 rest" would put "never asked" into
    // the line and fail the case.
    if (c.description) program.AddressText(0, *c.description);
    // Where both exist the mapped address is the one described, so its text is registered under
    // mappedTo and not under 0x402004.
    if (c.mappedTo) program.Map(0x402004, c.mappedTo).AddressText(c.mappedTo, c.mappedDescription);
    sim::SimProcess& p = host.Debugger().StartProgram(program);
    Filer filer2(&p);
    File(filer2, sim::ReportText({"top", std::string(" ") + c.line}), 0x401004);
    ASSERT_EQ(MVLineBuffer->GetCount(), 1);
    ASSERT_EQ(MVLineBuffer->GetLine(0)->GetChildCount(), 1);
    EXPECT_EQ(MVLineBuffer->GetLine(0)->GetChild(0)->GetText().str(), c.expected);
    host.Debugger().EndProcess(p);
  }
}

// Only detail lines are resolved: a top line keeps its text whatever address it begins
// with.
TEST_F(BuildLines, ATopLineThatBeginsWithAnAddressKeepsItsText) {
  // Both lines begin with the same described address, so the difference in their texts can come
  // from their level alone.
  sim::SimProcess& p =
      host.Debugger().StartProgram(mvtest::DemoProgram().AddressText(0x402004, "described"));
  Filer filer2(&p);
  File(filer2, sim::ReportText({"0x00402004 top line", " 0x00402004 detail"}), 0x401004);
  std::vector<LineView> lines = StoreContents();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "0x00402004 top line");
  EXPECT_EQ(lines[1].text, "described") << "the description is there to be used";
  host.Debugger().EndProcess(p);
}

// Each lookup fails on its own terms. Without a source position the line is -1 and the file empty;
// without a link unit or file name the line number 10 survives. A failed address text leaves the
// first word, and a failed mapping still lets the unmapped address be described.
TEST_F(BuildLines, KernelFailuresFallBackToNoPositionOrTheBareWord) {
  struct Case {
    const char* name;
    void (*fault)(sim::InjectedFaults&);
    LineView top;
    const char* detail;
  } cases[] = {
      {"no source position",
       [](sim::InjectedFaults& f) { f.sourcePosFails = true; },
       {0, "top", "", -1, 0x401004},
       "described"},
      {"link unit not found keeps the line number",
       [](sim::InjectedFaults& f) { f.linkUnitMissing = true; },
       {0, "top", "", 10, 0x401004},
       "described"},
      {"empty file name",
       [](sim::InjectedFaults& f) { f.fileName = ""; },
       {0, "top", "", 10, 0x401004},
       "described"},
      {"address text fails",
       [](sim::InjectedFaults& f) { f.addressTextFails = true; },
       {0, "top", kMain, 10, 0x401004},
       "0x00402004"},
      {"map address fails",
       [](sim::InjectedFaults& f) { f.mapAddressFails = true; },
       {0, "top", kMain, 10, 0x401004},
       "described"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delete MVLineBuffer;
    MVLineBuffer = new TMVLineBuffer;
    sim::InjectedFaults faults;
    // The fault is set before the process starts, because StartProgram takes the faults as an
    // argument.
    c.fault(faults);
    sim::SimProcess& p = host.Debugger().StartProgram(
        mvtest::DemoProgram().AddressText(0x402004, "described"), faults);
    Filer filer2(&p);
    File(filer2, sim::ReportText({"top", " 0x00402004 rest"}), 0x401004);
    std::vector<LineView> lines = StoreContents();
    // An assertion and not an expectation, since the next lines index both entries.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], c.top);
    EXPECT_EQ(lines[1].text, c.detail);
    host.Debugger().EndProcess(p);
  }
}

// A name the file-name buffer could not hold whole is cut to it; one that holds a NUL
// ends there.
TEST_F(BuildLines, FileNamesAreCutAsTheFileNameBufferCutsThem) {
  // The longest name kept is 259 characters, which with its NUL makes 260. The name of 259
  // therefore survives whole and the one of 260 loses its last character. The file is a
  // std::string with an explicit length so that it can carry a NUL inside.
  struct Case {
    const char* name;
    std::string file;
    std::string expected;
  } cases[] = {
      {"300 characters", std::string(300, 'f'), std::string(259, 'f')},
      {"259 characters", std::string(259, 'g'), std::string(259, 'g')},
      {"260 characters", std::string(260, 'h'), std::string(259, 'h')},
      {"a NUL inside", std::string("C:\\demo\0tail", 13), "C:\\demo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    process.Faults().fileName = c.file;
    AnsiString fileName;
    int line = 0;
    // Calls the lookup directly, without filing a report, so the file name is seen as the lookup
    // returns it. The line number stays 10 however the name is cut.
    ASSERT_TRUE(filer.LookupSource(process.GetDbkProcess().get(), 0x401004, fileName, &line));
    EXPECT_EQ(fileName.str(), c.expected);
    EXPECT_EQ(line, 10);
  }
}

// The outputs start with values no lookup would produce, so a write on the failing path shows.
// Callers can thus preset their defaults and ignore the outputs when the result is false.
TEST_F(BuildLines, LookupWithoutPositionLeavesTheOutputsAlone) {
  AnsiString fileName = "untouched";
  int line = 77;
  EXPECT_FALSE(filer.LookupSource(process.GetDbkProcess().get(), 0x409999, fileName, &line));
  EXPECT_EQ(fileName, "untouched");
  EXPECT_EQ(line, 77);
  EXPECT_FALSE(filer.LookupSource(nullptr, 0x401004, fileName, &line)) << "no kernel view";
}

}  // namespace
