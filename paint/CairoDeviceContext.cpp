/*
 * Draws text, shapes and small images with cairo into a picture in memory, which can be read back
 * by pixel or saved as PNG. Callers give coordinates relative to the innermost viewport; cairo's
 * translation moves the drawing, while origin_ holds the same offset for the records of fills and
 * text, which are kept in whole-picture coordinates. Each push must be matched by a Pop, since
 * both the cairo state and origin_ are stacked. Font metrics are cached whenever the font is
 * applied, and text placement relies on them.
 */
#include "paint/CairoDeviceContext.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

// The form font of the component library is a face the stand-in's desktop does not
// have; its pictures draw it in the face the build installs.
constexpr const char* kFormFontName = "MS Sans Serif";
constexpr double kPixelsPerPoint = 96.0 / 72.0;
// DejaVu Sans runs about a tenth wider than the form font the forms were laid out in:
// drawn that much smaller, captions take the room their controls give them.
constexpr double kFormFontScale = 0.9;

struct Rgb {
  double r, g, b;
};

// A TColor keeps red in its lowest byte, so 0x0000FF gives 1, 0, 0. Each channel becomes a
// fraction from 0 to 1, as cairo wants it.
Rgb ToRgb(TColor color) {
  const auto value = static_cast<std::uint32_t>(ColorToRGB(color));
  return {(value & 0xFF) / 255.0, (value >> 8 & 0xFF) / 255.0, (value >> 16 & 0xFF) / 255.0};
}

// cairo takes UTF-8; the component library's text is one byte a character.
std::string Utf8FromLatin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Characters from 0x80 up take two bytes: the top two bits go into the first, the low six
      // into the second. 0xE9 becomes 0xC3 0xA9.
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

int Clamp255(double v) {
  return std::clamp(static_cast<int>(std::lround(v)), 0, 255);
}

std::string CairoError(cairo_status_t status) {
  return cairo_status_to_string(status);
}

// cairo and fontconfig keep the fonts they found for the life of the process; handing
// them back at its end lets a leak checker tell them from real leaks.
void ReleaseFontCachesAtExit() {
  // The static's initialiser runs once per process, so the exit handler is registered once however
  // many pictures are made. Cairo lets go of its fonts first, because they hold fontconfig objects
  // that FcFini would otherwise find still in use.
  static const bool registered = [] {
    std::atexit([] {
      cairo_debug_reset_static_data();
      FcFini();
    });
    return true;
  }();
  (void)registered;
}

}  // namespace

TCairoDeviceContext::TCairoDeviceContext(int width, int height, TColor background)
    : width_(width), height_(height) {
  ReleaseFontCachesAtExit();
  if (width < 1 || height < 1 || width > MaxSize || height > MaxSize)
    throw std::invalid_argument("a picture is 1 to " + std::to_string(MaxSize) +
                                " pixels each way, not " + std::to_string(width) + " x " +
                                std::to_string(height));
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  // Cairo reports failure through an error object rather than a null pointer, so the status is
  // what has to be tested. The reason is copied before the object is released.
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    const std::string why = CairoError(cairo_surface_status(surface_));
    cairo_surface_destroy(surface_);
    throw std::runtime_error("cannot make a picture of " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels: " + why);
  }
  cr_ = cairo_create(surface_);
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
    const std::string why = CairoError(cairo_status(cr_));
    // The destructor does not run when the constructor throws, so the context and the surface are
    // both released here.
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
    throw std::runtime_error("cannot draw on a picture: " + why);
  }
  cairo_font_options_t* options = cairo_font_options_create();
  // Grey antialiasing and whole-pixel advances: text looks the same on every screen the
  // picture is shown on, and measures in whole pixels as the layout expects.
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(cr_, options);
  cairo_font_options_destroy(options);
  FillRect(TRect(0, 0, width, height), background);
  // The background went through FillRect, which records it; clearing here leaves the records to
  // what callers draw.
  ClearRecords();
  // Gives ascent_ and lineHeight_ their first values, and comes after the font options because
  // those affect the measurements.
  SelectFont(TFont());
}

TCairoDeviceContext::~TCairoDeviceContext() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

// ---------------------------------------------------------------------------------------
// Text

