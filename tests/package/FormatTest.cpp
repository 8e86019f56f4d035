// The bounded formatter behind the event-log line.
#include <gtest/gtest.h>

#include <string>

#include "capture/Mvformat.h"

namespace {

// Returns the n characters FormatBounded reports, after checking that the terminator sits at index
// n, so the count excludes it.
std::string Format(const char* format, std::initializer_list<TFormatArg> args, int size = 1024) {
  // Eight '#' bytes follow the size handed to the formatter, so a write at index size replaces a
  // '#' and shows up below.
  std::string buffer(static_cast<std::size_t>(size) + 8, '#');
  int n = FormatBounded(buffer.data(), size, format, args);
  EXPECT_EQ(buffer[static_cast<std::size_t>(n)], '\0');
  EXPECT_EQ(buffer[static_cast<std::size_t>(size)], '#') << "wrote past the buffer";
  return buffer.substr(0, static_cast<std::size_t>(n));
}

TEST(FormatBounded, RendersTheEventLogLine) {
  EXPECT_EQ(Format("Marvolt Breakpoint at %s%p: %s line %d.",
                   {TFormatArg::Str("0x"), TFormatArg::Ptr(0x401a2c), TFormatArg::Str("demo.cpp"),
                    TFormatArg::Int(42)}),
            "Marvolt Breakpoint at 0x00401A2C: demo.cpp line 42.");
  // An empty prefix adds nothing, and a high address prints as eight unsigned hex digits.
  EXPECT_EQ(Format("%s%p", {TFormatArg::Str(""), TFormatArg::Ptr(0xFFFFFFF0u)}), "FFFFFFF0");
}

TEST(FormatBounded, ConversionsAndTheirFallbacks) {
  // Widths count the sign: -42 under %05d gives -0042, five characters. Int(-1) under %u wraps to
  // 4294967295, which is 2^32 - 1.
  struct Case {
    const char* format;
    std::initializer_list<TFormatArg> args;
    const char* expected;
  } cases[] = {
      {"%d|%5d|%-5d|%05d",
       {TFormatArg::Int(-7), TFormatArg::Int(42), TFormatArg::Int(42), TFormatArg::Int(-42)},
       "-7|   42|42   |-0042"},
      {"%x %X %u",
       {TFormatArg::Int(255), TFormatArg::Int(255), TFormatArg::Int(-1)},
       "ff FF 4294967295"},
      {"%.3s|%6s", {TFormatArg::Str("abcdef"), TFormatArg::Str("ab")}, "abc|    ab"},
      {"100%% %n %q", {TFormatArg::Int(1)}, "100% %n %q"},  // unknown conversions stay text
      {"%s %s %s", {TFormatArg::Str("only")}, "only  "},    // no argument left: nothing
      {"%s", {TFormatArg::Int(12)}, "12"},                  // the argument's type decides
      {"%d", {TFormatArg::Str("text")}, "text"},
      {"trailing %", {}, "trailing %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(Format(c.format, c.args), c.expected);
  }
}

TEST(FormatBounded, CutsToTheBuffer) {
  // Size 8 leaves room for seven characters and the terminator, so the cut falls inside the
  // argument.
  EXPECT_EQ(Format("%s and more", {TFormatArg::Str("0123456789")}, 8), "0123456");
  // Padding comes first and fills all 15 places, so the digit is never reached despite the huge
  // width.
  EXPECT_EQ(Format("%999999999d", {TFormatArg::Int(1)}, 16), std::string(15, ' '));
  char one[1] = {'x'};
  // A one-byte buffer holds just the terminator, which must replace the 'x'.
  EXPECT_EQ(FormatBounded(one, 1, "abc", {}), 0);
  EXPECT_EQ(one[0], '\0');
}

}  // namespace
