// Check boxes, speed buttons, image lists and the clipboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/Buttons.h"
#include "vcl/Clipboard.h"
#include "vcl/ImageList.h"
#include "vcl/StdCtrls.h"

namespace {

// Drives check boxes, speed buttons, image lists and the clipboard through their public calls and
// compares the state and events that result. The check box, the button bar and the image lists
// have no owner, so the tests free them by hand; the speed buttons belong to their bar and go with
// it. The clipboard is one shared object, so its test starts by clearing it.
struct ClickCounter : TObject {
  // The box has already changed when this runs, so the new value is recorded. The cast is
  // unchecked: attach the handler to check boxes alone.
  void Clicked(TObject* sender) { clicks.push_back(static_cast<TCheckBox*>(sender)->Checked()); }
  std::vector<bool> clicks;
};

TEST(CheckBox, OnClickRunsWhenCheckedChangesAndOnlyThen) {
  ClickCounter counter;
  auto* box = New<TCheckBox>(nullptr);
  box->SetOnClick(TNotifyEvent(&counter, &ClickCounter::Clicked));
  box->SetChecked(false);  // the value it has
  EXPECT_TRUE(counter.clicks.empty());
  box->SetChecked(true);  // by the program
  box->SetChecked(true);
  box->Click();  // by the user
  box->Toggle();
  // SetChecked(true) gives true, its repeat gives nothing, Click gives false and Toggle gives true
  // again.
  EXPECT_EQ(counter.clicks, (std::vector<bool>{true, false, true}));
  box->SetEnabled(false);
  box->Click();  // a user cannot click a disabled box
  EXPECT_TRUE(box->GetChecked());
  box->SetChecked(false);  // the program can still set it
  EXPECT_EQ(counter.clicks.size(), 4u);
  box->Font()->SetColor(clRed);
  EXPECT_EQ(box->Font()->Color(), clRed);
  box->Free();
}

TEST(SpeedButton, GroupsKeepOneButtonDown) {
  auto* bar = New<TWinControl>(nullptr);
  TSpeedButton* b[3];
  for (auto*& button : b) {
    button = New<TSpeedButton>(bar);
    button->SetParent(bar);
  }
  b[0]->SetDown(true);  // no group: down and up at will
  EXPECT_TRUE(b[0]->Down());
  b[0]->SetDown(false);
  EXPECT_FALSE(b[0]->GetDown());
  for (auto* button : b)
    button->SetGroupIndex(1);
  b[0]->Click();
  b[1]->Click();
  EXPECT_FALSE(b[0]->Down());
  EXPECT_TRUE(b[1]->Down());
  b[1]->Click();  // the pressed one of a group stays down
  // Neither a click nor the program can release the pressed button until AllowAllUp is set.
  b[1]->SetDown(false);
  EXPECT_TRUE(b[1]->Down());
  b[1]->SetAllowAllUp(true);
  b[1]->Click();
  EXPECT_FALSE(b[1]->Down());
  bar->Free();
}

// Fills the 8 by 8 square from 4 to 11 on both axes; the pixels around it keep clNone.
TImageListImage Disc(TColor color) {
  TImageListImage image;
  for (int y = 4; y < 12; ++y)
    for (int x = 4; x < 12; ++x)
      image.SetPixel(x, y, color);
  return image;
}

TEST(ImageList, AddImagesAppendsCopiesOfAllInOrder) {
  auto* ide = New<TImageList>(nullptr);
  auto* mine = New<TImageList>(nullptr);
  ide->Add(Disc(clGray));
  mine->Add(Disc(clBlue));
  mine->Add(Disc(clRed));
  int base = ide->GetCount();
  ide->AddImages(mine);
  ASSERT_EQ(ide->Count(), base + 2);
  EXPECT_EQ(ide->Pixel(base, 5, 5), clBlue);
  EXPECT_EQ(ide->Pixel(base + 1, 5, 5), clRed);
  EXPECT_EQ(ide->Pixel(base + 1, 0, 0), clNone);
  EXPECT_EQ(ide->Pixel(base, 99, 0), clNone) << "outside the image";
  mine->Free();  // copies, not references
  EXPECT_EQ(ide->Pixel(base + 1, 5, 5), clRed);
  // Adding a list to itself copies the three images it had at the start, not the ones being
  // appended: 3 becomes 6.
  ide->AddImages(ide);
  EXPECT_EQ(ide->Count(), 6);
  ide->AddImages(nullptr);
  EXPECT_EQ(ide->Count(), 6);
  EXPECT_THROW(ide->Image(6), EListError);
  EXPECT_THROW(ide->SetWidth(32), EInvalidOperation);
  // Image 1 is the blue copy; row 5 cuts through its square, hence 4 dots, 8 letters and 4 dots.
  std::vector<std::string> rows = ide->RenderAsText(1);
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(rows[0], "................");
  EXPECT_EQ(rows[5], "....BBBBBBBB....");
  ide->Free();
}

TEST(ImageList, TextImagesRenderAsTheyWereWritten) {
  std::vector<AnsiString> lines = {"x = clNavy", "o=0x00FF00"};
  for (int y = 0; y < 16; ++y)
    lines.push_back(y % 2 ? "xoxoxoxoxoxoxoxo" : "................");
  TImageListImage image;
  std::string error;
  ASSERT_TRUE(TImageListImage::FromText(lines, image, error)) << error;
  EXPECT_EQ(image.Pixel(0, 1), clNavy);
  EXPECT_EQ(image.Pixel(1, 1), clLime);
  EXPECT_EQ(image.Rows()[1], "xoxoxoxoxoxoxoxo");
  // The first and third cases also lack rows, yet they report the colour and the letter: those
  // errors come before the row count.
  struct Case {
    std::vector<AnsiString> lines;
    const char* error;
  } bad[] = {
      {{"q = clPink"}, "unknown colour 'clPink'"},
      {{"................"}, "has 1 rows, 16 expected"},
      {{"...............Z"}, "'Z' is not in the palette"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.error);
    EXPECT_FALSE(TImageListImage::FromText(c.lines, image, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(Clipboard, HoldsTextUntilClearedOrReplaced) {
  TClipboard* clipboard = Clipboard();
  EXPECT_EQ(clipboard, Clipboard()) << "one clipboard";
  clipboard->Clear();
  EXPECT_FALSE(clipboard->HasText());
  // The line break and the leading spaces must come back unchanged.
  clipboard->SetAsText("A\r\n  B");
  EXPECT_TRUE(clipboard->HasText());
  EXPECT_EQ(clipboard->GetAsText(), "A\r\n  B");
  clipboard->SetAsText("");
  EXPECT_TRUE(clipboard->HasText()) << "an empty text is still text";
  EXPECT_EQ(clipboard->AsText(), "");
  clipboard->Clear();
  EXPECT_FALSE(clipboard->HasText());
}

}  // namespace
