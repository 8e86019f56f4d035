/*
 * Lays text out and hands it line by line to a device context. DrawText runs the stages in a fixed
 * order: Lay makes the source lines, WordBreak splits those too wide, Ellipsis shortens what still
 * does not fit, and the result is either measured or drawn. Each stage keeps prefixCell in step
 * with the text it changes. TCanvas draws through the same path, on the bound context or its own.
 */
#include "vcl/Canvas.h"

#include <algorithm>
#include <cstring>
#include <string_view>

void TDeviceContext::ClearRecords() {
  texts_.clear();
  fills_.clear();
}

namespace {

struct Line {
  std::string text;
  int prefixCell = -1;
};

// Splits into source lines, resolves prefixes and expands tabs, per line.
std::vector<Line> Lay(std::string_view text, unsigned format) {
  // Starts with one line, so empty text still yields a line and a height.
  std::vector<Line> lines(1);
  bool singleLine = format & DT_SINGLELINE;
  bool prefix = !(format & DT_NOPREFIX);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    Line& line = lines.back();
    if (!singleLine && (c == '\r' || c == '\n')) {
      // Skips the LF of a CR LF pair, which would otherwise add an empty line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
      continue;
    }
    if (prefix && c == '&') {
      if (i + 1 >= text.size()) break;  // a trailing '&' marks nothing
      c = text[++i];
      // Only the first marked character of a line is recorded; the cell is its index in the
      // resolved text, so "a&bc" gives 1.
      if (c != '&' && line.prefixCell < 0) line.prefixCell = static_cast<int>(line.text.size());
      if (c == '\t' || (!singleLine && (c == '\r' || c == '\n'))) {
        // Stepping back puts i on the '&', and the loop's ++i then reaches the control character
        // as an unmarked one.
        --i;  // the marked character is a control character: let it be handled as such
        continue;
      }
    }
    if (c == '\t' && (format & DT_EXPANDTABS)) {
      // Pads to the next stop: after 3 cells it adds 5 blanks, after 8 cells a full 8.
      line.text.append(8 - line.text.size() % 8, ' ');
      continue;
    }
    line.text += c;
  }
  return lines;
}

// Breaks each line at blanks so that it fits `width` pixels of dc's measure.  Leading
// blanks of a source line stay with its first word.
std::vector<Line> WordBreak(const TDeviceContext& dc, std::vector<Line> source, int width) {
  auto fits = [&](std::string_view text) { return dc.TextWidth(text) <= width; };
  std::vector<Line> out;
  for (Line& line : source) {
    const std::string& t = line.text;
    if (fits(t)) {
      out.push_back(std::move(line));
      continue;
    }
    auto emit = [&](std::size_t from, std::size_t to) {
      Line piece;
      piece.text = t.substr(from, to - from);
      // The mark is rebased to the piece that contains it; a mark on a dropped blank is lost.
      if (line.prefixCell >= static_cast<int>(from) && line.prefixCell < static_cast<int>(to))
        piece.prefixCell = line.prefixCell - static_cast<int>(from);
      out.push_back(std::move(piece));
    };
    std::size_t lineStart = 0, lineEnd = 0;
    bool open = false;
    for (std::size_t i = 0; i < t.size();) {
      std::size_t wordStart = i;
      while (wordStart < t.size() && t[wordStart] == ' ')
        ++wordStart;
      if (wordStart == t.size()) break;
      std::size_t wordEnd = wordStart;
      while (wordEnd < t.size() && t[wordEnd] != ' ')
        ++wordEnd;
      // The first word is taken without a width test, so one that is too wide stays whole. With
      // 8-pixel cells and width 40, "ab cd ef" gives "ab cd" (5 cells), then "ef".
      if (!open) {
        lineStart = 0;
        lineEnd = wordEnd;
        open = true;
      } else if (fits(std::string_view(t).substr(lineStart, wordEnd - lineStart))) {
        lineEnd = wordEnd;
      } else {
        emit(lineStart, lineEnd);
        lineStart = wordStart;
        lineEnd = wordEnd;
      }
      i = wordEnd;
    }
    if (open)
      emit(lineStart, lineEnd);
    else
      emit(0, 0);  // only blanks
  }
  return out;
}

// Keeps the longest start of the line that fits `width` pixels with "..." after it.
void Ellipsis(const TDeviceContext& dc, Line& line, int width) {
  if (dc.TextWidth(line.text) <= width) return;
  // A longer start is never narrower, so the longest that fits is found by halving.
  std::size_t fitting = 0, tooLong = line.text.size();
  // Invariant: tooLong does not fit, and fitting does or is 0. For 10 cells of 8 pixels in width
  // 64, middle goes 5 (fits), 7, 6, leaving 5 characters and "...".
  while (tooLong - fitting > 1) {
    const std::size_t middle = fitting + (tooLong - fitting) / 2;
    if (dc.TextWidth(line.text.substr(0, middle) + "...") <= width)
      fitting = middle;
    else
      tooLong = middle;
  }
  line.text = line.text.substr(0, fitting) + "...";
  // A mark in the cut part would otherwise point into the dots.
  if (line.prefixCell >= static_cast<int>(fitting)) line.prefixCell = -1;
}

}  // namespace

int DrawText(HDC dc, const char* text, int count, TRect* rect, unsigned format) {
  if (!dc || !rect) return 0;
  std::string_view source;
  if (text)
    source = count < 0 ? std::string_view(text)
                       : std::string_view(text, static_cast<std::size_t>(count));
  const int width = std::max(0, rect->Width());
  std::vector<Line> lines = Lay(source, format);
  if (!(format & DT_SINGLELINE) && (format & DT_WORDBREAK))
    lines = WordBreak(*dc, std::move(lines), width);
  if (format & DT_END_ELLIPSIS)
    for (Line& line : lines)
      Ellipsis(*dc, line, width);
  const int lineHeight = dc->TextHeight();
  int height = static_cast<int>(lines.size()) * lineHeight;
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const Line& line : lines)
      widest = std::max(widest, dc->TextWidth(line.text));
    rect->Right = rect->Left + widest;
    rect->Bottom = rect->Top + height;
    return height;
  }
  int top = rect->Top;
  for (Line& line : lines) {
    // A line that starts inside the rectangle is drawn whole: with height 20 and 16-pixel lines,
    // tops 0 and 16 are drawn and 32 stops. The returned height still counts every line.
    if (top >= rect->Bottom) break;
    TDrawnText drawn;
    // Measured before the text is moved out of line on the next statement.
    drawn.rect = TRect(rect->Left, top, rect->Left + dc->TextWidth(line.text), top + lineHeight);
    drawn.text = std::move(line.text);
    drawn.format = format;
    drawn.color = dc->TextColor();
    drawn.prefixCell = line.prefixCell;
    dc->DrawTextLine(std::move(drawn));
    top += lineHeight;
  }
  return height;
}

HDC TCanvas::GetHandle() {
  HDC dc = Current();
  // The colour is copied at this call, so a later font change shows only after the handle is
  // fetched again.
  dc->SetTextColor(font_.Color());
  return dc;
}

void TCanvas::FillRect(const TRect& rect) {
  Current()->FillRect(rect, brush_.Color());
}

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
  HDC dc = GetHandle();
  TRect r(x, y, x + dc->TextWidth(text.view()), y + dc->TextHeight());
  // DT_NOPREFIX keeps each '&' as a plain character.
  DrawText(dc, text.c_str(), text.Length(), &r, DT_SINGLELINE | DT_NOPREFIX);
}
