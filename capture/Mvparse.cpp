#include "capture/Mvparse.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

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
// kMaxNumber * 16 + 15 before it stops growing).  The first Safe digits cannot pass
// kMaxNumber, so they are read without asking (a report's addresses have eight).
template <std::uint64_t Base, int Safe>
std::uint64_t ReadDigits(const char* p) {
  std::uint64_t value = 0;
  std::uint64_t digit;
  for (int read = 0; read < Safe; ++read, ++p) {
    if ((digit = static_cast<std::uint64_t>(DigitValue(*p))) >= Base) return value;
    value = value * Base + digit;
  }
  for (; (digit = static_cast<std::uint64_t>(DigitValue(*p))) < Base; ++p)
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
    value = ReadDigits<16, 8>(p + 2);
  else if (p[0] == '0')
    value = ReadDigits<8, 10>(p);
  else
    value = ReadDigits<10, 9>(p);
  std::uint32_t bits = value > kMaxNumber ? static_cast<std::uint32_t>(kMaxNumber)
                                          : static_cast<std::uint32_t>(value);
  if (negative) bits = 0u - bits;
  return static_cast<int>(bits);
}

// A report's block is measured in records (four fields, the pointers aligned) and the
// characters of its texts behind them.
static_assert(sizeof(TMVReportRecord) == (sizeof(void*) == 8 ? 32 : 16),
              "a record is 32 bytes with 64-bit pointers, 16 with 32-bit ones");

namespace {

// Every text a record owns is marked, in the character before it, with where it lies:
// in its report's block, given back with the block, or in an array of its own.
constexpr char kInBlock = 'B';
constexpr char kAlone = 'A';

char* NewAloneText(const char* text, std::size_t length) {
  char* room = new char[length + 2];
  room[0] = kAlone;
  std::memcpy(room + 1, text, length);
  room[length + 1] = '\0';
  return room + 1;
}

void ReleaseText(char* text) {
  if (text && text[-1] == kAlone) delete[](text - 1);
}

// Splits off the line that begins at `at`: turns its line end into the body's NUL and
// gives its level, its body (after the blanks) and the body's length.  Returns where the
// next line begins (end after the last).
char* SplitLine(char* at, char* end, int& level, char*& body, std::size_t& length) {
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
  level = 0;
  while (at[level] == ' ')
    ++level;
  body = at + level;
  length = static_cast<std::size_t>(lineEnd - body);
  return next;
}

// Where a report's records and texts are made: the records side by side from the start
// of its block, the texts behind them.
struct ReportBlock {
  TMVReportRecord* records;
  char* texts;

  char* Copy(const char* text, std::size_t length) {
    texts[0] = kInBlock;
    char* copy = texts + 1;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    texts = copy + length + 1;
    return copy;
  }
};

// A new record of the block, with a copy of text, whose Value is the number text begins
// with when level is 2, and value otherwise.
TMVReportRecord* NewReportRecord(ReportBlock& block, int level, const char* text,
                                 std::size_t length, int value) {
  TMVReportRecord* record = block.records++;
  *record = {level, block.Copy(text, length), level == 2 ? ReadReportNumber(text) : value, nullptr};
  return record;
}

}  // namespace

bool ParseReport(char* text, TMVReportRecord* first, int value) {
  char* const end = text + std::strlen(text);
  if (text == end) return false;
  // The lines are split first, so that the block is made to their measure: those of a
  // report of a few lines here, the rest of a long one on the heap.
  struct Split {
    char* body;
    std::size_t length;
    int level;
  };
  constexpr std::size_t kOnStack = 64;
  Split onStack[kOnStack];
  std::vector<Split> more;
  std::size_t count = 0;
  std::size_t textRoom = 0;  // each text with its mark and its NUL
  for (char* at = text; at < end; ++count) {
    Split line{};
    at = SplitLine(at, end, line.level, line.body, line.length);
    textRoom += line.length + 2;
    if (count < kOnStack)
      onStack[count] = line;
    else
      more.push_back(line);
  }
  auto split = [&](std::size_t i) -> const Split& {
    return i < kOnStack ? onStack[i] : more[i - kOnStack];
  };
  if (count == 1) {
    *first = {onStack[0].level, NewAloneText(onStack[0].body, onStack[0].length), value, nullptr};
    return true;
  }
  void* storage = ::operator new((count - 1) * sizeof(TMVReportRecord) + textRoom);
  ReportBlock block{static_cast<TMVReportRecord*>(storage),
                    reinterpret_cast<char*>(static_cast<TMVReportRecord*>(storage) + count - 1)};
  *first = {onStack[0].level, block.Copy(onStack[0].body, onStack[0].length), value, nullptr};
  TMVReportRecord* last = first;
  for (std::size_t i = 1; i < count; ++i) {
    const Split& line = split(i);
    last->Next = NewReportRecord(block, line.level, line.body, line.length, value);
    last = last->Next;
  }
  return true;
}

void ReplaceReportText(TMVReportRecord* record, std::size_t capacity, const char* text,
                       std::size_t length) {
  if (length <= capacity) {
    std::memcpy(record->Text, text, length);
    record->Text[length] = '\0';
    return;
  }
  char* larger = NewAloneText(text, length);
  ReleaseText(record->Text);
  record->Text = larger;
}

void FreeReportRecords(TMVReportRecord* first) {
  for (TMVReportRecord* record = first; record; record = record->Next)
    ReleaseText(record->Text);
  // The block begins with the second record.
  ::operator delete(first->Next);
  first->Text = nullptr;
  first->Next = nullptr;
}
