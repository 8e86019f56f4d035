/*
 * Expands a format string into a caller's buffer. FormatBounded walks the format once, copies
 * plain characters and renders each conversion into a temporary string, which Output pads and
 * stores. Output drops what does not fit, so the parsing loop never checks for room. Finish has to
 * come last, since only it writes the terminator.
 */
#include "capture/Mvformat.h"

#include <cstring>
#include <string>

namespace {

class Output {
 public:
  // One character is held back for the NUL: size 8 gives room 7, so Finish can write at length_.
  Output(char* out, int size) : out_(out), room_(size > 0 ? size - 1 : 0) {}
  void Put(char c) {
    if (length_ < room_) out_[length_++] = c;
  }
  void Put(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
      Put(s[i]);
  }
  // A body wider than width is stored whole. Fill on the right is blank whatever pad says, since
  // zeros there would change a number.
  void Padded(const std::string& body, int width, bool left, char pad) {
    int fill = width - static_cast<int>(body.size());
    if (!left)
      for (; fill > 0; --fill)
        Put(pad);
    Put(body.data(), body.size());
    for (; fill > 0; --fill)
      Put(' ');
  }
  int Finish() {
    if (out_) out_[length_] = '\0';
    return length_;
  }

 private:
  char* out_;
  int room_;
  int length_ = 0;
};

std::string Hex(std::uint64_t v, bool upper, int minDigits) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s;
  do {
    s.insert(s.begin(), digits[v & 15]);
    v >>= 4;
  } while (v);
  while (static_cast<int>(s.size()) < minDigits)
    s.insert(s.begin(), '0');
  return s;
}

}  // namespace

int FormatBounded(char* out, int size, const char* format, std::initializer_list<TFormatArg> args) {
  Output o(out, size);
  if (!out || size <= 0) return 0;
  const TFormatArg* next = args.begin();
  const char* p = format ? format : "";
  while (*p) {
    if (*p != '%') {
      o.Put(*p++);
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      o.Put('%');
      ++p;
      continue;
    }
    bool left = false, zero = false;
    for (; *p == '-' || *p == '0'; ++p)
      (*p == '-' ? left : zero) = true;
    int width = 0;
    // Growth stops at 4096 or above, so width cannot pass 40959 or overflow.
    for (; *p >= '0' && *p <= '9'; ++p)
      width = width < 4096 ? width * 10 + (*p - '0') : width;
    int precision = -1;
    if (*p == '.') {
      precision = 0;
      for (++p; *p >= '0' && *p <= '9'; ++p)
        precision = precision < 4096 ? precision * 10 + (*p - '0') : precision;
    }
    char conv = *p;
    // strchr also matches the NUL, so a format ending inside a conversion needs the second test,
    // or ++p would step past its end.
    if (!std::strchr("sdiuxXpc", conv) || conv == '\0') {
      o.Put(start, static_cast<std::size_t>(p - start));  // not a conversion we know: as it stands
      continue;
    }
    ++p;
    if (next == args.end()) continue;
    const TFormatArg& a = *next++;
    std::string body;
    char pad = zero && !left ? '0' : ' ';
    if (a.kind == TFormatArg::Text) {
      body = a.text;
      if (precision >= 0 && static_cast<int>(body.size()) > precision)
        body.resize(static_cast<std::size_t>(precision));
      pad = ' ';
    } else {
      // Only the low 32 bits count: -1 under %x gives ffffffff.
      std::uint64_t bits = static_cast<std::uint32_t>(a.number);
      switch (conv) {
        case 'p':
          body = Hex(bits, true, 8);
          break;
        case 'x':
        case 'X':
          body = Hex(bits, conv == 'X', 1);
          break;
        case 'u':
          body = std::to_string(bits);
          break;
        case 'c':
          body = std::string(1, static_cast<char>(a.number));
          break;
        default:
          body = std::to_string(a.kind == TFormatArg::Integer
                                    ? static_cast<std::int64_t>(static_cast<std::int32_t>(a.number))
                                    : static_cast<std::int64_t>(bits));
          // The sign goes ahead of the zeros: -5 under %04d puts '-', then pads "5" to 3, giving
          // -005.
          if (pad == '0' && !body.empty() && body[0] == '-') {
            o.Put('-');
            body.erase(0, 1);
            --width;
          }
          break;
      }
    }
    o.Padded(body, width, left, pad);
  }
  return o.Finish();
}
