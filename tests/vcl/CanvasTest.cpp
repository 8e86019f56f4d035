// DrawText on the recording device context and on one of another measure, and the canvas.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "vcl/Canvas.h"

namespace {

TEST(DrawText, LaysOutTextAsTheFormatSays) {
  struct Case {
    const char* name;
    const char* text;
    int count;
    int width;  // of the rectangle, in pixels (8 per character)
    unsigned format;
    std::vector<std::string> lines;  // drawn, or measured with DT_CALCRECT
    // Read only for rows whose format has the DT_CALCRECT bit. "hello\tx" expands to nine cells,
    // so 9 * 8 = 72; in the word-broken row the widest line "the quick" also has nine.
    int right;                       // with DT_CALCRECT: the measured right edge less the left
  } cases[] = {
      {"fits on one line",
       "abc",
       -1,
       80,
       DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS,
       {"abc"},
       0},
      {"ellipsis cuts a long line",
       "abcdefghijklmno",
       -1,
       80,
       DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS,
       {"abcdefg..."},
       0},
      {"ellipsis in a tiny rectangle",
       "abcdef",
       -1,
       16,
       DT_SINGLELINE | DT_END_ELLIPSIS,
       {"..."},
       0},
      {"without ellipsis the line stays whole",
       "abcdefghijklmno",
       -1,
       80,
       DT_SINGLELINE,
       {"abcdefghijklmno"},
       0},
      {"single line keeps line feeds", "a\nb", -1, 80, DT_SINGLELINE, {"a\nb"}, 0},
      {"count limits the text", "abcdef", 3, 80, DT_SINGLELINE, {"abc"}, 0},
      {"calcrect measures and draws nothing", "hello\tx", -1, 400, 0x0C60, {"hello   x"}, 72},
      {"calcrect of an empty text is one line", "", -1, 400, DT_CALCRECT | DT_SINGLELINE, {""}, 0},
      {"calcrect of word-broken text",
       "the quick brown fox jumps",
       -1,
       80,
       0x0C50,
       {"the quick", "brown fox", "jumps"},
       72},
      {"word break at blanks",
       "the quick brown fox jumps",
       -1,
       80,
       0x0850,
       {"the quick", "brown fox", "jumps"},
       0},
      {"an overlong word stands alone",
       "a verylongword b",
       -1,
       40,
       DT_WORDBREAK,
       {"a", "verylongword", "b"},
       0},
      {"line breaks end lines",
       "one\r\ntwo\nthree\rfour",
       -1,
       400,
       0,
       {"one", "two", "three", "four"},
       0},
      {"tabs go to the next multiple of eight",
       "a\tb\t\tc",
       -1,
       400,
       DT_EXPANDTABS | DT_SINGLELINE,
       {"a       b               c"},
       0},
      {"a tab on a stop moves a full stop",
       "12345678\tx",
       -1,
       400,
       DT_EXPANDTABS | DT_SINGLELINE,
       {"12345678        x"},
       0},
      {"tabs take one cell without expansion", "a\tb", -1, 400, DT_SINGLELINE, {"a\tb"}, 0},
      {"prefix marks a character", "&File", -1, 400, DT_SINGLELINE, {"File"}, 0},
      {"double prefix is an ampersand",
       "Save && E&xit&",
       -1,
       400,
       DT_SINGLELINE,
       {"Save & Exit"},
       0},
      {"no prefix keeps ampersands",
       "&File && more",
       -1,
       400,
       DT_SINGLELINE | DT_NOPREFIX,
       {"&File && more"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDeviceContext dc;
    dc.SetTextColor(clNavy);
    // The corner is at (10, 20) rather than the origin, so a result that forgets to add the left
    // or top edge fails.
    TRect rect(10, 20, 10 + c.width, 20 + 200);
    int height = DrawText(&dc, c.text, c.count, &rect, c.format);
    EXPECT_EQ(height, 16 * static_cast<int>(c.lines.size()));
    // Measuring must leave no drawing record and must shrink the rectangle to the text: left and
    // top stay, right becomes left plus the widest line, bottom becomes top plus the height.
    if (c.format & DT_CALCRECT) {
      EXPECT_TRUE(dc.Texts().empty());
      EXPECT_EQ(rect, TRect(10, 20, 10 + c.right, 20 + height));
      continue;
    }
    EXPECT_EQ(rect, TRect(10, 20, 10 + c.width, 220)) << "drawing leaves the rectangle alone";
    std::vector<std::string> drawn;
    for (const TDrawnText& t : dc.Texts())
      drawn.push_back(t.text);
    // For the ellipsis, 80 pixels hold ten cells, so seven letters and three dots remain. In 16
    // pixels not even the dots fit, yet they are drawn whole and the letters go.
    EXPECT_EQ(drawn, c.lines);
    ASSERT_FALSE(dc.Texts().empty());
    const TDrawnText& first = dc.Texts().front();
    // The recorded rectangle is the extent of the line itself, not the one passed in. The uncut
    // fifteen-letter line records a right edge of 10 + 120 = 130, although the caller's rectangle
    // ends at 90.
    EXPECT_EQ(first.rect, TRect(10, 20, 10 + 8 * static_cast<int>(c.lines[0].size()), 36));
    EXPECT_EQ(first.format, c.format);
    EXPECT_EQ(first.color, clNavy);
  }
}

TEST(DrawText, PrefixCellAndClippingAndBadArguments) {
  TDeviceContext dc;
  TRect rect(0, 0, 400, 20);  // room for the top of two lines
  // The three lines start at 0, 16 and 32. The rectangle ends at 20, so the first two are drawn,
  // while the returned height still counts the third: 3 * 16 = 48.
  EXPECT_EQ(DrawText(&dc, "E&xit\nthird\nline", -1, &rect, 0), 48) << "the height of all lines";
  ASSERT_EQ(dc.Texts().size(), 2u) << "lines starting below the rectangle are not drawn";
  // The cell is an index into the text after the prefix is taken out: "E&xit" is drawn as "Exit",
  // and the marked 'x' is at 1.
  EXPECT_EQ(dc.Texts()[0].prefixCell, 1);
  // "third" is 5 * 8 = 40 wide. Its bottom of 32 lies past the rectangle's 20, because a line that
  // starts inside is recorded at full height.
  EXPECT_EQ(dc.Texts()[1].rect, TRect(0, 16, 40, 32));
  // Without a context or a rectangle nothing can be laid out and the height is 0. A null text
  // still counts as one empty line, hence 16 below.
  EXPECT_EQ(DrawText(nullptr, "x", -1, &rect, 0), 0);
  EXPECT_EQ(DrawText(&dc, "x", -1, nullptr, 0), 0);
  EXPECT_EQ(DrawText(&dc, nullptr, -1, &rect, DT_CALCRECT), 16) << "a null text is the empty text";
}

// A context whose letters differ in width, as a real font's do: 'W' is 12 pixels wide,
// every other character 4, and lines are 10 high.
class ProportionalContext : public TDeviceContext {
 public:
  // Layout has to ask this virtual measure for widths. Code that assumed a fixed cell would get
  // "WW" wrong, which is 24 here.
  int TextWidth(std::string_view text) const override {
    int width = 0;
    for (char c : text)
      width += c == 'W' ? 12 : 4;
    return width;
  }
  int TextHeight() const override { return 10; }
};

// The widths are chosen to land exactly on a limit or one letter past it, so an off-by-one in the
// fitting test changes the expected lines.
TEST(DrawText, LaysOutByTheContextsMeasure) {
  struct Case {
    const char* name;
    const char* text;
    int width;
    unsigned format;
    std::vector<std::string> lines;
  } cases[] = {
      // "WWW" is 36 wide; "W..." 24 fits 30, "WW..." 36 does not.
      {"ellipsis keeps what fits with the dots",
       "WWWW",
       30,
       DT_SINGLELINE | DT_END_ELLIPSIS,
       {"W..."}},
      // Sixteen narrow letters take 64: "abcdefg..." is 40, one more letter is 44.
      {"narrow letters keep more",
       "abcdefghijklmnop",
       40,
       DT_SINGLELINE | DT_END_ELLIPSIS,
       {"abcdefg..."}},
      {"a line that fits stays whole", "WWW", 36, DT_SINGLELINE | DT_END_ELLIPSIS, {"WWW"}},
      // "WW ab" is 12+12+4+4+4 = 36.
      {"word break by width", "WW ab WW", 36, DT_WORDBREAK, {"WW ab", "WW"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProportionalContext dc;
    TRect rect(5, 0, 5 + c.width, 100);
    // A line exactly as wide as the rectangle fits. "WW ab" takes all 36 pixels, and the next word
    // would need 36 + 4 + 24 = 64, so it starts a second line.
    EXPECT_EQ(DrawText(&dc, c.text, -1, &rect, c.format), 10 * static_cast<int>(c.lines.size()));
    std::vector<std::string> drawn;
    for (const TDrawnText& t : dc.Texts())
      drawn.push_back(t.text);
    EXPECT_EQ(drawn, c.lines);
    ASSERT_FALSE(dc.Texts().empty());
    EXPECT_EQ(dc.Texts()[0].rect, TRect(5, 0, 5 + dc.TextWidth(c.lines[0]), 10));
  }
  ProportionalContext dc;
  // The rectangle starts with no height, which must not limit measuring: the bottom grows from 0
  // to 20, and the right edge shrinks from 400 to the 4 + 12 = 16 of "aW".
  TRect measure(0, 0, 400, 0);
  DrawText(&dc, "aW\nW", -1, &measure, DT_CALCRECT);
  EXPECT_EQ(measure, TRect(0, 0, 16, 20)) << "the widest line, and two lines of 10";
}

TEST(Canvas, DrawsOnTheContextItIsGiven) {
  TCanvas canvas;
  ProportionalContext other;
  // The canvas only borrows this context. It is declared after the canvas and so destroyed before
  // it, which is why the test hands the canvas back its own context before the end.
  canvas.SetHandle(&other);
  canvas.Brush()->SetColor(clYellow);
  canvas.FillRect(TRect(0, 0, 4, 4));
  canvas.Font()->SetColor(clMaroon);
  canvas.TextOut(1, 2, "WW");
  EXPECT_EQ(canvas.Handle(), &other);
  ASSERT_EQ(other.Fills().size(), 1u);
  EXPECT_EQ(other.Fills()[0].color, clYellow);
  ASSERT_EQ(other.Texts().size(), 1u);
  // TextOut takes its extent from the borrowed context's measure: two 'W' make 24, so the right
  // edge is 1 + 24 and the bottom 2 + 10.
  EXPECT_EQ(other.Texts()[0].rect, TRect(1, 2, 25, 12));
  EXPECT_EQ(other.Texts()[0].color, clMaroon);
  canvas.SetHandle(nullptr);
  canvas.FillRect(TRect(0, 0, 1, 1));
  // A count of one also shows that the earlier yellow fill left no trace on the canvas's own
  // context.
  EXPECT_EQ(canvas.Handle()->Fills().size(), 1u) << "back on its own context";
  EXPECT_EQ(other.Fills().size(), 1u);
}

TEST(Canvas, FillsInTheBrushColourAndDrawsInTheFontColour) {
  TCanvas canvas;
  canvas.Brush()->SetColor(clWindow);
  canvas.FillRect(TRect(1, 2, 3, 4));
  canvas.Font()->SetColor(clRed);
  TRect r(0, 0, 100, 16);
  // DrawText knows nothing of the canvas and takes the colour from the context, so the font's red
  // must have reached the context by the time GetHandle returns it.
  DrawText(canvas.GetHandle(), "hi", -1, &r, DT_SINGLELINE);
  canvas.TextOut(5, 6, "yo");
  HDC dc = canvas.Handle();
  ASSERT_EQ(dc->Fills().size(), 1u);
  EXPECT_EQ(dc->Fills()[0].rect, TRect(1, 2, 3, 4));
  EXPECT_EQ(dc->Fills()[0].color, clWindow);
  ASSERT_EQ(dc->Texts().size(), 2u);
  EXPECT_EQ(dc->Texts()[0].color, clRed);
  // Records keep the order of the calls, so index 1 is the TextOut. "yo" is 16 by 16 here, giving
  // 5 + 16 = 21 and 6 + 16 = 22.
  EXPECT_EQ(dc->Texts()[1].rect, TRect(5, 6, 21, 22));
  dc->ClearRecords();
  EXPECT_TRUE(dc->Texts().empty());
  EXPECT_EQ(ColorToString(clGrayText), "clGrayText");
  // A colour without a name prints as a number with red in the lowest byte, so 1, 2, 3 come out in
  // reverse order.
  EXPECT_EQ(ColorToString(RGBColor(1, 2, 3)), "0x030201");
}

}  // namespace
