// Drawing the component library's controls as a person would see them on the stand-in's
// desktop, from their properties, on a device context that draws pixels.
//
//   TCairoDeviceContext dc(form.Width(), form.Height());
//   paint::PaintControl(dc, form, {});
//   dc.WritePng("form.png");
//
// The control given is drawn at (0, 0); every visible child in its bounds, clipped to
// them, in its parent's order, so that a later child lies over an earlier one.  Each
// control's text is in its Font (face, size, Color).  What each kind draws from (the
// places are in Layout.h):
//   form          a raised frame; the caption bar with Caption, dark blue when the form
//                 is the active one, grey otherwise; the client area in Color
//   toolbar       its face in Color; its buttons are its children
//   speed button  image ImageIndex of its image list (the hooks' choice, else its
//                 toolbar's Images), greyed when disabled, else Caption; Down: sunken,
//                 on a lighter face, the image one pixel right and down; up: flat on a
//                 flat toolbar or a flat button, raised otherwise
//   tree view     a sunken border and Color; a row per node shown (Layout.h's
//                 TreeLayout), indented Indent pixels a level, an expand mark ("+"
//                 collapsed, "-" expanded) before a node with children; the selected
//                 row in clHighlight with clHighlightText; each row's text drawn by the
//                 hooks' drawRow; a scroll bar when the rows do not all fit
//   group box     an etched frame down from the middle of its caption's line, Caption on
//                 the frame's top edge
//   check box     the box, white with a tick when Checked; Caption after it, with its
//                 '&' letter underlined; disabled: the box grey, tick and Caption in
//                 clGrayText whatever Font.Color
//   other         their Color (a splitter, a page)
#pragma once

#include <functional>

#include "paint/CairoDeviceContext.h"
#include "vcl/Buttons.h"
#include "vcl/Canvas.h"
#include "vcl/Controls.h"
#include "vcl/ImageList.h"
#include "vcl/TreeView.h"

namespace paint {

// What the component library leaves to the program that owns the controls.
struct TPaintHooks {
  // The image list a speed button draws from; null (or no hook): its toolbar's Images.
  std::function<const TCustomImageList*(const TSpeedButton& button)> buttonImages;
  // Draws a row's text within rect on canvas, which draws on the picture with the
  // row's text colour and background brush set.  No hook: the node's text on one line,
  // '&' as written.
  std::function<void(TCanvas& canvas, const TTreeNode& node, TRect& rect)> drawRow;
};

void PaintControl(TCairoDeviceContext& dc, TControl& control, const TPaintHooks& hooks);

}  // namespace paint