void TCairoDeviceContext::SelectFont(const TFont& font, bool bold) {
  const bool formFont = font.Name() == kFormFontName;
  requestedFamily_ = formFont ? DesktopFamily : font.Name().str();
  // Sizes are in points at 96 pixels to the inch: size 8 gives 10.67 pixels, or 9.6 for the form
  // font. A size of zero or less counts as 1.
  fontPixels_ = std::max(1, font.Size()) * kPixelsPerPoint * (formFont ? kFormFontScale : 1.0);
  bold_ = bold;
  ApplyFont();
}

// Sets the face and size in cairo and caches the metrics rounded up to whole pixels. The line
// height rounds the sum, not the parts: an ascent of 8.4 and a descent of 2.3 give ascent 9 and
// line height 11.
void TCairoDeviceContext::ApplyFont() {
  cairo_select_font_face(cr_, requestedFamily_.c_str(), CAIRO_FONT_SLANT_NORMAL,
                         bold_ ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr_, fontPixels_);
  cairo_font_extents_t extents;
  cairo_font_extents(cr_, &extents);
  ascent_ = static_cast<int>(std::ceil(extents.ascent));
  lineHeight_ = std::max(1, static_cast<int>(std::ceil(extents.ascent + extents.descent)));
}

std::string TCairoDeviceContext::MatchedFamily() const {
  // The same question cairo's font selection asks fontconfig.
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(requestedFamily_.c_str()));
  // Fontconfig expects both substitutions before a match: they add the configured aliases and fill
  // in the defaults the comparison uses.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string family;
  FcChar8* name = nullptr;
  // The name points into the match, so it is copied before the match is destroyed. The result
  // stays empty when nothing matched.
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
    family = reinterpret_cast<const char*>(name);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return family;
}

int TCairoDeviceContext::TextWidth(std::string_view text) const {
  if (text.empty()) return 0;
  const std::string utf8 = Utf8FromLatin1(text);
  cairo_text_extents_t extents;
  cairo_text_extents(cr_, utf8.c_str(), &extents);
  // The advance, not the inked width, so trailing spaces count; a fraction of a pixel is rounded
  // up.
  return static_cast<int>(std::ceil(extents.x_advance));
}

int TCairoDeviceContext::TextHeight() const {
  return lineHeight_;
}

int TCairoDeviceContext::TextAscent() const {
  return ascent_;
}

// Takes the text by value because the copy is changed to picture coordinates and then moved into
// the records.
void TCairoDeviceContext::DrawTextLine(TDrawnText text) {
  const TRect rect = text.rect;
  if (!text.text.empty()) {
    SetSourceColor(text.color);
    // Cairo places text by its baseline, so the ascent is added to the rectangle's top.
    cairo_move_to(cr_, rect.Left, rect.Top + ascent_);
    cairo_show_text(cr_, Utf8FromLatin1(text.text).c_str());
  }
  // prefixCell is the index of the character to underline; a negative index or one past the end
  // draws no underline.
  if (text.prefixCell >= 0 && text.prefixCell < static_cast<int>(text.text.size())) {
    const auto cell = static_cast<std::size_t>(text.prefixCell);
    const std::string_view line(text.text);
    // The underline spans the gap between two measured widths. With 12 pixels before the character
    // and 18 including it, it covers offsets 12 to 17, leaving one clear row below the baseline.
    const int left = rect.Left + TextWidth(line.substr(0, cell));
    const int right = rect.Left + TextWidth(line.substr(0, cell + 1)) - 1;
    HorizontalLine(left, right, rect.Top + ascent_ + 1, text.color);
  }
  // Only now, since the drawing above needs the rectangle relative to the viewport. Empty text is
  // recorded as well, though nothing is drawn for it.
  text.rect = ToImage(rect);
  RecordText(std::move(text));
}

// ---------------------------------------------------------------------------------------
// Shapes and images

void TCairoDeviceContext::SetSourceColor(TColor color) {
  const Rgb c = ToRgb(color);
  cairo_set_source_rgb(cr_, c.r, c.g, c.b);
}

// The only shape that is recorded; lines, edges and polygons leave no record, and neither does an
// empty rectangle.
void TCairoDeviceContext::FillRect(const TRect& rect, TColor color) {
  if (rect.IsEmpty()) return;
  SetSourceColor(color);
  cairo_rectangle(cr_, rect.Left, rect.Top, rect.Width(), rect.Height());
  cairo_fill(cr_);
  RecordFill(ToImage(rect), color);
}

