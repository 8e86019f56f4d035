// A bounded printf for texts whose format comes from a resource.
//
// The format is data, not code: it may have been edited or translated, so it must not
// be able to read arguments that were not given, write through %n, or run past the
// buffer.  Each conversion takes the next argument, and the argument's own type decides
// what can be printed, so a format can never make a number be read as a string.
#pragma once

#include <cstdint>
#include <initializer_list>

struct TFormatArg {
  enum Kind { Text, Pointer, Integer };
  Kind kind;
  const char* text = "";
  std::int64_t number = 0;

  static TFormatArg Str(const char* s) { return {Text, s ? s : "", 0}; }
  // A 32-bit code address: %p prints it as eight upper-case hexadecimal digits.
  static TFormatArg Ptr(std::uint32_t address) { return {Pointer, "", address}; }
  static TFormatArg Int(int value) { return {Integer, "", value}; }
};

// Formats into out (size characters, always terminated; the text is cut to fit).
// Conversions: %s %d %i %u %x %X %p %c and %%, with optional '-' and '0' flags, a width
// and, for %s, a precision.  A conversion without an argument left prints nothing; an
// unknown one is copied as it stands.  Returns the length written.
int FormatBounded(char* out, int size, const char* format, std::initializer_list<TFormatArg> args);
