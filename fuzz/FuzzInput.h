// What the fuzz targets share: the input read as directive lines (a small, readable
// format that the seed corpora are written in and that mutations keep mostly intact),
// numbers read the way the checker's reports write them, and failing loudly when the
// package does not do what a target's model says.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace fuzz {

struct Directives {
  std::vector<std::string_view> lines;  // every line before the rest marker, without LF
  std::string_view rest;                // everything after the marker line
  bool hasRest = false;
};

// Splits the input at LF.  The first line that is exactly `marker` ends the directives;
// the bytes after it are the rest, taken as they are (CR, LF and NUL included).
inline Directives Split(const std::uint8_t* data, std::size_t size, std::string_view marker) {
  Directives out;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line == marker) {
      out.rest = text;
      out.hasRest = true;
      break;
    }
    out.lines.push_back(line);
  }
  return out;
}

// The first blank-separated word of text, and what follows the blank after it.
inline std::pair<std::string_view, std::string_view> Word(std::string_view text) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return {text, {}};
  return {text.substr(0, blank), text.substr(blank + 1)};
}

// A number as C reads it with base 0 (so 0x401000, 4096 and -30 all work), kept to its
// low 32 bits; text that is not a number gives 0.
inline std::int32_t Number(std::string_view text) {
  std::string bounded(text.substr(0, 64));
  const long long value = std::strtoll(bounded.c_str(), nullptr, 0);
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<unsigned long long>(value)));
}

// The numbers of a line, blank-separated.
inline std::vector<std::int32_t> Numbers(std::string_view text) {
  std::vector<std::int32_t> out;
  while (!text.empty()) {
    auto [word, rest] = Word(text);
    if (!word.empty()) out.push_back(Number(word));
    text = rest;
  }
  return out;
}

// The package broke a rule: say which, with what was expected and seen, and stop so that
// libFuzzer keeps the input.
[[noreturn]] inline void Fail(const std::string& rule, const std::string& expected,
                              const std::string& actual) {
  std::fprintf(stderr, "\n*** %s\n    expected: %s\n    actual:   %s\n", rule.c_str(),
               expected.c_str(), actual.c_str());
  std::abort();
}

template <class T>
std::string Show(const T& value) {
  if constexpr (std::is_convertible_v<T, std::string_view>) {
    std::string out = "\"";
    for (unsigned char c : std::string_view(value)) {
      if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
        out += static_cast<char>(c);
      } else {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        out += escaped;
      }
    }
    return out + "\"";
  } else {
    return std::to_string(value);
  }
}

template <class T>
void Expect(const char* rule, const T& expected, const T& actual) {
  if (!(expected == actual)) Fail(rule, Show(expected), Show(actual));
}

}  // namespace fuzz
