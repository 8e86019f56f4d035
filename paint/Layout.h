// Where the painters put things: the stand-in desktop's sizes and colours, and the
// places of a control's parts that a person looks at (a button's image, a check box's
// box, a tree's rows), so that the painters and whoever reads a picture back agree.
#pragma once

#include <vector>

#include "vcl/Buttons.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"
#include "vcl/StdCtrls.h"
#include "vcl/TreeView.h"

namespace paint {

// Colours the component library has no names for.
inline constexpr TColor kActiveCaption = clNavy;
inline constexpr TColor kInactiveCaption = clGray;
inline constexpr TColor kInactiveCaptionText = clSilver;
inline constexpr TColor kHighlightEdge = clWhite;               // the lit side of a raised edge
inline constexpr TColor kShadowEdge = clGray;                   // the shaded side
inline constexpr TColor kDarkShadowEdge = clBlack;              // the outer shaded side of a frame
inline const TColor kPressedFace = RGBColor(0xE8, 0xE8, 0xE8);  // a button held down

inline constexpr int kCheckBoxSize = 13;  // the box, its edges included
inline constexpr int kCheckBoxGap = 4;    // between the box and the caption
inline constexpr int kExpandMarkSize = 9;
inline constexpr int kTreeBorder = 2;  // the tree's sunken edge
inline constexpr int kScrollBarWidth = 16;
inline constexpr int kGroupCaptionIndent = 8;

// A form's frame and caption bar, from what its client area leaves of its bounds.
struct TFrameLayout {
  int frame = 0;     // each side
  int caption = 0;   // the caption bar's height, under the top frame
  TRect captionBar;  // in the form's coordinates
  TPoint clientOrigin;
};
TFrameLayout FrameLayout(const TCustomForm& form);

// Where the control's top-left corner lies in a picture of top, one of its parents (or
// the control itself): a form is drawn with its frame, its children in its client area.
TPoint OriginIn(const TControl& control, const TControl& top);

// A speed button's image, in the button's coordinates: centred, one pixel right and
// down while the button is down.
TPoint ButtonImageOrigin(const TSpeedButton& button);

// A check box's box, in the check box's coordinates: at its left, centred up and down.
TRect CheckBoxBox(const TCheckBox& box);

// The rows a tree view shows, top to bottom, in the tree's coordinates: the visible
// nodes in pre-order from the first row scrolled to (so that the selected node shows),
// as many as fit.  lineHeight is the height of a line of the tree's text.
struct TTreeRow {
  const TTreeNode* node = nullptr;
  TRect rect;  // the whole row, between the borders (and the scroll bar)
  TRect mark;  // the expand mark's box; empty for a node without children
  TRect text;  // from the text's left edge to the row's right edge
};
struct TTreeLayout {
  int rowHeight = 0;
  int shownNodes = 0;  // visible nodes, shown or scrolled past
  int firstRow = 0;    // the index among them of the first row shown
  bool scrollBar = false;
  TRect client;  // inside the borders
  std::vector<TTreeRow> rows;
};
TTreeLayout TreeLayout(const TCustomTreeView& tree, int lineHeight);

}  // namespace paint
