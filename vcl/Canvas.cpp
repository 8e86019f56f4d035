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
  int Width() const { return static_cast<int>(text.size()) * TDeviceContext::CharWidth; }
};

// Splits into source lines, resolves prefixes and expands tabs, per line.
std::vector<Line> Lay(std::string_view text, unsigned format) {
  std::vector<Line> lines(1);
  bool singleLine = format & DT_SINGLELINE;
  bool prefix = !(format & DT_NOPREFIX);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    Line& line = lines.back();
    if (!singleLine && (c == '\r' || c == '\n')) {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
      continue;
    }
    if (prefix && c == '&') {
      if (i + 1 >= text.size()) break;  // a trailing '&' marks nothing
      c = text[++i];
      if (c != '&' && line.prefixCell < 0) line.prefixCell = static_cast<int>(line.text.size());
      if (c == '\t' || (!singleLine && (c == '\r' || c == '\n'))) {
        --i;  // the marked character is a control character: let it be handled as such
        continue;
      }
    }
    if (c == '\t' && (format & DT_EXPANDTABS)) {
      line.text.append(8 - line.text.size() % 8, ' ');
      continue;
    }
    line.text += c;
  }
  return lines;
}

// Breaks each line at blanks so that it fits `cells` characters.  Leading blanks of a
// source line stay with its first word.
std::vector<Line> WordBreak(std::vector<Line> source, int cells) {
  std::vector<Line> out;
  for (Line& line : source) {
    const std::string& t = line.text;
    if (static_cast<int>(t.size()) <= cells) {
      out.push_back(std::move(line));
      continue;
    }
    auto emit = [&](std::size_t from, std::size_t to) {
      Line piece;
      piece.text = t.substr(from, to - from);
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
      if (!open) {
        lineStart = 0;
        lineEnd = wordEnd;
        open = true;
      } else if (static_cast<int>(wordEnd - lineStart) <= cells) {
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

void Ellipsis(Line& line, int cells) {
  if (static_cast<int>(line.text.size()) <= cells) return;
  std::size_t keep = static_cast<std::size_t>(std::max(0, cells - 3));
  line.text = line.text.substr(0, keep) + "...";
  if (line.prefixCell >= static_cast<int>(keep)) line.prefixCell = -1;
}

}  // namespace

int DrawText(HDC dc, const char* text, int count, TRect* rect, unsigned format) {
  if (!dc || !rect) return 0;
  std::string_view source;
  if (text)
    source = count < 0 ? std::string_view(text)
                       : std::string_view(text, static_cast<std::size_t>(count));
  int cells = std::max(0, rect->Width()) / TDeviceContext::CharWidth;
  std::vector<Line> lines = Lay(source, format);
  if (!(format & DT_SINGLELINE) && (format & DT_WORDBREAK))
    lines = WordBreak(std::move(lines), cells);
  if (format & DT_END_ELLIPSIS)
    for (Line& line : lines)
      Ellipsis(line, cells);
  int height = static_cast<int>(lines.size()) * TDeviceContext::LineHeight;
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const Line& line : lines)
      widest = std::max(widest, line.Width());
    rect->Right = rect->Left + widest;
    rect->Bottom = rect->Top + height;
    return height;
  }
  int top = rect->Top;
  for (Line& line : lines) {
    if (top >= rect->Bottom) break;
    TDrawnText drawn;
    drawn.rect =
        TRect(rect->Left, top, rect->Left + line.Width(), top + TDeviceContext::LineHeight);
    drawn.text = std::move(line.text);
    drawn.format = format;
    drawn.color = dc->TextColor();
    drawn.prefixCell = line.prefixCell;
    dc->RecordText(std::move(drawn));
    top += TDeviceContext::LineHeight;
  }
  return height;
}

HDC TCanvas::GetHandle() {
  dc_.SetTextColor(font_.Color());
  return &dc_;
}

void TCanvas::FillRect(const TRect& rect) {
  dc_.RecordFill(rect, brush_.Color());
}

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
  TRect r(x, y, x + text.Length() * TDeviceContext::CharWidth, y + TDeviceContext::LineHeight);
  DrawText(GetHandle(), text.c_str(), text.Length(), &r, DT_SINGLELINE | DT_NOPREFIX);
}
