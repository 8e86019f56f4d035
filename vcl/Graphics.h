// Colours, points, rectangles, fonts and brushes.
//
// TColor holds 0x00BBGGRR for a plain colour.  The system colours (clBtnFace,
// clWindowText, ...) are the platform's: the high bit set and the system colour's number
// below; the stand-in gives each a fixed RGB value (ColorToRGB).  clNone means "no
// colour" (transparent image pixels).  Form resources name colours (Color = clRed) or
// give any 0xBBGGRR number.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "vcl/ClassInfo.h"
#include "vcl/System.h"

enum TColor : std::int32_t {
  clBlack = 0x000000,
  clMaroon = 0x000080,
  clGreen = 0x008000,
  clOlive = 0x008080,
  clNavy = 0x800000,
  clPurple = 0x800080,
  clTeal = 0x808000,
  clGray = 0x808080,
  clSilver = 0xC0C0C0,
  clRed = 0x0000FF,
  clLime = 0x00FF00,
  clYellow = 0x00FFFF,
  clBlue = 0xFF0000,
  clFuchsia = 0xFF00FF,
  clAqua = 0xFFFF00,
  clWhite = 0xFFFFFF,
  clWindow = static_cast<std::int32_t>(0x80000005u),
  clWindowText = static_cast<std::int32_t>(0x80000008u),
  clBtnFace = static_cast<std::int32_t>(0x8000000Fu),
  clHighlight = static_cast<std::int32_t>(0x8000000Du),
  clHighlightText = static_cast<std::int32_t>(0x8000000Eu),
  clGrayText = static_cast<std::int32_t>(0x80000011u),
  clBtnText = static_cast<std::int32_t>(0x80000012u),
  clNone = 0x1FFFFFFF,
  clDefault = 0x20000000,
};

template <>
const std::vector<std::pair<const char*, TColor>>& EnumNames<TColor>();

// The colour's name (clRed) or, for other values, 0xBBGGRR in hexadecimal.
std::string ColorToString(TColor color);
// A system colour's RGB value as the stand-in's desktop has it; other colours as they are.
TColor ColorToRGB(TColor color);
inline TColor RGBColor(int r, int g, int b) {
  return static_cast<TColor>((r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16);
}
inline std::ostream& operator<<(std::ostream& out, TColor c) {
  return out << ColorToString(c);
}

// Colour properties take a colour name or a number from 0 to 0xFFFFFF.
template <>
struct TPropConvert<TColor> {
  static TColor From(const TPropValue& v, TPropContext& c) {
    if (v.kind == TPropValue::Integer) {
      if (v.number < 0 || v.number > 0xFFFFFF) c.Fail("a colour number is 0xBBGGRR, 0 to 0xFFFFFF");
      return static_cast<TColor>(v.number);
    }
    if (v.kind == TPropValue::Identifier)
      for (const auto& [name, value] : EnumNames<TColor>())
        if (v.text == name) return value;
    c.Fail("unknown colour '" + v.text.str() + "'");
    return clNone;
  }
};

struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  TRect() = default;
  TRect(int left, int top, int right, int bottom)
      : Left(left), Top(top), Right(right), Bottom(bottom) {}
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};
std::ostream& operator<<(std::ostream& out, const TRect& r);
std::ostream& operator<<(std::ostream& out, const TPoint& p);

class TFont : public TObject {
 public:
  TColor Color() const { return color_; }
  void SetColor(TColor color) { color_ = color; }
  const AnsiString& Name() const { return name_; }
  void SetName(const AnsiString& name) { name_ = name; }
  int Size() const { return size_; }
  void SetSize(int size) { size_ = size; }

 private:
  TColor color_ = clWindowText;
  AnsiString name_ = "MS Sans Serif";
  int size_ = 8;
};

class TBrush : public TObject {
 public:
  TColor Color() const { return color_; }
  void SetColor(TColor color) { color_ = color; }

 private:
  TColor color_ = clWhite;
};
