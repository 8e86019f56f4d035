/*
 * Orders and folds file names byte by byte through one shared letter folding, so the comparison
 * and the folded form agree on which names are equal.
 */
#include "vcl/SysUtils.h"

#include <string>

AnsiString HexDisplayPrefix = "0x";

namespace {
// Folds the letters of the platform's 8-bit character set: ASCII, and the Latin-1
// letters from 0xC0 to 0xDE except the multiplication sign.
unsigned char Fold(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  // For example 0xC9 becomes 0xE9. Adding 32 to 0xD7 would give 0xF7, the division sign, and so
  // make two unrelated signs equal.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  return c;
}
}  // namespace

int AnsiCompareFileName(const AnsiString& a, const AnsiString& b) {
  std::string_view x = a.view(), y = b.view();
  std::size_t n = x.size() < y.size() ? x.size() : y.size();
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char cx = Fold(static_cast<unsigned char>(x[i]));
    unsigned char cy = Fold(static_cast<unsigned char>(y[i]));
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  // All shared bytes match here, so the shorter name comes first: "ab" before "ABC".
  return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

void AnsiLowerCaseFileNameInto(std::string_view name, std::string& out) {
  out.assign(name);
  for (char& c : out)
    c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
}

AnsiString AnsiLowerCaseFileName(const AnsiString& name) {
  std::string folded(name.view());
  for (char& c : folded)
    c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
  return AnsiString(folded);
}
