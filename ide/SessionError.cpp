#include "ide/SessionError.h"

#include <cstdio>

namespace ide {

namespace {
// How many bytes the UTF-8 character at the start of text takes, or 0 when it is no
// printable character: a control (C0, DEL, or C1 written in UTF-8), a malformed or cut
// sequence, or a byte that begins none.
std::size_t PrintableCharacter(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = byte(0);
  if (c >= 0x20 && c < 0x7F) return 1;
  std::size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                       : c >= 0xE0 && c <= 0xEF ? 3
                       : c >= 0xF0 && c <= 0xF4 ? 4
                                                : 0;
  if (length == 0 || text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  if (c == 0xC2 && byte(1) < 0xA0) return 0;  // U+0080 to U+009F, the C1 controls
  return length;
}

std::string Escaped(std::string_view text, std::size_t limit) {
  constexpr std::string_view kCut = "...";
  std::string shown;
  std::size_t cut = 0;  // the last end of a piece that leaves room for the cut's mark
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = PrintableCharacter(text.substr(i));
    if (length == 0) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[i]));
      shown += escape;
      length = 1;
    } else {
      shown.append(text, i, length);
    }
    i += length;
    if (shown.size() + kCut.size() <= limit) cut = shown.size();
    if (shown.size() > limit) {
      shown.resize(cut);
      return shown.append(kCut);
    }
  }
  return shown;
}
}  // namespace

std::string Excerpt(std::string_view word) {
  return Escaped(word, kExcerptLength);
}

std::string Printable(std::string_view message) {
  return Escaped(message, kMessageLength);
}

std::string SizeText(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  if (bytes >= kMiB && bytes % kMiB == 0)
    return std::to_string(bytes / kMiB) + " MiB (" + std::to_string(bytes) + " bytes)";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace ide
