// A form's frame and caption bar.
#include <algorithm>

#include "paint/Layout.h"
#include "paint/Painters.h"

namespace paint {

namespace {

constexpr int kCloseButtonWidth = 16;
constexpr int kCloseButtonHeight = 14;

// Draws nothing in a bar less than 8 pixels high or 32 wide; the caption's room on the right is
// kept all the same.
void PaintCloseButton(TCairoDeviceContext& dc, const TRect& bar) {
  const int height = std::min(kCloseButtonHeight, bar.Height() - 2);
  if (height < 6 || bar.Width() < 2 * kCloseButtonWidth) return;
  const int top = bar.Top + (bar.Height() - height) / 2;
  const TRect button(bar.Right - 2 - kCloseButtonWidth, top, bar.Right - 2, top + height);
  dc.FillRect(button, clBtnFace);
  RaisedEdge(dc, button);
  // The cross, in the middle of the face.
  const int size = std::min(button.Width(), button.Height()) - 8;
  // With the full 16 by 14 face the cross is 6 pixels each way, starting 5 in and 4 down.
  const int left = button.Left + (button.Width() - size) / 2;
  const int crossTop = button.Top + (button.Height() - size) / 2;
  dc.Polyline({{left, crossTop}, {left + size - 1, crossTop + size - 1}}, 1.5, clBtnText);
  dc.Polyline({{left + size - 1, crossTop}, {left, crossTop + size - 1}}, 1.5, clBtnText);
}

}  // namespace

void PaintFormFrame(TCairoDeviceContext& dc, const TCustomForm& form) {
  const TRect bounds(0, 0, form.Width(), form.Height());
  dc.FillRect(bounds, form.Color());
  const TFrameLayout layout = FrameLayout(form);
  // A thinner frame has no room for the two outlines of the edge.
  if (layout.frame >= 2) RaisedEdge(dc, bounds);
  const TRect bar = layout.captionBar;
  if (bar.IsEmpty()) return;
  const bool active = form.Active();
  dc.FillRect(bar, active ? kActiveCaption : kInactiveCaption);
  // The font goes in first, because TextHeight below measures the selected one.
  dc.SelectFont(*form.Font(), true);
  dc.SetTextColor(active ? clWhite : kInactiveCaptionText);
  // The text stops at bar.Right - 20 and the button starts at bar.Right - 18, so a long caption
  // gets its ellipsis before the button.
  TRect text(bar.Left + 4, bar.Top + (bar.Height() - dc.TextHeight()) / 2,
             bar.Right - 4 - kCloseButtonWidth, bar.Bottom);
  dc.PushClip(bar);
  DrawText(&dc, form.Caption().c_str(), -1, &text, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  dc.Pop();
  PaintCloseButton(dc, bar);
}

}  // namespace paint
