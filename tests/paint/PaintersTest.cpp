// The painters, on controls made here: a toolbar's buttons with their images, a tree's
// rows, marks, indentation and scrolling, a check box's box and caption.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paint/CairoDeviceContext.h"
#include "paint/Layout.h"
#include "paint/Paint.h"
#include "vcl/Buttons.h"
#include "vcl/ImageList.h"
#include "vcl/StdCtrls.h"
#include "vcl/ToolBar.h"
#include "vcl/TreeView.h"

namespace {

// The darkest pixel within r.
TColor Darkest(const TCairoDeviceContext& dc, const TRect& r) {
  // Stays the answer when r is empty.
  TColor darkest = clWhite;
  // White's three parts add up to 765, so starting at 766 lets the first pixel win even if it is
  // white. Later pixels replace it only when strictly darker, so a tie keeps the earlier one.
  int least = 3 * 255 + 1;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      const auto c = static_cast<unsigned>(dc.Pixel(x, y));
      const int sum = static_cast<int>((c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF));
      if (sum < least) {
        least = sum;
        darkest = static_cast<TColor>(c);
      }
    }
  return darkest;
}

// The match is exact, so one blended pixel at a glyph's or a tick's edge makes it false. An empty
// r gives true.
bool AllOf(const TCairoDeviceContext& dc, const TRect& r, TColor color) {
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      if (dc.Pixel(x, y) != color) return false;
  return true;
}

// Sets the top left pixel alone. The tests count on the others staying transparent, so the face
// behind the image shows at (1, 1).
TImageListImage OnePixel(TColor color) {
  TImageListImage image;
  image.SetPixel(0, 0, color);
  return image;
}

// The members' order matters: the bar is handed a pointer to images, so images is declared first
// and destroyed last, and button is made with bar as its owner, so it comes after bar.
class ToolBarPicture : public ::testing::Test {
 protected:
  ToolBarPicture() {
    bar.SetBounds(0, 0, 100, 30);
    bar.SetImages(&images);
    images.Add(OnePixel(clRed));
    button->SetParent(&bar);
    button->SetBounds(10, 2, 23, 22);
    button->SetImageIndex(0);
  }
  // ButtonImageOrigin counts from the button's own corner, while pixels are read in the bar's
  // coordinates. The 10 and 2 repeat the constructor's SetBounds and must change with it: an
  // origin of (3, 3) would become (13, 5).
  TPoint ImageAt() const {
    const TPoint at = paint::ButtonImageOrigin(*button);
    return TPoint{10 + at.X, 2 + at.Y};
  }
  TImageList images{nullptr};
  TToolBar bar{nullptr};
  TSpeedButton* button = new TSpeedButton(&bar);
};

TEST_F(ToolBarPicture, AButtonShowsItsStateAndItsImage) {
  struct Case {
    const char* name;
    bool down;
    bool enabled;
    TColor face;  // inside the button's edge
  } cases[] = {
      {"up: flat on the toolbar's face", false, true, clBtnFace},
      {"down: on a lighter face", true, true, paint::kPressedFace},
      {"disabled", false, false, clBtnFace},
  };
  // Taken while the button is still up, as the base that each case's shift is measured from.
  const TPoint upImage = ImageAt();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    button->SetDown(c.down);
    button->SetEnabled(c.enabled);
    TCairoDeviceContext dc(100, 30);
    paint::PaintControl(dc, bar, {});
    // Asked again after SetDown, because the origin moves with the pressed state.
    const TPoint at = ImageAt();
    EXPECT_EQ(at.X - upImage.X, c.down ? 1 : 0) << "a pressed image moves right and down";
    EXPECT_EQ(at.Y - upImage.Y, c.down ? 1 : 0);
    const auto pixel = static_cast<unsigned>(dc.Pixel(at.X, at.Y));
    if (c.enabled) {
      EXPECT_EQ(pixel, static_cast<unsigned>(clRed));
    } else {
      // The unchanged red, 0xFF in the low byte and 0 in the third, would fail this.
      EXPECT_EQ(pixel & 0xFF, pixel >> 16 & 0xFF) << "greyed: red, green and blue alike";
      EXPECT_NE(pixel, static_cast<unsigned>(clRed));
    }
    // OnePixel left this pixel unset. ColorToRGB is needed because clBtnFace names a system
    // colour, while Pixel returns plain colour values.
    EXPECT_EQ(dc.Pixel(at.X + 1, at.Y + 1), ColorToRGB(c.face)) << "the image's transparent pixels";
    // Two pixels in from the button's corner at (10, 2), so past its edge.
    EXPECT_EQ(dc.Pixel(12, 4), ColorToRGB(c.face));
  }
}

