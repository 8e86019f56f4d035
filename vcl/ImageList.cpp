/*
 * Stores 16 by 16 images and reads them from the text blocks of form resources. Each Image
 * property is parsed by FromText into a fresh image and appended with Add, so resource order sets
 * the image indexes. An image keeps two parallel arrays, the colours and the characters that stand
 * for them, which must change together. Additions pass through Reserve, which enforces an optional
 * limit before the list is touched.
 */
#include "vcl/ImageList.h"

#include <algorithm>
#include <map>

const TClassInfo& TCustomImageList::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TCustomImageList, TComponent>("TCustomImageList")
          .Creatable()
          .Property("Width", &TCustomImageList::SetWidth)
          .Property("Height", &TCustomImageList::SetHeight)
          .Property("Image", [](TCustomImageList& list, const TPropValue& v, TPropContext& c) {
            if (v.kind != TPropValue::Block) c.Fail("an image is a block: '{', 16 rows, '}'");
            TImageListImage image;
            std::string error;
            if (!TImageListImage::FromText(v.items, image, error)) c.Fail(error);
            list.Add(image);
          });
  return info;
}

const TClassInfo& TImageList::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TImageList, TCustomImageList>("TImageList").Creatable();
  return info;
}

namespace {

// Case matters here: 'G' is green and 'g' is gray.
constexpr std::pair<char, TColor> kGlyphs[] = {
    {'K', clBlack},  {'M', clMaroon},  {'G', clGreen}, {'O', clOlive},
    {'N', clNavy},   {'P', clPurple},  {'T', clTeal},  {'g', clGray},
    {'s', clSilver}, {'R', clRed},     {'L', clLime},  {'Y', clYellow},
    {'B', clBlue},   {'F', clFuchsia}, {'A', clAqua},  {'W', clWhite},
};

char GlyphFor(TColor color) {
  if (color == clNone) return '.';
  for (const auto& [glyph, c] : kGlyphs)
    if (c == color) return glyph;
  // Colours without a letter of their own share '#', so rows of an edited image can show different
  // colours alike.
  return '#';
}

}  // namespace

TImageListImage::TImageListImage() {
  pixels_.fill(clNone);
  glyphs_.fill('.');
}

bool TImageListImage::FromText(const std::vector<AnsiString>& lines, TImageListImage& image,
                               std::string& error) {
  // The dot is transparent without being declared, though a palette line may redefine it.
  std::map<char, TColor> palette = {{'.', clNone}};
  int row = 0;
  for (const AnsiString& line : lines) {
    std::string_view text = line.view();
    std::size_t eq = text.find('=');
    // A palette line is one character, optional blanks, then '='. In "K = clBlack" the '=' is at
    // index 2 and only a blank lies between, so K is the key. Once the first image row is read, no
    // further line counts as palette.
    bool paletteLine = row == 0 && text.size() >= 3 && eq != std::string_view::npos &&
                       text.substr(1, eq - 1).find_first_not_of(" \t") == std::string_view::npos;
    if (paletteLine) {
      char key = text[0];
      std::string_view value = text.substr(eq + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
      TColor color = clNone;
      bool known = false;
      for (const auto& [name, c] : EnumNames<TColor>())
        if (value == name) {
          color = c;
          known = true;
        }
      // The length test allows one to six digits, so the number cannot exceed 0xFFFFFF. "0x80FF"
      // gives 0x0080FF: red 255, green 128, blue 0.
      if (!known && value.size() > 2 && value.substr(0, 2) == "0x" && value.size() <= 8) {
        unsigned v = 0;
        known = true;
        for (char ch : value.substr(2)) {
          int d = ch >= '0' && ch <= '9'   ? ch - '0'
                  : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                  : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                           : -1;
          // The loop runs on after a bad digit, but the number is then unused because known is
          // false.
          if (d < 0) known = false;
          v = v * 16 + static_cast<unsigned>(d < 0 ? 0 : d);
        }
        color = static_cast<TColor>(v);
      }
      if (!known) {
        error = "palette entry '" + std::string(1, key) + "' has an unknown colour '" +
                std::string(value) + "'";
        return false;
      }
      // A key declared twice keeps its last colour.
      palette[key] = color;
      continue;
    }
    if (row >= Size) {
      error = "the image has more than 16 rows";
      return false;
    }
    if (text.size() != Size) {
      error = "image row " + std::to_string(row + 1) + " has " + std::to_string(text.size()) +
              " characters, 16 expected";
      return false;
    }
    for (int x = 0; x < Size; ++x) {
      auto it = palette.find(text[static_cast<std::size_t>(x)]);
      if (it == palette.end()) {
        error = "image row " + std::to_string(row + 1) + ": '" +
                std::string(1, text[static_cast<std::size_t>(x)]) + "' is not in the palette";
        return false;
      }
      // Pixels are stored row by row: row 2, column 3 is element 2 * 16 + 3 = 35. When a later
      // line fails, the rows before it are already written, so the image must not be used after a
      // false result.
      image.pixels_[static_cast<std::size_t>(row * Size + x)] = it->second;
      // Keeps the character used in the text, so Rows gives back the original rows even when the
      // palette has its own letters.
      image.glyphs_[static_cast<std::size_t>(row * Size + x)] = it->first;
    }
    ++row;
  }
  // Extra rows were refused in the loop, so only too few can arrive here, including none at all.
  if (row != Size) {
    error = "the image has " + std::to_string(row) + " rows, 16 expected";
    return false;
  }
  return true;
}

TColor TImageListImage::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= Size || y >= Size) return clNone;
  return pixels_[static_cast<std::size_t>(y * Size + x)];
}

