// The painter of each kind of control, for PaintControl.  Each draws its control in the
// control's own coordinates, in a viewport clipped to its bounds, and leaves its
// children to PaintControl.
#pragma once

#include "paint/CairoDeviceContext.h"
#include "paint/Paint.h"
#include "vcl/Buttons.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/TreeView.h"

namespace paint {

void PaintFormFrame(TCairoDeviceContext& dc, const TCustomForm& form);
void PaintSpeedButton(TCairoDeviceContext& dc, const TSpeedButton& button,
                      const TPaintHooks& hooks);
void PaintTreeView(TCairoDeviceContext& dc, const TCustomTreeView& tree, const TPaintHooks& hooks);
void PaintGroupBox(TCairoDeviceContext& dc, const TGroupBox& box);
void PaintCheckBox(TCairoDeviceContext& dc, const TCheckBox& box);
// A control of no kind above: its face in its Color.
void PaintFace(TCairoDeviceContext& dc, const TControl& control);

// A raised edge two pixels wide inside rect, as buttons and frames have.
void RaisedEdge(TCairoDeviceContext& dc, const TRect& rect);
// A sunken one, as boxes and trees have.
void SunkenEdge(TCairoDeviceContext& dc, const TRect& rect);

}  // namespace paint
