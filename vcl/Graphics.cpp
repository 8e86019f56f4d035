/*
 * Names colours, maps system colours to plain ones, and prints rectangles and points. One table
 * serves both directions: ColorToString searches it by value and the colour property conversion
 * searches it by name, so a colour missing from it prints as a number and cannot be named in a
 * resource.
 */
#include "vcl/Graphics.h"

#include <cstdio>

template <>
const std::vector<std::pair<const char*, TColor>>& EnumNames<TColor>() {
  static const std::vector<std::pair<const char*, TColor>> names = {
      {"clBlack", clBlack},
      {"clMaroon", clMaroon},
      {"clGreen", clGreen},
      {"clOlive", clOlive},
      {"clNavy", clNavy},
      {"clPurple", clPurple},
      {"clTeal", clTeal},
      {"clGray", clGray},
      {"clSilver", clSilver},
      {"clRed", clRed},
      {"clLime", clLime},
      {"clYellow", clYellow},
      {"clBlue", clBlue},
      {"clFuchsia", clFuchsia},
      {"clAqua", clAqua},
      {"clWhite", clWhite},
      {"clWindow", clWindow},
      {"clWindowText", clWindowText},
      {"clBtnFace", clBtnFace},
      {"clHighlight", clHighlight},
      {"clHighlightText", clHighlightText},
      {"clGrayText", clGrayText},
      {"clBtnText", clBtnText},
      {"clNone", clNone},
      {"clDefault", clDefault},
  };
  return names;
}

std::string ColorToString(TColor color) {
  for (const auto& [name, value] : EnumNames<TColor>())
    if (value == color) return name;
  char text[16];
  // The digits run blue, green, red: red 255 with green 128 gives 0x0080FF. Values with the high
  // bit set take eight digits, which still fit the buffer.
  std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(color));
  return text;
}

TColor ColorToRGB(TColor color) {
  switch (color) {
    case clWindow:
      return clWhite;
    case clWindowText:
      return clBlack;
    case clBtnFace:
      return clSilver;
    case clHighlight:
      return clNavy;
    case clHighlightText:
      return clWhite;
    case clGrayText:
      return clGray;
    case clBtnText:
      return clBlack;
    // clNone and clDefault also pass through unchanged, so callers that draw must handle them
    // themselves.
    default:
      return color;
  }
}

std::ostream& operator<<(std::ostream& out, const TRect& r) {
  return out << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}

std::ostream& operator<<(std::ostream& out, const TPoint& p) {
  return out << "(" << p.X << ", " << p.Y << ")";
}
