// Pictures of real sessions: the package loaded at run time into the stand-in IDE, a
// session script run, the log window and the options page drawn, and their pixels read
// back where a person looks: the toolbar's images, the selected row, the rows' text,
// the boxes' ticks and their captions' colours.
//
// The package registers once per process, so every case runs in a process of its own
// (CTest does that).
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ide/Pictures.h"
#include "ide/Runner.h"
#include "ide/Script.h"
#include "ide/Session.h"
#include "paint/CairoDeviceContext.h"
#include "paint/Layout.h"
#include "vcl/Buttons.h"
#include "vcl/StdCtrls.h"
#include "vcl/TreeView.h"

namespace {

constexpr const char* kLongTitle =
    "Access overrun: 4 bytes written past a block of 16 bytes on the heap by a loop in "
    "fill_table that ran one step too far";

// A program with one error whose report has a title too long for the window.
const std::string kErrorScript = std::string(R"(program demo
unit 1 "C:\demo\main.c"
code 0x401000 0x100 "C:\demo\main.c" 12
describe 0x401010 "main.obj: main + 0x10"
describe 0x401020 "main.obj: main + 0x20"
start demo as p1
error p1 0x401010 <<END
)") + kLongTitle + "\r\n" + R"( 0x401010 the write
  0x401020
 Block of 16 bytes allocated by
END
expand 0
expand 1
select 2
)";

struct Rgb {
  unsigned r, g, b;
};
Rgb Split(TColor c) {
  const auto v = static_cast<unsigned>(c);
  return {v & 0xFF, v >> 8 & 0xFF, v >> 16 & 0xFF};
}

// The pixel within r farthest from the background: the core of the text there.
TColor Ink(const TCairoDeviceContext& picture, const TRect& r, TColor background) {
  const Rgb back = Split(background);
  TColor ink = background;
  unsigned most = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      const Rgb p = Split(picture.Pixel(x, y));
      const unsigned distance = static_cast<unsigned>(std::abs(int(p.r) - int(back.r)) +
                                                      std::abs(int(p.g) - int(back.g)) +
                                                      std::abs(int(p.b) - int(back.b)));
      if (distance > most) {
        most = distance;
        ink = picture.Pixel(x, y);
      }
    }
  return ink;
}

TRect Offset(const TRect& r, TPoint by) {
  return TRect(r.Left + by.X, r.Top + by.Y, r.Right + by.X, r.Bottom + by.Y);
}

const TDrawnText* FindText(const TCairoDeviceContext& picture, std::string_view start) {
  for (const TDrawnText& text : picture.Texts())
    if (text.text.starts_with(start)) return &text;
  return nullptr;
}

class SessionPicture : public ::testing::Test {
 protected:
  void Run(const std::string& script) {
    std::istringstream in(script);
    ide::ScriptReader reader(in, "test.session");
    std::ostringstream err;
    ASSERT_EQ(ide::Run(session_, reader, {.echo = false}, err), ide::RunResult::Finished)
        << err.str() << "\n"
        << out_.str();
  }

  TCustomForm& Window() { return session_.LogWindow(); }
  template <class T>
  T& Part(TComponent& owner, const char* name) {
    T* part = dynamic_cast<T*>(owner.FindComponent(name));
    if (!part) throw std::runtime_error(std::string("no ") + name);
    return *part;
  }
  TPropertySheet& Page() { return *session_.OptionsDialog().FindPage("TMVOptionsPage"); }

  std::ostringstream out_;
  ide::Session session_{out_, MV_PACKAGE_PATH};
};

// What a toolbar button's image shows, at three of its pixels.
struct ImageColours {
  TColor rim;   // (5, 1), the disc's edge
  TColor disc;  // (7, 2)
  TColor bar;   // (7, 6), the upper bar
};

