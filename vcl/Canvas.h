// The stand-in's device context, DrawText and the canvas.
//
// There is no screen: a device context records what is drawn on it, so that tests and
// the IDE program can read it back.  The plain context measures text with a fixed-pitch
// metric: every character cell is 8 pixels wide and every line 16 pixels high.  A
// context that draws pixels (the IDE program's pictures draw on one backed by a 2-D
// graphics library) derives from it, measures with its real font, and records too.
//
// DrawText(dc, text, count, rect, format) lays text out in rect, top-left aligned, by
// the context's measure (TextWidth, TextHeight); below, "fits" means a line's width is
// at most the rectangle's:
//   count            characters of text; a negative count means up to the NUL.
//   DT_SINGLELINE    one line; CR and LF do not break it (each takes a cell).
//                    Otherwise CR LF, LF and CR each end a line.
//   DT_WORDBREAK     (not single line) lines are broken at blanks so that each fits;
//                    the blanks at a break are dropped; a word wider than the rectangle
//                    stands alone on its line, uncut.
//   DT_EXPANDTABS    a tab advances to the next multiple of 8 cells; without it a tab
//                    takes one cell.
//   DT_NOPREFIX      '&' is an ordinary character.  Without it, '&' marks the next
//                    character (the record keeps the marked cell) and "&&" is one '&';
//                    a trailing lone '&' is dropped.
//   DT_END_ELLIPSIS  a line that does not fit keeps as many characters as fit with
//                    "..." after them (at least none) and ends with "...".
//   DT_CALCRECT      nothing is drawn: rect's Right becomes Left plus the widest line's
//                    width and its Bottom becomes Top plus the height of all lines.
// The result is the height of the text drawn or measured: TextHeight per line (16 on
// the plain context), an empty text counting as one line.  Drawing hands the context
// one TDrawnText per line whose top lies above the rectangle's bottom (DrawTextLine).
// A null device context or rectangle gives 0 and does nothing.  Other format bits are
// accepted and ignored.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vcl/Graphics.h"

inline constexpr unsigned DT_WORDBREAK = 0x0010;
inline constexpr unsigned DT_SINGLELINE = 0x0020;
inline constexpr unsigned DT_EXPANDTABS = 0x0040;
inline constexpr unsigned DT_CALCRECT = 0x0400;
inline constexpr unsigned DT_NOPREFIX = 0x0800;
inline constexpr unsigned DT_END_ELLIPSIS = 0x8000;

struct TDrawnText {
  std::string text;     // the line as it appears: tabs expanded, prefixes resolved
  TRect rect;           // Left, the line's top, Left + its TextWidth, top + TextHeight
  unsigned format = 0;  // the DrawText format it was drawn with
  TColor color = clBlack;
  int prefixCell = -1;  // the cell marked by '&', -1 for none
};

struct TFilledRect {
  TRect rect;
  TColor color = clWhite;
};

class TDeviceContext {
 public:
  static constexpr int CharWidth = 8;
  static constexpr int LineHeight = 16;

  TDeviceContext() = default;
  virtual ~TDeviceContext() = default;
  TDeviceContext(const TDeviceContext&) = delete;
  TDeviceContext& operator=(const TDeviceContext&) = delete;

  // The measure DrawText lays text out by: a line's width in pixels, a line's height.
  virtual int TextWidth(std::string_view text) const {
    return CharWidth * static_cast<int>(text.size());
  }
  virtual int TextHeight() const { return LineHeight; }
  // What DrawText and the canvas put on the context; these record it.
  virtual void DrawTextLine(TDrawnText text) { RecordText(std::move(text)); }
  virtual void FillRect(const TRect& rect, TColor color) { RecordFill(rect, color); }

  TColor TextColor() const { return textColor_; }
  void SetTextColor(TColor color) { textColor_ = color; }

  const std::vector<TDrawnText>& Texts() const { return texts_; }
  const std::vector<TFilledRect>& Fills() const { return fills_; }
  void ClearRecords();

  void RecordText(TDrawnText text) { texts_.push_back(std::move(text)); }
  void RecordFill(const TRect& rect, TColor color) { fills_.push_back({rect, color}); }

 private:
  TColor textColor_ = clWindowText;
  std::vector<TDrawnText> texts_;
  std::vector<TFilledRect> fills_;
};

using HDC = TDeviceContext*;

int DrawText(HDC dc, const char* text, int count, TRect* rect, unsigned format);

class TCanvas : public TObject {
 public:
  TCanvas() = default;

  TFont* Font() { return &font_; }
  TBrush* Brush() { return &brush_; }
  // The device context, with the font's colour as its text colour.
  HDC GetHandle();
  HDC Handle() { return GetHandle(); }
  // Draws on dc from now on (not owned); null goes back to the canvas's own recording
  // context.
  void SetHandle(HDC dc) { bound_ = dc; }
  // Fills rect in the brush's colour.
  void FillRect(const TRect& rect);
  // Draws one line of text with its top-left corner at (x, y).
  void TextOut(int x, int y, const AnsiString& text);

 private:
  HDC Current() { return bound_ ? bound_ : &dc_; }
  TFont font_;
  TBrush brush_;
  TDeviceContext dc_;
  HDC bound_ = nullptr;
};
