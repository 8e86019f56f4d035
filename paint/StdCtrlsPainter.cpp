// Check boxes and group boxes.
#include <algorithm>

#include "paint/Layout.h"
#include "paint/Painters.h"

namespace paint {

namespace {

// A disabled control's text is grey whatever its font's colour.
TColor CaptionColor(const TControl& control) {
  return control.Enabled() ? control.Font()->Color() : clGrayText;
}

void PaintTick(TCairoDeviceContext& dc, const TRect& inside, TColor color) {
  // Down from the left third to the bottom third, then up to the top right.
  const int x = inside.Left, y = inside.Top;
  const int w = inside.Width(), h = inside.Height();
  dc.Polyline({{x + w / 6, y + h / 2}, {x + w * 2 / 5, y + h * 3 / 4}, {x + w * 5 / 6, y + h / 5}},
              2.0, color);
}

}  // namespace

void PaintCheckBox(TCairoDeviceContext& dc, const TCheckBox& box) {
  dc.FillRect(TRect(0, 0, box.Width(), box.Height()), box.Color());
  const TRect square = CheckBoxBox(box);
  SunkenEdge(dc, square);
  const TRect inside(square.Left + 2, square.Top + 2, square.Right - 2, square.Bottom - 2);
  dc.FillRect(inside, box.Enabled() ? clWindow : clBtnFace);
  if (box.Checked()) PaintTick(dc, inside, box.Enabled() ? clWindowText : clGrayText);
  dc.SelectFont(*box.Font());
  dc.SetTextColor(CaptionColor(box));
  const int top = (box.Height() - dc.TextHeight()) / 2;
  TRect text(square.Right + kCheckBoxGap, top, box.Width(), top + dc.TextHeight());
  DrawText(&dc, box.Caption().c_str(), -1, &text, DT_SINGLELINE);
}

void PaintGroupBox(TCairoDeviceContext& dc, const TGroupBox& box) {
  const int width = box.Width(), height = box.Height();
  dc.FillRect(TRect(0, 0, width, height), box.Color());
  dc.SelectFont(*box.Font());
  const int lineHeight = dc.TextHeight();
  // An etched frame: its lit line one pixel in from its shaded one.
  const int top = lineHeight / 2;
  dc.Edge(TRect(1, top + 1, width, height), kHighlightEdge, kHighlightEdge);
  dc.Edge(TRect(0, top, width - 1, height - 1), kShadowEdge, kShadowEdge);
  if (box.Caption().IsEmpty()) return;
  TRect measure(kGroupCaptionIndent, 0, width, lineHeight);
  DrawText(&dc, box.Caption().c_str(), -1, &measure, DT_SINGLELINE | DT_CALCRECT);
  TRect text(kGroupCaptionIndent, 0, std::min(width, measure.Right), lineHeight);
  dc.FillRect(text, box.Color());
  dc.SetTextColor(CaptionColor(box));
  DrawText(&dc, box.Caption().c_str(), -1, &text, DT_SINGLELINE);
}

}  // namespace paint
