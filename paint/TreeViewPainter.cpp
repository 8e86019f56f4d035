// A tree view: its border, its rows with their expand marks and the selection, and a
// scroll bar when the rows do not all fit.
#include <algorithm>

#include "paint/Layout.h"
#include "paint/Painters.h"

namespace paint {

namespace {

// In a 9 pixel mark the strokes run from offset 2 to 6, ends included, crossing at 4; the vertical
// one turns the minus into a plus.
void PaintExpandMark(TCairoDeviceContext& dc, const TRect& mark, bool expanded) {
  dc.FillRect(mark, clWindow);
  dc.Edge(mark, clGray, clGray);
  const int middleX = mark.Left + mark.Width() / 2;
  const int middleY = mark.Top + mark.Height() / 2;
  dc.HorizontalLine(mark.Left + 2, mark.Right - 3, middleY, clWindowText);
  if (!expanded) dc.VerticalLine(middleX, mark.Top + 2, mark.Bottom - 3, clWindowText);
}

void PaintRowText(TCanvas& canvas, const TTreeNode& node, TRect& rect) {
  DrawText(canvas.GetHandle(), node.Text().c_str(), -1, &rect, DT_SINGLELINE);
}

void PaintArrow(TCairoDeviceContext& dc, const TRect& button, bool up) {
  dc.FillRect(button, clBtnFace);
  RaisedEdge(dc, button);
  const int middle = button.Left + button.Width() / 2;
  // The base and tip lie 2 pixels either side of the middle, so both arrows are 4 high and
  // centred.
  const int base = button.Top + button.Height() / 2 + (up ? 2 : -2);
  const int tip = base + (up ? -4 : 4);
  dc.FillPolygon({{middle - 4, base}, {middle + 4, base}, {middle, tip}}, clBtnText);
}

void PaintScrollBar(TCairoDeviceContext& dc, const TTreeLayout& layout) {
  // The bar starts at the client's right edge because TreeLayout has already taken its width off
  // the client.
  const TRect bar(layout.client.Right, layout.client.Top, layout.client.Right + kScrollBarWidth,
                  layout.client.Bottom);
  dc.FillRect(bar, kPressedFace);
  // On a short bar each arrow shrinks to half the height, so the two never overlap.
  const int arrow = std::min(kScrollBarWidth, bar.Height() / 2);
  PaintArrow(dc, TRect(bar.Left, bar.Top, bar.Right, bar.Top + arrow), true);
  PaintArrow(dc, TRect(bar.Left, bar.Bottom - arrow, bar.Right, bar.Bottom), false);
  // The thumb: as long, and as far down, as the rows shown are among all rows.
  const int track = bar.Height() - 2 * arrow;
  const int rowsFit = std::max(1, layout.client.Height() / layout.rowHeight);
  if (track < 8 || layout.shownNodes == 0) return;
  // For a height of 100, rows of 16, 20 nodes and firstRow 4, the track is 68 and six rows fit:
  // the thumb is 20 long and starts 13 down the track. At the largest firstRow, 14, it touches the
  // lower arrow.
  const int length = std::max(8, track * rowsFit / layout.shownNodes);
  const int top = bar.Top + arrow +
                  (track - length) * layout.firstRow / std::max(1, layout.shownNodes - rowsFit);
  const TRect thumb(bar.Left, top, bar.Right, std::min(top + length, bar.Bottom - arrow));
  dc.FillRect(thumb, clBtnFace);
  RaisedEdge(dc, thumb);
}

}  // namespace

void PaintTreeView(TCairoDeviceContext& dc, const TCustomTreeView& tree, const TPaintHooks& hooks) {
  const TRect bounds(0, 0, tree.Width(), tree.Height());
  dc.FillRect(bounds, tree.Color());
  SunkenEdge(dc, bounds);
  // Must precede TreeLayout, whose row height comes from this font's TextHeight.
  dc.SelectFont(*tree.Font());
  const TTreeLayout layout = TreeLayout(tree, dc.TextHeight());
  TCanvas canvas;
  canvas.SetHandle(&dc);
  // Cuts the partly shown last row at the border. It is popped before the scroll bar is drawn,
  // since the bar lies outside this clip.
  dc.PushClip(layout.client);
  for (const TTreeRow& row : layout.rows) {
    if (!row.mark.IsEmpty()) PaintExpandMark(dc, row.mark, row.node->Expanded());
    const bool selected = row.node == tree.Selected();
    // Both colours are set afresh for each row, so a change the hook makes to them does not reach
    // the next one.
    canvas.Font()->SetColor(selected ? clHighlightText : tree.Font()->Color());
    canvas.Brush()->SetColor(selected ? clHighlight : tree.Color());
    // Only the text part takes the highlight; the indent and the mark keep the tree's colour.
    canvas.FillRect(row.text);
    // Rows are at least 4 pixels taller than the text, which leaves 2 or more above it.
    const int top = row.text.Top + (layout.rowHeight - dc.TextHeight()) / 2;
    TRect text(row.text.Left + 2, top, row.text.Right, top + dc.TextHeight());
    if (hooks.drawRow)
      hooks.drawRow(canvas, *row.node, text);
    else
      PaintRowText(canvas, *row.node, text);
  }
  dc.Pop();
  if (layout.scrollBar) PaintScrollBar(dc, layout);
}

}  // namespace paint
