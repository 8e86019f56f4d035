// A toolbar's speed button: its face in the up or down state, and its image.
#include "paint/Layout.h"
#include "paint/Painters.h"
#include "vcl/ToolBar.h"

namespace paint {

namespace {

// The hook's list wins over the toolbar's, and a hook that returns null falls back to it. The
// result is null when the button's parent is not a toolbar and no hook supplies a list.
const TCustomImageList* ImagesOf(const TSpeedButton& button, const TPaintHooks& hooks) {
  if (hooks.buttonImages)
    if (const TCustomImageList* images = hooks.buttonImages(button)) return images;
  auto* toolBar = dynamic_cast<const TToolBar*>(button.Parent());
  return toolBar ? toolBar->Images() : nullptr;
}

bool LooksFlat(const TSpeedButton& button) {
  auto* toolBar = dynamic_cast<const TToolBar*>(button.Parent());
  return button.Flat() || (toolBar && toolBar->Flat());
}

// Measures the caption first, then centres it, one pixel further right and down while the button
// is pressed. A caption 10 wide on a button 23 wide starts at 6, or at 7 when pressed; one wider
// than the button starts left of it.
void PaintCaption(TCairoDeviceContext& dc, const TSpeedButton& button) {
  dc.SelectFont(*button.Font());
  dc.SetTextColor(button.Enabled() ? button.Font()->Color() : clGrayText);
  TRect measure(0, 0, button.Width(), button.Height());
  DrawText(&dc, button.Caption().c_str(), -1, &measure, DT_SINGLELINE | DT_CALCRECT);
  const int pressed = button.Down() ? 1 : 0;
  const int left = (button.Width() - measure.Width()) / 2 + pressed;
  const int top = (button.Height() - measure.Height()) / 2 + pressed;
  TRect text(left, top, left + measure.Width(), top + measure.Height());
  DrawText(&dc, button.Caption().c_str(), -1, &text, DT_SINGLELINE);
}

}  // namespace

void PaintSpeedButton(TCairoDeviceContext& dc, const TSpeedButton& button,
                      const TPaintHooks& hooks) {
  const TRect face(0, 0, button.Width(), button.Height());
  if (button.Down()) {
    dc.FillRect(face, kPressedFace);
    // Dark above and light below makes the face look sunken; a flat button gets this edge too.
    dc.Edge(face, kShadowEdge, kHighlightEdge);
  } else {
    dc.FillRect(face, button.Color());
    if (!LooksFlat(button)) RaisedEdge(dc, face);
  }
  const TCustomImageList* images = ImagesOf(button, hooks);
  const int index = button.ImageIndex();
  // An index outside the list, such as -1, is no error: the caption is drawn instead.
  if (images && index >= 0 && index < images->Count()) {
    const TPoint at = ButtonImageOrigin(button);
    dc.DrawImage(images->Image(index), at.X, at.Y, !button.Enabled());
    return;
  }
  PaintCaption(dc, button);
}

}  // namespace paint
