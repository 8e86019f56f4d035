/*
 * Draws a control and its visible descendants by recursion. PaintControl opens a viewport for the
 * control, PaintWithChildren has PaintItself pick a painter by runtime type, and each child then
 * gets a viewport and the same treatment. Painters draw from (0, 0) and rely on that viewport for
 * their place, so every push must be matched by a Pop.
 */
#include "paint/Paint.h"

#include "paint/Layout.h"
#include "paint/Painters.h"

namespace paint {

namespace {

void PaintItself(TCairoDeviceContext& dc, TControl& control, const TPaintHooks& hooks) {
  // The first match wins, so a type derived from another one tested here must come before it.
  if (auto* form = dynamic_cast<TCustomForm*>(&control))
    PaintFormFrame(dc, *form);
  else if (auto* button = dynamic_cast<TSpeedButton*>(&control))
    PaintSpeedButton(dc, *button, hooks);
  else if (auto* tree = dynamic_cast<TCustomTreeView*>(&control))
    PaintTreeView(dc, *tree, hooks);
  else if (auto* group = dynamic_cast<TGroupBox*>(&control))
    PaintGroupBox(dc, *group);
  else if (auto* box = dynamic_cast<TCheckBox*>(&control))
    PaintCheckBox(dc, *box);
  else
    PaintFace(dc, control);
}

// The control in the present viewport, then its children within its client area.
void PaintWithChildren(TCairoDeviceContext& dc, TControl& control, const TPaintHooks& hooks) {
  PaintItself(dc, control, hooks);
  auto* parent = dynamic_cast<TWinControl*>(&control);
  if (!parent || parent->ControlCount() == 0) return;
  // Stays at the corner for anything but a form, whose children are placed inside its frame and
  // caption.
  TPoint client;
  if (auto* form = dynamic_cast<TCustomForm*>(&control)) client = FrameLayout(*form).clientOrigin;
  dc.PushViewport(TRect(client.X, client.Y, client.X + parent->ClientWidth(),
                        client.Y + parent->ClientHeight()));
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* child = parent->Controls(i);
    if (!child->Visible()) continue;
    // The child's bounds count from its parent's client area, which is the viewport pushed above.
    dc.PushViewport(child->BoundsRect());
    PaintWithChildren(dc, *child, hooks);
    dc.Pop();
  }
  dc.Pop();
}

}  // namespace

void PaintControl(TCairoDeviceContext& dc, TControl& control, const TPaintHooks& hooks) {
  dc.PushViewport(TRect(0, 0, control.Width(), control.Height()));
  PaintWithChildren(dc, control, hooks);
  dc.Pop();
}

void PaintFace(TCairoDeviceContext& dc, const TControl& control) {
  dc.FillRect(TRect(0, 0, control.Width(), control.Height()), control.Color());
}

void RaisedEdge(TCairoDeviceContext& dc, const TRect& r) {
  // On a clBtnFace face the outer top and left lines blend in, so the lit line shows one pixel
  // inside.
  dc.Edge(r, clBtnFace, kDarkShadowEdge);
  dc.Edge(TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1), kHighlightEdge, kShadowEdge);
}

void SunkenEdge(TCairoDeviceContext& dc, const TRect& r) {
  dc.Edge(r, kShadowEdge, kHighlightEdge);
  dc.Edge(TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1), kDarkShadowEdge, clBtnFace);
}

}  // namespace paint