// Both ends are included: 2 to 5 paints four pixels. Filling a rectangle one pixel high covers
// whole pixels, where a stroke along a whole-number coordinate would smear over two rows.
void TCairoDeviceContext::HorizontalLine(int left, int right, int y, TColor color) {
  if (right < left) return;
  SetSourceColor(color);
  cairo_rectangle(cr_, left, y, right - left + 1, 1);
  cairo_fill(cr_);
}

void TCairoDeviceContext::VerticalLine(int x, int top, int bottom, TColor color) {
  if (bottom < top) return;
  SetSourceColor(color);
  cairo_rectangle(cr_, x, top, 1, bottom - top + 1);
  cairo_fill(cr_);
}

// Right and Bottom lie just outside the rectangle, hence the minus ones. The bottom-right colour
// is drawn last and so takes the two corners both colours share, top right and bottom left.
void TCairoDeviceContext::Edge(const TRect& r, TColor topLeft, TColor bottomRight) {
  if (r.IsEmpty()) return;
  HorizontalLine(r.Left, r.Right - 1, r.Top, topLeft);
  VerticalLine(r.Left, r.Top, r.Bottom - 1, topLeft);
  HorizontalLine(r.Left, r.Right - 1, r.Bottom - 1, bottomRight);
  VerticalLine(r.Right - 1, r.Top, r.Bottom - 1, bottomRight);
}

void TCairoDeviceContext::Polyline(const std::vector<TPoint>& points, double width, TColor color) {
  if (points.size() < 2) return;
  // Saved and restored so that the width, cap and join set here do not carry over to later
  // strokes.
  cairo_save(cr_);
  SetSourceColor(color);
  cairo_set_line_width(cr_, width);
  // Square caps reach half the width past each end, so a line one pixel thick from 2 to 5 fills
  // both end pixels completely instead of half.
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
  // Through the pixels' centres, so that a line one pixel thick covers whole pixels.
  cairo_move_to(cr_, points[0].X + 0.5, points[0].Y + 0.5);
  for (std::size_t i = 1; i < points.size(); ++i)
    cairo_line_to(cr_, points[i].X + 0.5, points[i].Y + 0.5);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

// Points are pixel corners here, not centres as in Polyline: a square from 0,0 to 4,4 fills four
// pixels each way. Fewer than three points draw nothing.
void TCairoDeviceContext::FillPolygon(const std::vector<TPoint>& points, TColor color) {
  if (points.size() < 3) return;
  SetSourceColor(color);
  cairo_move_to(cr_, points[0].X, points[0].Y);
  for (std::size_t i = 1; i < points.size(); ++i)
    cairo_line_to(cr_, points[i].X, points[i].Y);
  cairo_close_path(cr_);
  cairo_fill(cr_);
}

// Copies the image into a temporary cairo surface and paints that at x, y in the current viewport,
// leaving clNone pixels as they were.
void TCairoDeviceContext::DrawImage(const TImageListImage& image, int x, int y, bool greyed) {
  constexpr int size = TImageListImage::Size;
  cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  if (cairo_surface_status(pixels) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(pixels);
    return;  // no memory for 1 KB: the image is left out, the rest of the picture stands
  }
  cairo_surface_flush(pixels);
  unsigned char* data = cairo_image_surface_get_data(pixels);
  const int stride = cairo_image_surface_get_stride(pixels);
  for (int row = 0; row < size; ++row) {
    // Rows are found by the stride in bytes, which cairo chooses and which need not equal the
    // width times four.
    auto* line = reinterpret_cast<std::uint32_t*>(data + row * stride);
    for (int column = 0; column < size; ++column) {
      const TColor color = image.Pixel(column, row);
      if (color == clNone) {
        line[column] = 0;  // transparent, premultiplied
        continue;
      }
      Rgb c = ToRgb(color);
      if (greyed) {
        // Greying keeps the weighted brightness but squeezes it into the upper half: black becomes
        // mid grey, 128 of 255, and white stays white.
        const double brightness = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
        c.r = c.g = c.b = 0.5 + brightness / 2;
      }
      // Alpha is full, so the premultiplied channels this format requires equal the plain ones.
      line[column] = 0xFF000000u | static_cast<std::uint32_t>(Clamp255(c.r * 255)) << 16 |
                     static_cast<std::uint32_t>(Clamp255(c.g * 255)) << 8 |
                     static_cast<std::uint32_t>(Clamp255(c.b * 255));
    }
  }
  // Cairo has to be told that the pixels were written directly, or it may go on using what it knew
  // of the surface before.
  cairo_surface_mark_dirty(pixels);
  cairo_save(cr_);
  cairo_set_source_surface(cr_, pixels, x, y);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr_, x, y, size, size);
  cairo_fill(cr_);
  // Also puts back the earlier source, so the context no longer refers to the temporary surface
  // when it is released.
  cairo_restore(cr_);
  cairo_surface_destroy(pixels);
}

