// The arguments of one command, taken in order by the command's handler.  Every
// failure raises SessionError saying what is missing or wrong and how the command is
// written, so that each handler states only what it expects.
//
//   Arguments args(command, 1, "start PROGRAM [as NAME]");
//   std::string program = args.Word("PROGRAM");
//   std::string name = args.Keyword("as") ? args.Word("NAME") : program;
//   args.Done();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ide/Script.h"

namespace ide {

// A number as scripts write it: decimal, or hexadecimal after 0x or 0X, with an
// optional leading minus; nothing when the text is not such a number (or does not fit
// in 64 bits).
std::optional<std::int64_t> ParseNumber(std::string_view text);

// on/off, yes/no, true/false (letter case aside).
std::optional<bool> ParseSwitch(std::string_view text);

class Arguments {
 public:
  // The words of command from index first on; usage is how the command is written.
  Arguments(const ScriptCommand& command, std::size_t first, std::string usage);

  const std::string& Usage() const { return usage_; }
  bool Empty() const { return next_ >= words_.size(); }
  // The next word, unread.
  const ide::Word* Peek() const { return Empty() ? nullptr : &words_[next_]; }

  std::string Word(const char* what);
  std::optional<std::string> OptionalWord();
  // Takes the next word when it is this unquoted keyword (letter case aside).
  bool Keyword(std::string_view keyword);
  // A whole number within [min, max].
  std::int64_t Number(const char* what, std::int64_t min, std::int64_t max);
  // A 32-bit code address, 0 to 0xFFFFFFFF, as the debugger keeps it.
  std::int32_t Address(const char* what);
  bool Switch(const char* what);
  // One of choices (letter case aside); the one written, as the choice spells it.
  std::string Choice(const char* what, const std::vector<std::string>& choices);
  // Every word not taken yet.
  std::vector<std::string> Rest();
  // Raises when words are left over.
  void Done() const;

  // The command's text: its here-document or, without one, the rest of its words, one
  // line each.  Raises when there is neither.
  std::vector<std::string> Text(const char* what);
  bool HasHereDocument() const { return hereDocument_ != nullptr; }
  // The command the arguments belong to, as read.
  const ScriptCommand& Command() const { return command_; }

  [[noreturn]] void Fail(const std::string& what) const;

 private:
  const ScriptCommand& command_;
  const std::vector<ide::Word>& words_;
  const std::vector<std::string>* hereDocument_;
  std::size_t next_;
  std::string usage_;
};

}  // namespace ide
