// A message line drawn on a context that draws with a real font, as the IDE's pictures
// draw it (where the build has pictures).
#include <gtest/gtest.h>

#include "PackageTestSupport.h"
#include "paint/CairoDeviceContext.h"
#include "vcl/Canvas.h"

namespace {

class LinePicture : public mvtest::StoreFixture {};

// The same line on a context that draws with a real font, as the IDE's pictures draw:
// cut where its letters are seen to run past the row, in the flags the IDE's pictures
// draw the log window's rows with.
TEST_F(LinePicture, DrawInARealFontCutsWhereTheTextIsSeenToEnd) {
  auto* line = new TMVMessageLine("", -1, 0, "Access overrun: strcpy writes 8 bytes\tpast", false);
  TCairoDeviceContext picture(400, 20, clWhite);
  TCanvas canvas;
  canvas.SetHandle(&picture);
  canvas.Font()->SetColor(clBlack);
  canvas.Brush()->SetColor(clWindow);
  const int full = picture.TextWidth("Access overrun: strcpy writes 8 bytes past");
  TRect rect(0, 0, full / 2, 20);
  line->Draw(&canvas, rect, true);
  ASSERT_EQ(picture.Texts().size(), 1u);
  const TDrawnText& drawn = picture.Texts()[0];
  EXPECT_TRUE(drawn.text.starts_with("Access"));
  EXPECT_TRUE(drawn.text.ends_with("...")) << drawn.text;
  EXPECT_LE(drawn.rect.Right, rect.Right);
  EXPECT_GT(drawn.rect.Right, rect.Right - picture.TextWidth("W...")) << "as much as fits";
  EXPECT_EQ(drawn.format, DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX | DT_END_ELLIPSIS);
  int ink = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < rect.Right; ++x)
      ink += picture.Pixel(x, y) != clWhite;
  EXPECT_GT(ink, 20) << "drawn, not only recorded";
}

}  // namespace
