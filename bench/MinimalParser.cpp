/*
 * Parse cuts a report into lines, allocates one array per line and appends a record to lines_; the
 * destructor frees those arrays, so the texts live as long as the log. Line indexes count through
 * the whole log, while each Parse starts with no parent known.
 */
#include "bench/MinimalParser.h"

#include <cstring>

namespace bench {

namespace {

// The number a text begins with, hexadecimal after 0x, decimal otherwise.
std::int32_t LeadingNumber(const char* p, const char* end) {
  // Unsigned, so a long number wraps modulo 2^32 rather than overflowing. "0x1F " gives 31, and a
  // text with no leading digit gives 0.
  std::uint32_t value = 0;
  if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    for (p += 2; p < end; ++p) {
      const char c = *p;
      const unsigned digit = c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
                             : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                             : c >= 'A' && c <= 'F' ? static_cast<unsigned>(c - 'A' + 10)
                                                    : 16u;
      if (digit > 15) break;
      value = value * 16 + digit;
    }
  } else {
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
      value = value * 10 + static_cast<unsigned>(*p - '0');
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

MinimalLog::~MinimalLog() {
  for (const Line& line : lines_)
    delete[] line.text;
}

void MinimalLog::Parse(const char* report, std::size_t length) {
  std::int32_t latest[3] = {-1, -1, -1};
  const char* const end = report + length;
  for (const char* at = report; at < end;) {
    const char* eol =
        static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(end - at)));
    if (!eol) eol = end;
    const char* body = at;
    while (body < eol && *body == ' ')
      ++body;
    const auto level = static_cast<std::int32_t>(body - at);
    const auto size = static_cast<std::size_t>(eol - body);
    char* text = new char[size + 1];
    std::memcpy(text, body, size);
    text[size] = '\0';
    // A level 2 line takes latest[1]; top lines and those deeper than 3 get -1, which also keeps
    // the index inside the array.
    const std::int32_t parent = level > 0 && level <= 3 ? latest[level - 1] : -1;
    const auto index = static_cast<std::int32_t>(lines_.size());
    lines_.push_back(
        {text, static_cast<std::uint32_t>(size), level, LeadingNumber(body, eol), parent});
    if (level < 3) latest[level] = index;
    at = eol + 2;
  }
}

std::uint64_t MinimalLog::Checksum() const {
  std::uint64_t sum = 0;
  // Going through uint32_t keeps a negative number from being sign-extended to 64 bits, and parent
  // + 1 lets a missing parent add 0.
  for (const Line& line : lines_)
    sum += static_cast<std::uint64_t>(line.level) + static_cast<std::uint32_t>(line.number) +
           static_cast<std::uint64_t>(line.parent + 1) + line.length;
  return sum;
}

}  // namespace bench
