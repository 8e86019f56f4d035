#include "capture/Mvparse.h"

#include <array>
#include <cstring>

namespace {

char* CopyText(const char* text) {
  std::size_t length = std::strlen(text);
  char* copy = new char[length + 1];
  std::memcpy(copy, text, length + 1);
  return copy;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Every report line that begins with an address is read for its number: a table, not
// branches.
constexpr std::array<unsigned char, 256> kDigitValues = [] {
  std::array<unsigned char, 256> values{};
  for (int c = 0; c < 256; ++c) {
    if (c >= '0' && c <= '9')
      values[c] = static_cast<unsigned char>(c - '0');
    else if (c >= 'a' && c <= 'z')
      values[c] = static_cast<unsigned char>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'Z')
      values[c] = static_cast<unsigned char>(c - 'A' + 10);
    else
      values[c] = 99;
  }
  return values;
}();

int DigitValue(char c) {
  return kDigitValues[static_cast<unsigned char>(c)];
}

}  // namespace

namespace {

constexpr std::uint64_t kMaxNumber = 0xFFFFFFFFu;

// The digits of Base from p on, read as far as they go.  Above kMaxNumber the value
// stays where it is: it saturates in the end, and it cannot overflow on the way (at most
// kMaxNumber * 16 + 15 before it stops growing).
template <std::uint64_t Base>
std::uint64_t ReadDigits(const char* p) {
  std::uint64_t value = 0;
  for (std::uint64_t digit; (digit = static_cast<std::uint64_t>(DigitValue(*p))) < Base; ++p)
    if (value <= kMaxNumber) value = value * Base + digit;
  return value;
}

}  // namespace

int ReadReportNumber(const char* text) {
  const char* p = text;
  while (IsSpace(*p))
    ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  std::uint64_t value = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16)
    value = ReadDigits<16>(p + 2);
  else if (p[0] == '0')
    value = ReadDigits<8>(p);
  else
    value = ReadDigits<10>(p);
  std::uint32_t bits = value > kMaxNumber ? static_cast<std::uint32_t>(kMaxNumber)
                                          : static_cast<std::uint32_t>(value);
  if (negative) bits = 0u - bits;
  return static_cast<int>(bits);
}

TMVReportRecord* NewReportRecord(int level, const char* text, int value) {
  char* copy = CopyText(text);
  try {
    return new TMVReportRecord{level, copy, level == 2 ? ReadReportNumber(text) : value, nullptr};
  } catch (...) {
    delete[] copy;  // the record that would have owned it was never made
    throw;
  }
}

namespace {

// Calls line(level, body, length) for every line of text, in order, after turning its
// line end into the body's NUL.
template <class Line>
void ForEachLine(char* text, char* end, Line line) {
  for (char* at = text; at < end;) {
    char* lineEnd = at;
    for (;;) {
      lineEnd =
          static_cast<char*>(std::memchr(lineEnd, '\r', static_cast<std::size_t>(end - lineEnd)));
      if (!lineEnd) {
        lineEnd = end;
        break;
      }
      if (lineEnd[1] == '\n') break;  // a CR at the very end is followed by the NUL
      ++lineEnd;
    }
    char* next = lineEnd < end ? lineEnd + 2 : end;
    *lineEnd = '\0';  // the CR, or the text's own NUL for an unended last line
    int level = 0;
    while (at[level] == ' ')
      ++level;
    line(level, at + level, static_cast<std::size_t>(lineEnd - at - level));
    at = next;
  }
}

}  // namespace

bool ParseReport(char* text, TMVReportRecord* first, int value) {
  char* const end = text + std::strlen(text);
  if (text == end) return false;
  TMVReportRecord* last = nullptr;
  try {
    ForEachLine(text, end, [&](int level, const char* body, std::size_t) {
      if (!last) {
        *first = TMVReportRecord{level, CopyText(body), value, nullptr};
        last = first;
      } else {
        last->Next = NewReportRecord(level, body, value);
        last = last->Next;
      }
    });
  } catch (...) {
    // Allocation failed part-way: release what was built so nothing leaks, and leave
    // the caller with no record.
    if (last) FreeReportRecords(first);
    throw;
  }
  return true;
}

bool SplitReport(char* text, int value, std::vector<TMVReportLine>& lines) {
  lines.clear();
  char* const end = text + std::strlen(text);
  if (text == end) return false;
  // Room for every line at once: a report has at most one line more than line feeds.
  std::size_t feeds = 0;
  for (const char* at = text;
       (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at))));
       ++at)
    ++feeds;
  lines.reserve(feeds + 1);
  bool firstLine = true;
  ForEachLine(text, end, [&](int level, char* body, std::size_t length) {
    // A level-2 line's Value is the number it begins with, as NewReportRecord reads it;
    // the first record keeps the error address whatever its level.
    const int own = level == 2 && !firstLine ? ReadReportNumber(body) : value;
    lines.push_back({{level, body, own, nullptr}, length});
    firstLine = false;
  });
  for (std::size_t i = 1; i < lines.size(); ++i)
    lines[i - 1].Record.Next = &lines[i].Record;
  return true;
}

void FreeReportRecords(TMVReportRecord* first) {
  TMVReportRecord* record = first->Next;
  while (record) {
    TMVReportRecord* next = record->Next;
    delete[] record->Text;
    delete record;
    record = next;
  }
  delete[] first->Text;
  first->Text = nullptr;
  first->Next = nullptr;
}
