// Splitting a report into records: lines, levels, texts, values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "capture/Mvparse.h"

namespace {

// Checks how a report text is split into a chain of records and how the numbers in it are read.
// The Parse helper runs ParseReport on a private copy, turns the chain into Parsed values that own
// their strings, and frees the chain before returning, so tests can compare whole lists. Further
// tests call ParseReport, NewReportRecord and ReadReportNumber directly, to look at in-place
// changes, ownership and number formats.
struct Parsed {
  int level;
  std::string text;
  int value;
  friend bool operator==(const Parsed&, const Parsed&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Parsed& p) {
    return out << "{" << p.level << ", \"" << p.text << "\", " << p.value << "}";
  }
};

// Parses a copy of report and returns its records; nullopt-like empty vector with
// filled=false when ParseReport filled nothing.
std::vector<Parsed> Parse(const std::string& report, int value, bool* filled = nullptr) {
  // ParseReport writes into its input, so it gets a mutable copy with its own terminator.
  std::vector<char> text(report.begin(), report.end());
  text.push_back('\0');
  // The -7 values are markers: if nothing is filled, they must still be there afterwards.
  TMVReportRecord first{-7, nullptr, -7, nullptr};
  bool ok = ParseReport(text.data(), &first, value);
  if (filled) *filled = ok;
  std::vector<Parsed> out;
  if (!ok) {
    EXPECT_EQ(first.Level, -7) << "an unfilled record must stay as it was";
    EXPECT_EQ(first.Text, nullptr);
    return out;
  }
  // The texts are copied into strings here because the next call releases the originals.
  for (TMVReportRecord* r = &first; r; r = r->Next)
    out.push_back({r->Level, r->Text, r->Value});
  // The first record is a local variable, so this call releases its text and the records chained
  // after it, not the record itself.
  FreeReportRecords(&first);
  return out;
}

TEST(ParseReport, SplitsAtCrLfAndCountsLeadingBlanks) {
  // Only spaces count towards the level, so the tab line stays at level 0 with its tab kept. Ten
  // line ends give ten records: the final CR LF does not start an empty eleventh. In the last line
  // the first CR is followed by another CR, so it remains text.
  auto records = Parse(
      "Access overrun\r\n"
      " 0x00401A2C writes 4 bytes\r\n"
      "  0x00401F10 make_table\r\n"
      "   deeper\r\n"
      "\tindented by a tab\r\n"
      "\r\n"
      "   \r\n"
      "bare\nLF stays in the line\r\n"
      "bare\rCR stays too\r\n"
      "ends in a CR\r\r\n",
      0x401A2C);
  std::vector<Parsed> expected = {
      {0, "Access overrun", 0x401A2C},
      {1, "0x00401A2C writes 4 bytes", 0x401A2C},
      {2, "0x00401F10 make_table", 0x401F10},  // a level-2 record's value is its own number
      {3, "deeper", 0x401A2C},
      {0, "\tindented by a tab", 0x401A2C},
      {0, "", 0x401A2C},
      {3, "", 0x401A2C},
      {0, "bare\nLF stays in the line", 0x401A2C},
      {0, "bare\rCR stays too", 0x401A2C},  // only CR LF ends a line
      {0, "ends in a CR\r", 0x401A2C},
  };
  EXPECT_EQ(records, expected);
}

TEST(ParseReport, FirstRecordTakesTheErrorAddressWhateverItsLevel) {
  // At level 2 the value would normally be the line's own 0x10, but the first record keeps the
  // 0x99 passed in.
  EXPECT_EQ(Parse("  0x10 starts deep\r\n", 0x99),
            (std::vector<Parsed>{{2, "0x10 starts deep", 0x99}}));
}

TEST(ParseReport, LastLineWithoutLineEndIsKeptAndNothingIsReadPastTheText) {
  EXPECT_EQ(Parse("top\r\n detail without end", 5),
            (std::vector<Parsed>{{0, "top", 5}, {1, "detail without end", 5}}));
  EXPECT_EQ(Parse("only\r", 5), (std::vector<Parsed>{{0, "only\r", 5}}));  // a lone CR is text
}

TEST(ParseReport, EmptyReportFillsNoRecord) {
  bool filled = true;
  EXPECT_TRUE(Parse("", 1, &filled).empty());
  EXPECT_FALSE(filled);
}

TEST(ParseReport, OverwritesEachLineEndInPlace) {
  char text[] = "a\r\nb\r\n";
  TMVReportRecord first{};
  ASSERT_TRUE(ParseReport(text, &first, 0));
  // In the text, a is at 0, CR at 1, LF at 2, b at 3 and CR at 4. Each CR becomes the terminator
  // of its line, while the LF is left in place.
  EXPECT_EQ(text[1], '\0');
  EXPECT_EQ(text[2], '\n');
  EXPECT_EQ(text[4], '\0');
  FreeReportRecords(&first);
  EXPECT_EQ(first.Text, nullptr);
}

TEST(ParseReport, ReadsTheLeadingNumberOnlyAtLevelTwo) {
  EXPECT_EQ(Parse("top\r\n"
                  "  0x00401F10 make_table\r\n"
                  "  0X1F capital x\r\n"
                  "  make_table\r\n"
                  " 0x00401F10\r\n"
                  "0x00401F10\r\n",
                  7),
            (std::vector<Parsed>{{0, "top", 7},
                                 {2, "0x00401F10 make_table", 0x401F10},
                                 {2, "0X1F capital x", 0x1F},
                                 {2, "make_table", 0},
                                 {1, "0x00401F10", 7},
                                 {0, "0x00401F10", 7}}));
}

// Every record's text is a copy of its own, apart from the report, that the report's
// end cannot touch; a text replaced by a longer one lives on its own until the records
// go, a shorter one in the room of the old.  (Under the sanitizers, anything not given
// back fails the test.)
TEST(ParseReport, TextsAreCopiesThatLiveUntilTheRecordsGo) {
  for (const char* report : {"one line\r\n", "top\r\n detail\r\n  0x10 call\r\n"}) {
    SCOPED_TRACE(report);
    std::vector<char> text(report, report + std::strlen(report) + 1);
    TMVReportRecord first{};
    ASSERT_TRUE(ParseReport(text.data(), &first, 0));
    std::vector<std::string> before;
    for (TMVReportRecord* r = &first; r; r = r->Next) {
      EXPECT_TRUE(r->Text < text.data() || r->Text >= text.data() + text.size());
      before.push_back(r->Text);
    }
    std::fill(text.begin(), text.end(), 'x');
    std::vector<std::string> after;
    for (TMVReportRecord* r = &first; r; r = r->Next)
      after.push_back(r->Text);
    EXPECT_EQ(after, before);
    const std::string longer(300, 'L');
    ReplaceReportText(&first, std::strlen(first.Text), longer.c_str(), longer.size());
    EXPECT_EQ(first.Text, longer);
    if (TMVReportRecord* last = first.Next ? first.Next->Next : nullptr) {
      char* room = last->Text;
      ReplaceReportText(last, std::strlen(last->Text), "s", 1);
      EXPECT_EQ(last->Text, room) << "a shorter text takes the old one's room";
      EXPECT_STREQ(last->Text, "s");
    }
    FreeReportRecords(&first);
    EXPECT_EQ(first.Text, nullptr);
    EXPECT_EQ(first.Next, nullptr);
  }
}

TEST(ReadReportNumber, ReadsLikeBaseZeroWithThirtyTwoBitResults) {
  // A 0x prefix means hex and a leading 0 octal, so 017 is 8 + 7 = 15. The case 4294967296 is
  // 2^32, which would be 0 if the upper bits were simply dropped, so it proves saturation. A minus
  // sign wraps within 32 bits: -0x10 becomes 2^32 - 16.
  struct Case {
    const char* text;
    unsigned expected;
  } cases[] = {
      {"0x00401F10 rest", 0x00401F10u},
      {"0XABCDEF", 0xABCDEFu},
      {"0x80000000", 0x80000000u},  // keeps its bits, whatever long's width
      {"0xFFFFFFFF", 0xFFFFFFFFu},
      {"0x1FFFFFFFF", 0xFFFFFFFFu},  // beyond 32 bits: saturates
      {"4294967296", 0xFFFFFFFFu},
      {"2147483648", 0x80000000u},
      {"017", 15u},
      {"09", 0u},  // octal stops at the 9
      {"  \t+42", 42u},
      {"-1", 0xFFFFFFFFu},
      {"-0x10", 0xFFFFFFF0u},
      {"0x", 0u},
      {"0xg", 0u},
      {"word", 0u},
      {"", 0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Compared as unsigned, so that results with the top bit set match by their bits.
    EXPECT_EQ(static_cast<unsigned>(ReadReportNumber(c.text)), c.expected);
  }
}

}  // namespace