void TImageListImage::SetPixel(int x, int y, TColor color) {
  if (x < 0 || y < 0 || x >= Size || y >= Size) return;
  pixels_[static_cast<std::size_t>(y * Size + x)] = color;
  // The letter comes from the fixed table, not from the palette the image was read with.
  glyphs_[static_cast<std::size_t>(y * Size + x)] = GlyphFor(color);
}

std::vector<std::string> TImageListImage::Rows() const {
  std::vector<std::string> rows;
  for (int y = 0; y < Size; ++y)
    rows.emplace_back(glyphs_.begin() + y * Size, glyphs_.begin() + (y + 1) * Size);
  return rows;
}

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

// Nothing is stored: 16 is accepted as a statement of the fixed size, and any other value throws.
void TCustomImageList::SetWidth(int width) {
  if (width != TImageListImage::Size)
    throw EInvalidOperation("Image list '" + Name().str() +
                            "' holds 16 by 16 images only, not width " + std::to_string(width));
}

void TCustomImageList::SetHeight(int height) {
  if (height != TImageListImage::Size)
    throw EInvalidOperation("Image list '" + Name().str() +
                            "' holds 16 by 16 images only, not height " + std::to_string(height));
}

void TCustomImageList::Reserve(std::size_t more) const {
  // Without a limit nothing is checked, and a negative limit counts as 0. With a limit of 10 and 8
  // images held, 2 more pass and 3 throw.
  if (limit_ && images_.size() + more > static_cast<std::size_t>(std::max(0, *limit_)))
    throw EOutOfResources("Out of system resources: the image list '" + Name().str() +
                          "' holds at most " + std::to_string(*limit_) + " images");
}

int TCustomImageList::Add(const TImageListImage& image) {
  Reserve(1);
  images_.push_back(image);
  return Count() - 1;
}

void TCustomImageList::AddImages(const TCustomImageList* other) {
  if (!other) return;
  // The whole batch is checked at once, so a list that lacks room takes none of the images.
  Reserve(other->images_.size());
  // other may be this same list, and a vector must not insert a range of its own elements, so the
  // images are copied first.
  std::vector<TImageListImage> copies = other->images_;
  images_.insert(images_.end(), copies.begin(), copies.end());
}

void TCustomImageList::Delete(int index) {
  // Called only for its bounds check, which throws before erase can get a bad index.
  Image(index);
  images_.erase(images_.begin() + index);
}

const TImageListImage& TCustomImageList::Image(int index) const {
  if (index < 0 || index >= Count())
    throw EListError("Image index out of bounds (" + std::to_string(index) + ") in '" +
                     Name().str() + "'");
  // The reference points into the vector, so adding or deleting images can invalidate it.
  return images_[static_cast<std::size_t>(index)];
}
