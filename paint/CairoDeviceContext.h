// A device context that draws pixels: an image drawn with cairo, its text in a real
// font that fontconfig finds.  DrawText and the canvas lay text out by this font's
// measure, so a line that is too wide for its rectangle is cut where it is seen to be
// too wide.  What is drawn is also recorded, as the plain context records it, with
// rectangles in image coordinates.
//
// Painters draw each control in its own coordinates: PushViewport moves the origin to a
// rectangle's top-left corner and clips to it, PushClip only clips, and Pop undoes the
// last of them.  Pixel and WritePng see the whole image.
//
// Text is the component library's: one byte a character, in the Western code page,
// which is drawn as Latin-1.  The desktop's form font, "MS Sans Serif", is drawn in
// DejaVu Sans at nine tenths of its size, which takes about the room the narrower face
// took; other faces are asked of fontconfig by their names, and a face it does not have
// is drawn in the face it offers instead (MatchedFamily says which).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vcl/Canvas.h"
#include "vcl/Graphics.h"
#include "vcl/ImageList.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

class TCairoDeviceContext : public TDeviceContext {
 public:
  // The largest picture, each way: a form beyond it is a mistake, not a window.
  static constexpr int MaxSize = 16384;
  // The face the desktop's form font is drawn in.
  static constexpr const char* DesktopFamily = "DejaVu Sans";

  // An image of width by height pixels filled with background.  Raises
  // std::invalid_argument for a size outside 1 to MaxSize, and std::runtime_error when
  // cairo cannot make the image.
  TCairoDeviceContext(int width, int height, TColor background = clBtnFace);
  ~TCairoDeviceContext() override;

  int Width() const { return width_; }
  int Height() const { return height_; }

  // Text drawn and measured from now on: the font's face and size (points at 96 pixels
  // an inch), bold when asked.
  void SelectFont(const TFont& font, bool bold = false);
  // The family asked for, and the one fontconfig draws it with.
  const std::string& RequestedFamily() const { return requestedFamily_; }
  std::string MatchedFamily() const;

  int TextWidth(std::string_view text) const override;
  int TextHeight() const override;
  // From a line's top to its baseline.
  int TextAscent() const;
  void DrawTextLine(TDrawnText text) override;
  void FillRect(const TRect& rect, TColor color) override;

  // Lines one pixel wide, ends included.
  void HorizontalLine(int left, int right, int y, TColor color);
  void VerticalLine(int x, int top, int bottom, TColor color);
  // The one-pixel outline of rect: its top and left edges in one colour, its bottom and
  // right edges in another, as raised and sunken edges are drawn.
  void Edge(const TRect& rect, TColor topLeft, TColor bottomRight);
  // A smooth line through the points' pixels, `width` pixels thick.
  void Polyline(const std::vector<TPoint>& points, double width, TColor color);
  // The polygon through the points (corners of pixels), filled.
  void FillPolygon(const std::vector<TPoint>& points, TColor color);
  // A 16 by 16 image with its top-left corner at (x, y); its transparent pixels leave
  // what lies under them.  Greyed, each pixel turns the grey of its brightness, lifted
  // towards white, as a disabled control's image shows.
  void DrawImage(const TImageListImage& image, int x, int y, bool greyed);

  void PushViewport(const TRect& rect);
  void PushClip(const TRect& rect);
  void Pop();

  // The pixel at (x, y) of the image, whatever the viewport; clNone outside it.
  TColor Pixel(int x, int y) const;
  // Writes the image as a PNG file.  Raises std::runtime_error naming the file and the
  // cause; no partial file is left behind.
  void WritePng(const std::string& path) const;

 private:
  void SetSourceColor(TColor color);
  void ApplyFont();
  TRect ToImage(const TRect& rect) const;

  int width_;
  int height_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::string requestedFamily_;
  double fontPixels_ = 0;
  bool bold_ = false;
  int ascent_ = 0;
  int lineHeight_ = 0;
  TPoint origin_;               // of the present viewport, in image coordinates
  std::vector<TPoint> pushed_;  // the origins before each push
};
