// Image lists of 16 by 16 pixel images with transparency.
//
// In a form resource each image is one block property:
//
//   Image = {
//     R = clRed               palette lines first: one character, '=', a colour name or
//     W = 0xFFFFFF            0xBBGGRR; '.' is transparent unless redefined
//     ....RRRRRRRR....        then exactly 16 rows of exactly 16 palette characters
//     ...RRWWWWWWRR...
//     ...
//   }
//
// A blank cannot be a palette character.  An image remembers the characters it was
// given, so RenderAsText hands back the rows as written; images made from pixels get
// characters for the named colours (R red, W white, ...) and '#' for the others.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "vcl/Component.h"
#include "vcl/Graphics.h"

class TImageListImage {
 public:
  static constexpr int Size = 16;

  TImageListImage();  // all transparent
  // Parses the block's lines; on error returns false and sets error (row and cause).
  static bool FromText(const std::vector<AnsiString>& lines, TImageListImage& image,
                       std::string& error);

  // clNone where the pixel is transparent.  Coordinates outside the image give clNone.
  TColor Pixel(int x, int y) const;
  bool Transparent(int x, int y) const { return Pixel(x, y) == clNone; }
  void SetPixel(int x, int y, TColor color);
  // The 16 rows of characters.
  std::vector<std::string> Rows() const;

  friend bool operator==(const TImageListImage& a, const TImageListImage& b) {
    return a.pixels_ == b.pixels_;
  }

 private:
  std::array<TColor, Size * Size> pixels_;
  std::array<char, Size * Size> glyphs_;
};

// What an image list raises when it cannot take more images.
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};

class TCustomImageList : public TComponent {
 public:
  DECLARE_CLASS_INFO
  explicit TCustomImageList(TComponent* AOwner);

  int Width() const { return TImageListImage::Size; }
  int Height() const { return TImageListImage::Size; }
  // Only 16 is supported; another size raises EInvalidOperation.
  void SetWidth(int width);
  void SetHeight(int height);

  int Count() const { return static_cast<int>(images_.size()); }
  int GetCount() const { return Count(); }
  // Appends one image; returns its index.
  int Add(const TImageListImage& image);
  // Appends copies of all of other's images, in order (other may be this list).
  void AddImages(const TCustomImageList* other);
  // The most images the list holds; none by default.  Adding past it raises
  // EOutOfResources and adds nothing, as a system image list that cannot grow.
  void SetCapacityLimit(std::optional<int> limit) { limit_ = limit; }
  void Delete(int index);
  void Clear() { images_.clear(); }
  // An index out of range raises EListError.
  const TImageListImage& Image(int index) const;
  TColor Pixel(int index, int x, int y) const { return Image(index).Pixel(x, y); }
  std::vector<std::string> RenderAsText(int index) const { return Image(index).Rows(); }

 private:
  void Reserve(std::size_t more) const;

  std::vector<TImageListImage> images_;
  std::optional<int> limit_;
};

class TImageList : public TCustomImageList {
 public:
  DECLARE_CLASS_INFO
  explicit TImageList(TComponent* AOwner) : TCustomImageList(AOwner) {}
};