TEST_F(ToolBarPicture, TheHooksChooseTheButtonsImageList) {
  TImageList own(nullptr);
  own.Add(OnePixel(clBlue));
  paint::TPaintHooks hooks;
  // The bar's own list has red at index 0, so blue there can come only from the hook. The lambda
  // holds own by reference, so own has to outlive both paints.
  hooks.buttonImages = [&](const TSpeedButton&) { return &own; };
  TCairoDeviceContext dc(100, 30);
  paint::PaintControl(dc, bar, hooks);
  EXPECT_EQ(dc.Pixel(ImageAt().X, ImageAt().Y), clBlue);

  button->SetImageIndex(5);  // no such image: the caption shows instead
  button->SetCaption("Go");
  // A new context, so that Texts() holds this paint's text alone.
  TCairoDeviceContext captioned(100, 30);
  paint::PaintControl(captioned, bar, hooks);
  ASSERT_EQ(captioned.Texts().size(), 1u);
  EXPECT_EQ(captioned.Texts()[0].text, "Go");
}

class TreePicture : public ::testing::Test {
 protected:
  TreePicture() {
    tree.SetBounds(0, 0, 300, 100);
    TTreeNodes& nodes = *tree.Items();
    root = nodes.Add(nullptr, "root");
    child = nodes.AddChild(root, "child");
    nodes.AddChild(child, "grandchild");
    closed = nodes.Add(nullptr, "closed");
    nodes.AddChild(closed, "hidden");
    // Opens root and child, as true means recursively; closed stays shut. The rows are therefore
    // root, child, grandchild and closed, numbered 0 to 3 in the tests.
    root->Expand(true);
  }
  TTreeView tree{nullptr};
  TTreeNode* root = nullptr;
  TTreeNode* child = nullptr;
  TTreeNode* closed = nullptr;
};

TEST_F(TreePicture, RowsAreIndentedAndMarkedAsTheirNodesStand) {
  tree.SetIndent(30);
  TCairoDeviceContext dc(300, 100, clWhite);
  paint::PaintControl(dc, tree, {});
  // Uses the text height of the context that was painted on, so that the rows computed here lie
  // where the painter put them.
  const paint::TTreeLayout layout = paint::TreeLayout(tree, dc.TextHeight());
  ASSERT_EQ(layout.rows.size(), 4u) << "the hidden node has no row";
  std::vector<std::string> texts;
  for (const TDrawnText& t : dc.Texts())
    texts.push_back(t.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"root", "child", "grandchild", "closed"}));
  EXPECT_EQ(dc.Texts()[1].rect.Left - dc.Texts()[0].rect.Left, 30) << "one Indent a level";
  EXPECT_EQ(dc.Texts()[2].rect.Left - dc.Texts()[1].rect.Left, 30);
  EXPECT_FALSE(layout.scrollBar);
  // "-" for the expanded root, "+" for the collapsed one: the mark's middle column above
  // its middle row is drawn only in a "+".
  auto barAboveMiddle = [&](const paint::TTreeRow& row) {
    const TRect& m = row.mark;
    // In a 9 by 9 mark this is pixel (4, 2), two above the horizontal bar in row 4.
    return dc.Pixel(m.Left + m.Width() / 2, m.Top + m.Height() / 2 - 2) == clBlack;
  };
  EXPECT_FALSE(barAboveMiddle(layout.rows[0]));
  EXPECT_TRUE(barAboveMiddle(layout.rows[3]));
  EXPECT_TRUE(layout.rows[2].mark.IsEmpty()) << "no mark without children";
}

