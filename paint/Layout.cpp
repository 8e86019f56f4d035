/*
 * Works out where frames, images, boxes and tree rows go from the controls' properties alone,
 * drawing nothing. FrameLayout splits a form into frame, caption and client area, and OriginIn
 * adds that client origin for each form it passes on its way up the parents. TreeLayout needs the
 * text height from its caller, measured in the tree's font, and its rows point at the tree's own
 * nodes, so a layout is good only while the tree stays unchanged.
 */
#include "paint/Layout.h"

#include <algorithm>

#include "vcl/ImageList.h"

namespace paint {

TFrameLayout FrameLayout(const TCustomForm& form) {
  TFrameLayout layout;
  // The bottom frame is taken to be as thick as a side, and the height left over is caption. A
  // form of 408 by 327 with a client area of 400 by 300 has frame 4 and caption 19; the bar runs
  // from 4 to 22 and the client area starts at (4, 23).
  layout.frame = std::max(0, (form.Width() - form.ClientWidth()) / 2);
  layout.caption = std::max(0, form.Height() - form.ClientHeight() - 2 * layout.frame);
  // The bar leaves the caption's last pixel row to the form's face, as a line under it.
  layout.captionBar = TRect(layout.frame, layout.frame, form.Width() - layout.frame,
                            layout.frame + std::max(0, layout.caption - 1));
  layout.clientOrigin = TPoint{layout.frame, layout.frame + layout.caption};
  return layout;
}

TPoint OriginIn(const TControl& control, const TControl& top) {
  TPoint origin;
  // The position of top itself is not added, but its client origin is when it is a form. If top is
  // not among the parents, the walk ends at the control that has none.
  for (const TControl* c = &control; c != &top && c->Parent(); c = c->Parent()) {
    origin.X += c->Left();
    origin.Y += c->Top();
    if (auto* form = dynamic_cast<const TCustomForm*>(c->Parent())) {
      const TPoint client = FrameLayout(*form).clientOrigin;
      origin.X += client.X;
      origin.Y += client.Y;
    }
  }
  return origin;
}

TPoint ButtonImageOrigin(const TSpeedButton& button) {
  const int pressed = button.Down() ? 1 : 0;
  return TPoint{(button.Width() - TImageListImage::Size) / 2 + pressed,
                (button.Height() - TImageListImage::Size) / 2 + pressed};
}

TRect CheckBoxBox(const TCheckBox& box) {
  const int top = (box.Height() - kCheckBoxSize) / 2;
  return TRect(0, top, kCheckBoxSize, top + kCheckBoxSize);
}

TTreeLayout TreeLayout(const TCustomTreeView& tree, int lineHeight) {
  TTreeLayout layout;
  layout.rowHeight = std::max(16, lineHeight + 4);
  // The max calls keep a tree smaller than its borders from giving a rectangle with negative size.
  layout.client = TRect(kTreeBorder, kTreeBorder, std::max(kTreeBorder, tree.Width() - kTreeBorder),
                        std::max(kTreeBorder, tree.Height() - kTreeBorder));
  std::vector<const TTreeNode*> visible;
  int selected = -1;
  for (const TTreeNode* node = tree.Items()->GetFirstNode(); node; node = node->GetNext()) {
    if (!node->IsVisible()) continue;
    // An index among visible nodes, not all nodes. It stays -1 with no selection or a hidden one,
    // and the tree then shows from its first row.
    if (node == tree.Selected()) selected = static_cast<int>(visible.size());
    visible.push_back(node);
  }
  layout.shownNodes = static_cast<int>(visible.size());
  const int height = layout.client.Height();
  layout.scrollBar = layout.shownNodes * layout.rowHeight > height;
  if (layout.scrollBar)
    layout.client.Right = std::max(layout.client.Left, layout.client.Right - kScrollBarWidth);
  // The tree scrolls the selected node into view: to the last whole row when it lies below.
  const int wholeRows = std::max(1, height / layout.rowHeight);
  // With a height of 100 and rows of 16, six rows fit whole; selecting index 9 gives firstRow 4.
  // Row 10 is still listed below, cut off at the bottom.
  if (selected >= wholeRows) layout.firstRow = selected - wholeRows + 1;
  const int indent = std::max(0, tree.Indent());
  for (int i = layout.firstRow; i < layout.shownNodes; ++i) {
    const int top = layout.client.Top + (i - layout.firstRow) * layout.rowHeight;
    if (top >= layout.client.Bottom) break;
    TTreeRow row;
    row.node = visible[static_cast<std::size_t>(i)];
    row.rect = TRect(layout.client.Left, top, layout.client.Right, top + layout.rowHeight);
    const int column = layout.client.Left + row.node->Level() * indent;
    if (row.node->HasChildren()) {
      const int left = column + (indent - kExpandMarkSize) / 2;
      const int markTop = top + (layout.rowHeight - kExpandMarkSize) / 2;
      row.mark = TRect(left, markTop, left + kExpandMarkSize, markTop + kExpandMarkSize);
    }
    // With indent 19, a level 1 node has its column at 21, its mark from 26 to 35 and its text
    // from 40. Deep levels stop at the right edge, leaving the text empty.
    row.text = TRect(std::min(column + indent, layout.client.Right), top, layout.client.Right,
                     top + layout.rowHeight);
    layout.rows.push_back(row);
  }
  return layout;
}

}  // namespace paint
