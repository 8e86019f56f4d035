// The device context that draws pixels: DrawText in a real font, fonts that are not
// installed, viewports, images, and the PNG file with its failures.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "paint/CairoDeviceContext.h"
#include "vcl/Canvas.h"
#include "vcl/ImageList.h"

namespace {

// How far a pixel is from the background, in its farthest channel.
int Distance(TColor a, TColor b) {
  // The casts to unsigned keep the shifts from dragging a sign bit along, and each channel goes
  // back to int before the subtraction so that the difference can be negative. Only the low three
  // bytes count: 0x0000FF against 0xFFFFFF differs by 0, 255 and 255, which gives 255.
  const auto x = static_cast<unsigned>(a), y = static_cast<unsigned>(b);
  int most = 0;
  for (int shift : {0, 8, 16})
    most = std::max(
        most, std::abs(static_cast<int>(x >> shift & 0xFF) - static_cast<int>(y >> shift & 0xFF)));
  return most;
}

// The columns within rows [top, bottom) that hold a pixel other than the background.
struct Ink {
  // Both stay -1 when no ink is found. The right column is inclusive, unlike a rectangle's Right.
  int left = -1, right = -1;
  int pixels = 0;
};
// Reads the finished pixels one by one. A pixel has to differ by more than 0x30 in some channel,
// so the faintest smoothed edges of letters don't count as ink.
Ink InkIn(const TCairoDeviceContext& dc, const TRect& r, TColor background) {
  Ink ink;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      if (Distance(dc.Pixel(x, y), background) > 0x30) {
        ++ink.pixels;
        // The -1 has to be replaced by the first column found, since a plain minimum would keep it
        // for good.
        ink.left = ink.left < 0 ? x : std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
      }
  return ink;
}

// A folder of its own for one test, removed with all it holds when the object goes out of scope,
// also after a failed ASSERT has left the test early.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "paint-test-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, so it needs the string's own buffer,
    // and the path is taken only afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder");
    path_ = pattern;
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  std::filesystem::path operator/(const char* name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

TEST(CairoDrawText, ARealFontMeasuresAndCutsWhereTheTextIsSeenToEnd) {
  const char* const longText = "Access overrun: strcpy writes 8 bytes into a heap block of 7";
  struct Case {
    const char* name;
    int width;
    bool cut;
  } cases[] = {
      {"wide enough: whole", 600, false},
      {"too narrow: cut with dots", 150, true},
      {"room for the dots alone", 14, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCairoDeviceContext dc(640, 40, clWhite);
    dc.SetTextColor(clBlack);
    // At width 150 the rectangle spans columns 10 to 160, so the ink of the cut text has to end
    // between 141 and 160.
    TRect rect(10, 10, 10 + c.width, 30);
    DrawText(&dc, longText, -1, &rect,
             DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX | DT_END_ELLIPSIS);
    ASSERT_EQ(dc.Texts().size(), 1u);
    const TDrawnText& drawn = dc.Texts()[0];
    EXPECT_EQ(drawn.text.ends_with("..."), c.cut) << drawn.text;
    EXPECT_LE(drawn.rect.Right, rect.Right);
    // The whole picture is searched, not just the rectangle, or ink that spilled out of it would
    // go unseen.
    const Ink ink = InkIn(dc, TRect(0, 0, 640, 40), clWhite);
    ASSERT_GT(ink.pixels, 0) << "the text is drawn";
    EXPECT_GE(ink.left, rect.Left);
    EXPECT_LE(ink.right, rect.Right) << "no ink beyond the rectangle";
    // The narrowest case is left out: its rectangle ends at 24, and ink right of column 4 would
    // prove nothing.
    if (c.cut && c.width > 100) {
      EXPECT_GT(ink.right, rect.Right - 20) << "the cut text runs up to the rectangle's end";
    }
  }
  // Narrow letters take less room than wide ones, as they are seen to.
  TCairoDeviceContext dc(10, 10);
  EXPECT_LT(dc.TextWidth("iiiiiiii"), dc.TextWidth("WWWWWWWW"));
  EXPECT_EQ(dc.TextWidth(""), 0);
}

TEST(CairoDrawText, APrefixLetterIsUnderlined) {
  TCairoDeviceContext dc(200, 30, clWhite);
  dc.SetTextColor(clBlack);
  TRect marked(5, 5, 195, 25), plain(5, 5, 195, 25);
  DrawText(&dc, "&Marvolt", -1, &marked, DT_SINGLELINE);
  // One row below the baseline. No letter of the word reaches down there, so the strip one pixel
  // high holds the underline alone.
  const int underline = 5 + dc.TextAscent() + 1;
  const int mWidth = dc.TextWidth("M");
  const Ink line = InkIn(dc, TRect(0, underline, 200, underline + 1), clWhite);
  EXPECT_EQ(line.left, 5);
  EXPECT_EQ(line.right, 5 + mWidth - 1) << "under the M only";

  TCairoDeviceContext other(200, 30, clWhite);
  other.SetTextColor(clBlack);
  DrawText(&other, "&Marvolt", -1, &plain, DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(other.Texts()[0].text, "&Marvolt");
}

TEST(CairoFonts, AFaceThatIsNotInstalledFallsBackAndStillDraws) {
  TCairoDeviceContext dc(200, 30, clWhite);
  TFont font;
  EXPECT_EQ(dc.RequestedFamily(), "DejaVu Sans") << "the form font's face on this desktop";
  EXPECT_EQ(dc.MatchedFamily(), "DejaVu Sans") << "fonts-dejavu-core is a build dependency";
  font.SetName("No Such Face At All");
  dc.SelectFont(font);
  EXPECT_EQ(dc.RequestedFamily(), "No Such Face At All");
  // Which face steps in depends on the fonts installed, so the test asks only that it is another
  // one and that it has a height, a width and ink.
  EXPECT_NE(dc.MatchedFamily(), "No Such Face At All");
  EXPECT_GT(dc.TextHeight(), 0);
  dc.SetTextColor(clBlack);
  TRect rect(0, 0, 200, 30);
  DrawText(&dc, "fallback", -1, &rect, DT_SINGLELINE);
  EXPECT_GT(InkIn(dc, rect, clWhite).pixels, 0);
  EXPECT_GT(dc.TextWidth("fallback"), 0);
}

TEST(CairoDeviceContext, ViewportsMoveTheOriginAndClip) {
  TCairoDeviceContext dc(40, 40, clWhite);
  dc.PushViewport(TRect(10, 10, 20, 20));
  dc.FillRect(TRect(-5, -5, 30, 30), clRed);  // larger than the viewport
  // The clip is given in the viewport's coordinates, so it leaves the pixels 10 and 11 of the
  // image each way, and the blue fill stops there.
  dc.PushClip(TRect(0, 0, 2, 2));
  dc.FillRect(TRect(0, 0, 10, 10), clBlue);
  dc.Pop();
  dc.Pop();
  EXPECT_EQ(dc.Pixel(10, 10), clBlue);
  EXPECT_EQ(dc.Pixel(12, 12), clRed) << "the clip went with its Pop";
  EXPECT_EQ(dc.Pixel(19, 19), clRed);
  EXPECT_EQ(dc.Pixel(9, 9), clWhite) << "outside the viewport";
  EXPECT_EQ(dc.Pixel(20, 20), clWhite);
  EXPECT_EQ(dc.Pixel(-1, 0), clNone);
  ASSERT_FALSE(dc.Fills().empty());
  // The fill is recorded as moved but not cut: -5 + 10 gives 5 and 30 + 10 gives 40, although only
  // 10 to 20 was painted.
  EXPECT_EQ(dc.Fills()[0].rect, TRect(5, 5, 40, 40)) << "recorded in the image's coordinates";
}

TEST(CairoDeviceContext, ImagesKeepTheirTransparencyAndGreyWhenDisabled) {
  TImageListImage image;
  image.SetPixel(0, 0, clRed);
  image.SetPixel(1, 0, clWhite);
  TCairoDeviceContext dc(40, 20, clBtnFace);
  dc.DrawImage(image, 2, 2, false);
  dc.DrawImage(image, 20, 2, true);
  // Image pixel (0, 0) lands at (2, 2), so (4, 2) is the image's (2, 0), which was never set.
  EXPECT_EQ(dc.Pixel(2, 2), clRed);
  EXPECT_EQ(dc.Pixel(3, 2), clWhite);
  EXPECT_EQ(dc.Pixel(4, 2), clSilver) << "a transparent pixel leaves the face";
  const auto grey = static_cast<unsigned>(dc.Pixel(20, 2));
  EXPECT_EQ(grey & 0xFF, grey >> 8 & 0xFF);
  EXPECT_EQ(grey & 0xFF, grey >> 16 & 0xFF) << "greyed red is a grey";
  EXPECT_GT(grey & 0xFF, 0x80u) << "lifted towards white";
  EXPECT_EQ(dc.Pixel(21, 2), clWhite);
}

TEST(CairoDeviceContext, WritesAPngThatReadsBackAndNamesWhyItCannot) {
  ScratchFolder folder;
  TCairoDeviceContext dc(30, 20, clWhite);
  dc.FillRect(TRect(3, 4, 5, 6), clRed);
  const std::string path = (folder / "picture.png").string();
  dc.WritePng(path);
  cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(read), 30);
  EXPECT_EQ(cairo_image_surface_get_height(read), 20);
  // Cairo wants pending drawing finished before the pixels are read directly.
  cairo_surface_flush(read);
  // The stride counts bytes, so row 4 is found before the cast to 32-bit pixels. The red rectangle
  // covers columns 3 and 4 of it, and column 6 is still background.
  const auto* row = reinterpret_cast<const std::uint32_t*>(
      cairo_image_surface_get_data(read) + 4 * cairo_image_surface_get_stride(read));
  // The mask drops the top byte, which isn't colour. Red sits in the high byte here and in the low
  // byte of a TColor.
  EXPECT_EQ(row[3] & 0xFFFFFF, 0xFF0000u) << "the red pixel, as cairo keeps RGB";
  EXPECT_EQ(row[6] & 0xFFFFFF, 0xFFFFFFu);
  cairo_surface_destroy(read);

  struct Bad {
    std::string path;
    const char* cause;
  } bad[] = {
      {(folder / "no-such-folder" / "picture.png").string(), "No such file or directory"},
      {(folder / "").string(), "Is a directory"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.path);
    try {
      dc.WritePng(b.path);
      ADD_FAILURE() << "written";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "cannot write " + b.path + ": " + b.cause);
    }
  }
  // A failed write mustn't create the folder that was missing.
  EXPECT_FALSE(std::filesystem::exists(folder / "no-such-folder"));
}

TEST(CairoDeviceContext, RefusesSizesNoWindowHas) {
  // Zero, a negative side and one past the limit each have to throw from the constructor.
  for (auto [width, height] : {std::pair{0, 10}, {10, -1}, {TCairoDeviceContext::MaxSize + 1, 1}})
    EXPECT_THROW(TCairoDeviceContext(width, height), std::invalid_argument)
        << width << "x" << height;
  EXPECT_NO_THROW(TCairoDeviceContext(1, 1));
}

}  // namespace
