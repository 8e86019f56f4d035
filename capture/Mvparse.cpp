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

// Every report line is read for a number, most of them twice: a table, not branches.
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

int ReadReportNumber(const char* text) {
  const char* p = text;
  while (IsSpace(*p))
    ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    base = 8;
  }
  constexpr std::uint64_t kMax = 0xFFFFFFFFu;
  std::uint64_t value = 0;
  for (; DigitValue(*p) < base; ++p) {
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(DigitValue(*p));
    if (value > kMax) value = kMax + 1;  // saturates below; keeps the loop from overflowing
  }
  std::uint32_t bits =
      value > kMax ? static_cast<std::uint32_t>(kMax) : static_cast<std::uint32_t>(value);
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

bool ParseReport(char* text, TMVReportRecord* first, int value) {
  char* const end = text + std::strlen(text);
  if (text == end) return false;
  TMVReportRecord* last = nullptr;
  try {
    for (char* line = text; line < end;) {
      char* lineEnd = line;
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
      while (line[level] == ' ')
        ++level;
      const char* body = line + level;
      if (!last) {
        *first = TMVReportRecord{level, CopyText(body), value, nullptr};
        last = first;
      } else {
        last->Next = NewReportRecord(level, body, value);
        last = last->Next;
      }
      line = next;
    }
  } catch (...) {
    // Allocation failed part-way: release what was built so nothing leaks, and leave
    // the caller with no record.
    if (last) FreeReportRecords(first);
    throw;
  }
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