TEST_F(SessionPicture, TheStopButtonShowsItsImageForTheSwitchAndItsState) {
  ASSERT_NO_FATAL_FAILURE(Run(kErrorScript));
  struct Step {
    const char* name;
    const char* script;
    ImageColours image;
    bool down;
  } steps[] = {
      {"stop on errors: image 0, the red disc with white bars, held down",
       "",
       {clMaroon, clRed, clWhite},
       true},
      {"switched off: image 2, the grey disc, up",
       "toggle stop from toolbar\n",
       {clGray, clSilver, clWhite},
       false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_NO_FATAL_FAILURE(Run(step.script));
    auto& stop = Part<TSpeedButton>(Window(), "tbStop");
    auto& clear = Part<TSpeedButton>(Window(), "tbClear");
    std::unique_ptr<TCairoDeviceContext> picture = ide::PictureOfLogWindow(Window());
    const TPoint button = paint::OriginIn(stop, Window());
    const TPoint image = paint::ButtonImageOrigin(stop);
    auto at = [&](int x, int y) {
      return picture->Pixel(button.X + image.X + x, button.Y + image.Y + y);
    };
    EXPECT_EQ(at(5, 1), step.image.rim);
    EXPECT_EQ(at(7, 2), step.image.disc);
    EXPECT_EQ(at(7, 6), step.image.bar);
    EXPECT_EQ(at(0, 0), step.down ? paint::kPressedFace : ColorToRGB(clBtnFace))
        << "the face around the image";
    // The other button keeps its own image, the eraser, held down: clear on run is on.
    const TPoint other = paint::OriginIn(clear, Window());
    const TPoint otherImage = paint::ButtonImageOrigin(clear);
    EXPECT_EQ(picture->Pixel(other.X + otherImage.X + 9, other.Y + otherImage.Y + 3), clYellow);
    EXPECT_EQ(picture->Pixel(other.X + otherImage.X, other.Y + otherImage.Y), paint::kPressedFace);
  }
}

TEST_F(SessionPicture, TheTreeShowsItsRowsIndentedWithTheSelectionAndCutsLongRows) {
  ASSERT_NO_FATAL_FAILURE(Run(kErrorScript));
  TCustomForm& window = Window();
  auto& tree = Part<TTreeView>(window, "mvTreeView");
  std::unique_ptr<TCairoDeviceContext> picture = ide::PictureOfLogWindow(window);
  const TPoint origin = paint::OriginIn(tree, window);

  // The caption bar, with the window's caption.
  ASSERT_NE(FindText(*picture, "Marvolt Log"), nullptr);

  // The rows' texts as drawn: the title cut with an ellipsis within the tree, each level
  // one Indent further right.
  const TDrawnText* title = FindText(*picture, "Access overrun");
  const TDrawnText* detail = FindText(*picture, "main.obj: main + 0x10");
  const TDrawnText* frame = FindText(*picture, "main.obj: main + 0x20");
  ASSERT_TRUE(title && detail && frame);
  EXPECT_NE(title->text, kLongTitle);
  EXPECT_TRUE(title->text.ends_with("...")) << title->text;
  EXPECT_EQ(title->format, ide::kMessageLineFormat);
  EXPECT_LE(title->rect.Right, origin.X + tree.Width() - paint::kTreeBorder);
  EXPECT_EQ(detail->rect.Left - title->rect.Left, tree.Indent());
  EXPECT_EQ(frame->rect.Left - detail->rect.Left, tree.Indent());

  // The selected row (#2, the frame line) in the highlight to the row's end, its text
  // in the highlight's text colour; another row on the window's white.
  TCairoDeviceContext probe(1, 1);
  probe.SelectFont(*tree.Font());
  const paint::TTreeLayout layout = paint::TreeLayout(tree, probe.TextHeight());
  ASSERT_GE(layout.rows.size(), 3u);
  const TRect selected = Offset(layout.rows[2].text, origin);
  const TRect unselected = Offset(layout.rows[0].text, origin);
  ASSERT_EQ(layout.rows[2].node, tree.Selected());
  EXPECT_EQ(picture->Pixel(selected.Right - 3, selected.Top + 2), clNavy);
  EXPECT_EQ(picture->Pixel(unselected.Right - 3, unselected.Top + 2), clWhite);
  EXPECT_EQ(frame->color, clHighlightText);
  EXPECT_EQ(Ink(*picture, frame->rect, clNavy), clWhite) << "white text on the highlight";
  // The title's dots reach the row's end.
  const TColor dots =
      Ink(*picture,
          TRect(title->rect.Right - 12, title->rect.Top, title->rect.Right, title->rect.Bottom),
          clWhite);
  EXPECT_NE(dots, clWhite);

  // Expand marks: a minus on the expanded report and detail line, none on the frame
  // line, which has no children; a plus once the detail line is collapsed.
  auto mark = [&](const paint::TTreeLayout& rows, int row) {
    return Offset(rows.rows[static_cast<std::size_t>(row)].mark, origin);
  };
  auto upright = [](const TCairoDeviceContext& p, const TRect& m) {
    return p.Pixel(m.Left + 4, m.Top + 2) == clBlack;
  };
  for (int row : {0, 1}) {
    ASSERT_FALSE(mark(layout, row).IsEmpty());
    EXPECT_EQ(picture->Pixel(mark(layout, row).Left + 4, mark(layout, row).Top + 4), clBlack);
    EXPECT_FALSE(upright(*picture, mark(layout, row)));
  }
  EXPECT_TRUE(layout.rows[2].mark.IsEmpty());
  ASSERT_NO_FATAL_FAILURE(Run("collapse 1\n"));
  std::unique_ptr<TCairoDeviceContext> collapsed = ide::PictureOfLogWindow(window);
  const paint::TTreeLayout after = paint::TreeLayout(tree, probe.TextHeight());
  EXPECT_TRUE(upright(*collapsed, mark(after, 1)));
  EXPECT_EQ(FindText(*collapsed, "main.obj: main + 0x20"), nullptr) << "its child is hidden";
}

TEST_F(SessionPicture, TheOptionsPageShowsTicksGreyTextHiddenBoxesAndCaptionColours) {
  auto interiorOf = [&](const char* name) {
    auto& box = Part<TCheckBox>(Page(), name);
    const TRect square = Offset(paint::CheckBoxBox(box), paint::OriginIn(box, Page()));
    return TRect(square.Left + 2, square.Top + 2, square.Right - 2, square.Bottom - 2);
  };
  auto ticked = [&](const TCairoDeviceContext& picture, const char* name) {
    const TRect inside = interiorOf(name);
    const TColor face = picture.Pixel(inside.Left, inside.Top);  // a tick leaves the corner
    return Ink(picture, inside, face) != face;
  };
  auto captionInk = [&](const TCairoDeviceContext& picture, const char* caption) {
    const TDrawnText* text = FindText(picture, caption);
    return text ? Split(Ink(picture, text->rect, clSilver)) : Rgb{0xFFu, 0xFFu, 0xFFu};
  };
  auto isGrey = [](Rgb c) { return c.r == c.g && c.g == c.b && c.r >= 0x70 && c.r <= 0x90; };
  auto isBlack = [](Rgb c) { return c.r < 0x40 && c.g < 0x40 && c.b < 0x40; };
  auto isBlue = [](Rgb c) { return c.b > 0xC0 && c.r < 0x40 && c.g < 0x40; };

  // Normal editing of a project without Marvolt: the master box clear, the kinds
  // disabled, their boxes grey and their captions grey.
  ASSERT_NO_FATAL_FAILURE(Run("options open\n"));
  std::unique_ptr<TCairoDeviceContext> off = ide::PictureOfOptionsPage(Page());
  EXPECT_FALSE(ticked(*off, "cbEnableMarvolt"));
  EXPECT_FALSE(ticked(*off, "cbAccesses"));
  EXPECT_EQ(off->Pixel(interiorOf("cbEnableMarvolt").Left, interiorOf("cbEnableMarvolt").Top),
            clWhite);
  EXPECT_EQ(off->Pixel(interiorOf("cbAccesses").Left, interiorOf("cbAccesses").Top), clSilver);
  EXPECT_TRUE(isGrey(captionInk(*off, "Validate global")));
  EXPECT_TRUE(isBlack(captionInk(*off, "Marvolt Validation")));

  // The master box clicked: every box ticked, the kinds enabled, their captions black.
  ASSERT_NO_FATAL_FAILURE(Run("options click cbEnableMarvolt\n"));
  std::unique_ptr<TCairoDeviceContext> on = ide::PictureOfOptionsPage(Page());
  for (const char* box : {"cbEnableMarvolt", "cbAccesses", "cbThis", "cbPointer"})
    EXPECT_TRUE(ticked(*on, box)) << box;
  EXPECT_TRUE(isBlack(captionInk(*on, "Validate global")));
  EXPECT_EQ(on->Pixel(interiorOf("cbAccesses").Left, interiorOf("cbAccesses").Top), clWhite);

  // Override editing: the master box hidden, so the group box's own caption shows where
  // it lay; an option set on this level in the overridden colour, the others not.
  ASSERT_NO_FATAL_FAILURE(Run("options cancel\noptions open override\noptions click cbThis\n"));
  std::unique_ptr<TCairoDeviceContext> override = ide::PictureOfOptionsPage(Page());
  EXPECT_EQ(FindText(*override, "Marvolt Validation"), nullptr) << "the master box is hidden";
  const TRect master = interiorOf("cbEnableMarvolt");
  EXPECT_NE(override->Pixel(master.Left, master.Top), clWhite) << "no box where it was";
  const TDrawnText* group = FindText(*override, " Marvolt Validation ");
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(isBlack(Split(Ink(*override, group->rect, clSilver))));
  EXPECT_TRUE(ticked(*override, "cbThis"));
  EXPECT_TRUE(isBlue(captionInk(*override, "Validate the")));
  EXPECT_TRUE(isBlack(captionInk(*override, "Validate global")));
}

TEST_F(SessionPicture, TheCommandWritesThePictureIntoThePictureFolder) {
  std::string pattern = (std::filesystem::temp_directory_path() / "pictures-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  session_.SetPictureFolder(folder.string());
  ASSERT_NO_FATAL_FAILURE(Run(kErrorScript + "show window --png window.png\n"));
  const std::string path = (folder / "window.png").string();
  EXPECT_NE(out_.str().find("the Marvolt Log window drawn, 448 x 190 pixels: " + path),
            std::string::npos)
      << out_.str();
  cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(read), Window().Width());
  EXPECT_EQ(cairo_image_surface_get_height(read), Window().Height());
  // The file holds what is drawn: the stop button's red disc among its pixels.
  std::unique_ptr<TCairoDeviceContext> picture = ide::PictureOfLogWindow(Window());
  auto& stop = Part<TSpeedButton>(Window(), "tbStop");
  const TPoint at = paint::OriginIn(stop, Window());
  const TPoint image = paint::ButtonImageOrigin(stop);
  const int x = at.X + image.X + 7, y = at.Y + image.Y + 2;
  cairo_surface_flush(read);
  const auto* row = reinterpret_cast<const std::uint32_t*>(
      cairo_image_surface_get_data(read) + y * cairo_image_surface_get_stride(read));
  EXPECT_EQ(row[x] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(picture->Pixel(x, y), clRed);
  cairo_surface_destroy(read);
  std::filesystem::remove_all(folder);
}

}  // namespace