// ---------------------------------------------------------------------------------------
// Viewports

TRect TCairoDeviceContext::ToImage(const TRect& r) const {
  return TRect(r.Left + origin_.X, r.Top + origin_.Y, r.Right + origin_.X, r.Bottom + origin_.Y);
}

// Limits drawing to the rectangle without moving the origin. A negative size counts as zero, which
// clips everything away. The unchanged origin is still pushed, so that Pop can undo a clip and a
// viewport in the same way.
void TCairoDeviceContext::PushClip(const TRect& rect) {
  cairo_save(cr_);
  cairo_rectangle(cr_, rect.Left, rect.Top, std::max(0, rect.Width()), std::max(0, rect.Height()));
  cairo_clip(cr_);
  pushed_.push_back(origin_);
}

void TCairoDeviceContext::PushViewport(const TRect& rect) {
  // The clip comes before the translation because the rectangle is given in the outer viewport's
  // coordinates.
  PushClip(rect);
  cairo_translate(cr_, rect.Left, rect.Top);
  // Offsets add up: a viewport at 5, 5 inside one at 10, 20 has its origin at 15, 25 of the
  // picture.
  origin_ = TPoint{origin_.X + rect.Left, origin_.Y + rect.Top};
}

void TCairoDeviceContext::Pop() {
  // A Pop without a push is ignored; a cairo_restore without its save would put the context into
  // an error state that stops all further drawing.
  if (pushed_.empty()) return;
  cairo_restore(cr_);
  origin_ = pushed_.back();
  pushed_.pop_back();
  // The font belongs to the context, not to the viewport: restoring took it back.
  ApplyFont();
}

// ---------------------------------------------------------------------------------------
// Reading back

TColor TCairoDeviceContext::Pixel(int x, int y) const {
  // Coordinates count from the picture's corner, whatever viewport is pushed; a point outside
  // gives clNone.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return clNone;
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  // The surface keeps red in bits 16 to 23 of each word, the reverse of TColor, so the channels
  // are taken apart and reassembled: 0xFF8000 reads as red 255, green 128, blue 0.
  const std::uint32_t value =
      reinterpret_cast<const std::uint32_t*>(data + y * stride)[static_cast<std::size_t>(x)];
  return RGBColor(static_cast<int>(value >> 16 & 0xFF), static_cast<int>(value >> 8 & 0xFF),
                  static_cast<int>(value & 0xFF));
}

namespace {
// Carries the system's error number out of the write callback, since cairo's status says only that
// writing failed.
struct PngFile {
  std::FILE* file;
  int error = 0;
};

// Cairo calls this for each piece of the PNG. A short write ends the output, and errno is saved at
// once, before later calls can change it.
cairo_status_t WritePart(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<PngFile*>(closure);
  if (std::fwrite(data, 1, length, out->file) == length) return CAIRO_STATUS_SUCCESS;
  out->error = errno;
  return CAIRO_STATUS_WRITE_ERROR;
}
}  // namespace

void TCairoDeviceContext::WritePng(const std::string& path) const {
  // A cairo error sticks to the context, so one test here covers all earlier drawing. It comes
  // before the file is opened, so a failed picture does not overwrite an existing file.
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("the picture for " + path +
                             " could not be drawn: " + CairoError(cairo_status(cr_)));
  cairo_surface_flush(surface_);
  PngFile out{std::fopen(path.c_str(), "wb")};
  if (!out.file) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface_, WritePart, &out);
  // Buffered data may reach the disk only on closing, so a full disk can first show up here. An
  // error number already kept from a write is not replaced.
  const bool closed = std::fclose(out.file) == 0;
  if (!closed && !out.error) out.error = errno;
  if (status != CAIRO_STATUS_SUCCESS || !closed) {
    // A failed write leaves no partial file behind. The message prefers the system's reason and
    // uses cairo's when no error number was kept.
    std::remove(path.c_str());
    const std::string why = out.error ? std::strerror(out.error) : CairoError(status);
    throw std::runtime_error("cannot write " + path + ": " + why);
  }
}