TEST_F(TreePicture, TheSelectedRowIsHighlightedAndScrolledIntoView) {
  // Makes 24 rows with the four already there, far more than 100 pixels can show.
  for (int i = 0; i < 20; ++i)
    tree.Items()->AddChild(root, "more " + std::to_string(i));
  TTreeNode* last = root->GetLastChild();
  tree.SetSelected(last);
  TCairoDeviceContext dc(300, 100, clWhite);
  paint::PaintControl(dc, tree, {});
  const paint::TTreeLayout layout = paint::TreeLayout(tree, dc.TextHeight());
  EXPECT_TRUE(layout.scrollBar);
  EXPECT_GT(layout.firstRow, 0);
  ASSERT_FALSE(layout.rows.empty());
  const paint::TTreeRow* selected = nullptr;
  for (const paint::TTreeRow& row : layout.rows)
    if (row.node == last) selected = &row;
  ASSERT_NE(selected, nullptr) << "the selected node has a row";
  EXPECT_LE(selected->rect.Bottom, layout.client.Bottom) << "a whole row";
  const TRect& text = selected->text;
  // Near the right end of the row, well past the few letters of the caption, so the pixel shows
  // the background and not text.
  EXPECT_EQ(dc.Pixel(text.Right - 2, text.Top + 1), clNavy) << "highlighted to the row's end";
  const TRect& other = layout.rows.front().text;
  EXPECT_EQ(dc.Pixel(other.Right - 2, other.Top + 1), clWhite);
  // Scrolled far down: the thumb has left the top of the track for its lower half.
  const int bar = layout.client.Right + 4;
  // The track begins one bar width below the top and ends one bar width above the bottom, leaving
  // a square at each end.
  const int trackTop = layout.client.Top + paint::kScrollBarWidth;
  const int trackBottom = layout.client.Bottom - paint::kScrollBarWidth;
  EXPECT_EQ(dc.Pixel(bar, trackTop + 2), paint::kPressedFace);
  int thumb = 0;
  for (int y = (trackTop + trackBottom) / 2; y < trackBottom; ++y)
    thumb += dc.Pixel(bar, y) == clSilver;
  EXPECT_GT(thumb, 4);
}

TEST(CheckBoxPicture, TheTickAndTheCaptionsColourFollowTheBox) {
  struct Case {
    const char* name;
    bool checked;
    bool enabled;
    bool ticked;   // dark pixels inside the box
    bool redText;  // the caption in its font's colour, else grey
  } cases[] = {
      {"ticked", true, true, true, true},
      {"not ticked", false, true, false, true},
      {"disabled and ticked", true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCheckBox box(nullptr);
    box.SetBounds(0, 0, 150, 17);
    box.SetCaption("Validate &this");
    box.Font()->SetColor(clRed);
    box.SetChecked(c.checked);
    box.SetEnabled(c.enabled);
    TCairoDeviceContext dc(150, 17);
    paint::PaintControl(dc, box, {});
    const TRect square = paint::CheckBoxBox(box);
    // Two pixels in on each side leaves out the box's frame, which would otherwise count as part
    // of a tick.
    const TRect inside(square.Left + 2, square.Top + 2, square.Right - 2, square.Bottom - 2);
    // A tick is any pixel that differs from the box's ground, which is silver instead of white
    // when the box is disabled.
    EXPECT_EQ(AllOf(dc, inside, c.enabled ? clWhite : clSilver), !c.ticked);
    ASSERT_EQ(dc.Texts().size(), 1u);
    const TDrawnText& caption = dc.Texts()[0];
    EXPECT_EQ(caption.text, "Validate this");
    // The ampersand is taken out and the index of the letter after it kept: "Validate " has nine
    // characters, so the t is at 9.
    EXPECT_EQ(caption.prefixCell, 9);
    EXPECT_GE(caption.rect.Left, square.Right);
    // Smoothed letters blend into the background at their edges, so the darkest pixel is the
    // nearest to the font's true colour.
    const auto ink = static_cast<unsigned>(Darkest(dc, caption.rect));
    const unsigned red = ink & 0xFF, green = ink >> 8 & 0xFF, blue = ink >> 16 & 0xFF;
    if (c.redText) {
      EXPECT_GT(red, 0xC0u);
      EXPECT_LT(green, 0x40u);
    } else {
      EXPECT_EQ(red, green);
      EXPECT_EQ(green, blue);
      // Black also has three equal parts and would pass the two checks above.
      EXPECT_GE(red, 0x70u) << "grey, not black";
    }
  }
}

}  // namespace
