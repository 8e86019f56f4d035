/*
 * Turns the words of one script command into typed values, moving a single position, next_,
 * forward as words are taken. The typed readers get their text from Word, so a missing argument is
 * reported the same way for all of them, and every error leaves through Fail, which appends the
 * usage. A handler takes its arguments in order and finishes with Done, Rest or Text, so that no
 * word goes unnoticed.
 */
#include "ide/Arguments.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace ide {

namespace {
bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values other than EOF, which a plain char above
           // 0x7F can be; hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

// The sign comes before the base prefix, so "-0x10" is -16. The digits are read as unsigned, so a
// second minus or a leading plus is refused.
std::optional<std::int64_t> ParseNumber(std::string_view text) {
  bool negative = false;
  if (text.starts_with('-')) {
    negative = true;
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value, base);
  // Characters left after the digits make the whole text invalid: "12ab" is not 12.
  if (error != std::errc() || stop != end) return std::nullopt;
  // A minus reaches one further than a plus: the least 64-bit number has no positive twin.
  const auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (value > largest + (negative ? 1 : 0)) return std::nullopt;
  if (!negative) return static_cast<std::int64_t>(value);
  // Negating after the cast would overflow for the least number. For 2^63 this takes 2^63 - 1,
  // negates it and subtracts 1, and each step fits.
  return value == 0 ? 0 : -static_cast<std::int64_t>(value - 1) - 1;
}

std::optional<bool> ParseSwitch(std::string_view text) {
  for (std::string_view on : {"on", "yes", "true"})
    if (SameLetters(text, on)) return true;
  for (std::string_view off : {"off", "no", "false"})
    if (SameLetters(text, off)) return false;
  return std::nullopt;
}

// Keeps references into command instead of copies, so the command must outlive this object.
Arguments::Arguments(const ScriptCommand& command, std::size_t first, std::string usage)
    : command_(command),
      words_(command.words),
      hereDocument_(command.hereDocument ? &*command.hereDocument : nullptr),
      next_(first),
      usage_(std::move(usage)) {}

void Arguments::Fail(const std::string& what) const {
  throw SessionError(what + " (usage: " + usage_ + ")");
}

std::string Arguments::Word(const char* what) {
  if (Empty()) Fail(std::string("missing argument ") + what);
  return words_[next_++].text;
}

std::optional<std::string> Arguments::OptionalWord() {
  if (Empty()) return std::nullopt;
  return words_[next_++].text;
}

// A quoted word is never a keyword, so a script can pass "as" as a plain value. Without a match
// the position stays put and the word is left for the next reader.
bool Arguments::Keyword(std::string_view keyword) {
  if (Empty() || words_[next_].quoted || !SameLetters(words_[next_].text, keyword)) return false;
  ++next_;
  return true;
}

std::int64_t Arguments::Number(const char* what, std::int64_t min, std::int64_t max) {
  const std::string text = Word(what);
  std::optional<std::int64_t> value = ParseNumber(text);
  if (!value) Fail(std::string(what) + " '" + Excerpt(text) + "' is not a number");
  if (*value < min || *value > max)
    Fail(std::string(what) + " " + Excerpt(text) + " is out of range (" + std::to_string(min) +
         " to " + std::to_string(max) + ")");
  return *value;
}

std::int32_t Arguments::Address(const char* what) {
  const std::string text = Word(what);
  std::optional<std::int64_t> value = ParseNumber(text);
  if (!value) Fail(std::string(what) + " '" + Excerpt(text) + "' is not a number");
  if (*value < 0 || *value > 0xFFFFFFFFll)
    Fail(std::string(what) + " " + Excerpt(text) + " is not a 32-bit address (0 to 0xFFFFFFFF)");
  // Addresses from 0x80000000 up become negative: 0xFFFFFFFF is kept as -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
}

bool Arguments::Switch(const char* what) {
  const std::string text = Word(what);
  std::optional<bool> value = ParseSwitch(text);
  if (!value) Fail(std::string(what) + " '" + Excerpt(text) + "' is neither on nor off");
  return *value;
}

// Returns the spelling from choices, not the one typed, so callers can compare the result with ==.
std::string Arguments::Choice(const char* what, const std::vector<std::string>& choices) {
  const std::string text = Word(what);
  for (const std::string& choice : choices)
    if (SameLetters(text, choice)) return choice;
  std::string list;
  for (const std::string& choice : choices)
    list += (list.empty() ? "" : ", ") + choice;
  Fail(std::string(what) + " '" + Excerpt(text) + "' is none of " + list);
}

std::vector<std::string> Arguments::Rest() {
  std::vector<std::string> rest;
  while (!Empty())
    rest.push_back(words_[next_++].text);
  return rest;
}

void Arguments::Done() const {
  if (!Empty()) Fail("unexpected argument '" + Excerpt(words_[next_].text) + "'");
}

std::vector<std::string> Arguments::Text(const char* what) {
  if (hereDocument_) {
    // With a here-document, words left on the command line are an error rather than being dropped.
    Done();
    return *hereDocument_;
  }
  if (Empty())
    Fail(std::string("missing ") + what + ": give it as a here-document (<<END ... END)");
  return Rest();
}

}  // namespace ide
