// The stand-in IDE's session-script reader, given any bytes as a script.  Every command
// it reads must be what the script's lines say: it begins on a later line than the one
// before, its written lines are the script's lines as they stand, its words split again
// the same way and keep their quoting rules, its here-document is the lines up to its
// terminator; a malformed line is an error naming that line, and reading goes on after
// it.  Every word is also read as a number, the way the commands read their arguments.
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "ide/Arguments.h"
#include "ide/Script.h"

namespace {

using fuzz::Expect;
using fuzz::Fail;

const char* const kName = "fuzz.session";

// The script's lines as a line reader gives them: split at LF, a CR before the LF
// dropped, no line after a final LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.pop_back();
  return text;
}

// A number as the scripts' rules write it: an optional minus, then decimal digits or
// 0x / 0X and hexadecimal digits; nothing for anything else or what does not fit in a
// signed 64-bit number.
std::optional<std::int64_t> Number(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  unsigned base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  for (char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    if (magnitude > (limit - digit) / base) return std::nullopt;
    magnitude = magnitude * base + digit;
  }
  if (negative) return magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1;
  return static_cast<std::int64_t>(magnitude);
}

std::string ShowNumber(const std::optional<std::int64_t>& n) {
  return n ? std::to_string(*n) : "nothing";
}

// The line number an error message names, or 0 when it names none of this script.
int LineOf(const std::string& message) {
  const std::string prefix = std::string(kName) + ":";
  if (!message.starts_with(prefix)) return 0;
  std::size_t at = prefix.size();
  int line = 0;
  while (at < message.size() && message[at] >= '0' && message[at] <= '9' && line < 10000000)
    line = line * 10 + (message[at++] - '0');
  return message.compare(at, 2, ": ") == 0 ? line : 0;
}

void CheckCommand(const ide::ScriptCommand& c, const std::vector<std::string>& lines) {
  Expect("the command's file", std::string(kName), c.file);
  if (c.words.empty()) Fail("a command has words", "some", "none");
  if (c.written.empty()) Fail("a command has its lines as written", "some", "none");
  for (std::size_t i = 0; i < c.written.size(); ++i) {
    const std::size_t at = static_cast<std::size_t>(c.line - 1) + i;
    if (at >= lines.size()) Fail("written lines are lines of the script", "within it", "beyond");
    Expect("a written line", lines[at], c.written[i]);
  }

  ide::SplitLine again;
  try {
    again = ide::SplitWords(c.written[0]);
  } catch (const ide::SessionError& e) {
    Fail("the command's line splits again", "its words", e.what());
  }
  if (!(again.words == c.words))
    Fail("the command's line splits again", "the same words", "others");
  for (const ide::Word& w : c.words) {
    if (!w.quoted) {
      if (w.text.empty() || w.text.find_first_of(" \t") != std::string::npos ||
          w.text.starts_with('#') || w.text.starts_with("<<"))
        Fail("an unquoted word is one run of text", "no blank, comment or <<", fuzz::Show(w.text));
    } else {
      std::string quoted = "\"";
      for (char ch : w.text)
        quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
      quoted += "\"";
      if (c.written[0].find(quoted) == std::string::npos)
        Fail("a quoted word is written quoted", fuzz::Show(quoted), fuzz::Show(c.written[0]));
    }
    Expect("a word read as a number", ShowNumber(Number(w.text)),
           ShowNumber(ide::ParseNumber(w.text)));
  }

  if (again.hereDocumentEnd) {
    if (!c.hereDocument) Fail("a here-document is read", "its lines", "none");
    Expect("here-document lines", c.written.size() - 2, c.hereDocument->size());
    for (std::size_t i = 0; i < c.hereDocument->size(); ++i) {
      Expect("a here-document line", c.written[i + 1], (*c.hereDocument)[i]);
      if (Trimmed((*c.hereDocument)[i]) == *again.hereDocumentEnd)
        Fail("a here-document ends at its first terminator", "no terminator inside", "one");
    }
    Expect("the terminator", *again.hereDocumentEnd, Trimmed(c.written.back()));
  } else {
    if (c.hereDocument) Fail("only a \"<<\" begins a here-document", "none", "one");
    Expect("lines of a plain command", std::size_t{1}, c.written.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = Lines(text);
  std::istringstream in(text);
  ide::ScriptReader reader(in, kName);
  int bodyLines = 0;
  reader.SetBeforeHereDocumentLine([&] { ++bodyLines; });

  int lastLine = 0;  // the last line a command or an error took
  for (std::size_t guard = 0; guard <= lines.size() + 1; ++guard) {
    std::optional<ide::ScriptCommand> command;
    try {
      command = reader.Next();
    } catch (const ide::ScriptError& e) {
      const int line = LineOf(e.what());
      if (line <= lastLine || line > static_cast<int>(lines.size()))
        Fail("an error names a line after the last one read", "after " + std::to_string(lastLine),
             fuzz::Show(std::string(e.what())));
      lastLine = line;
      continue;
    }
    if (!command) return 0;
    if (command->line <= lastLine)
      Fail("commands come in the script's order", "after line " + std::to_string(lastLine),
           "line " + std::to_string(command->line));
    CheckCommand(*command, lines);
    lastLine = command->line + static_cast<int>(command->written.size()) - 1;
  }
  Fail("reading ends", "at the end of the script", "more commands than lines");
}
