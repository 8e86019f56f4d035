// What a session reports when a command cannot be carried out: bad input in a script
// (an unknown command, a missing or malformed argument, something never described) or
// a command that makes no sense in the IDE's present state.  The text says what is
// wrong; the runner puts the script's name and line in front of it.
//
// A message quotes what it rejects through Excerpt, so that a word of 16 MiB, or one
// of binary bytes, makes a short line of plain text; the runner writes every message
// through Printable, which does the same for a whole message, whatever built it.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ide {

class SessionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kExcerptLength = 80;
inline constexpr std::size_t kMessageLength = 1000;

// The word as a message quotes it: every byte that is no printable character (a
// control, DEL, a C1 control or a byte of no well-formed UTF-8 character) as \xNN, and
// of a longer word its first characters and "...", kExcerptLength characters in all.
// A cut never splits an escape or a character.
std::string Excerpt(std::string_view word);
// The message as it is written: control bytes escaped as Excerpt escapes them, and cut
// the same way at kMessageLength characters.
std::string Printable(std::string_view message);
// A size as messages give it: "16 MiB (16777216 bytes)", "12 bytes", "1 byte".
std::string SizeText(std::size_t bytes);

}  // namespace ide
