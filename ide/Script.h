// Session scripts: plain text, one command a line.
//
//   # a comment: from a '#' that begins a word to the end of the line
//   start demo as p1
//   code 0x401000 0x40 "C:\demo\main.c" 12      quoted words keep their blanks
//   error p1 0x401010 <<END                     a here-document: the lines up to END
//   Access overrun                              are the command's text, verbatim
//    0x00401010 writes past the block           (leading blanks kept)
//   END
//
// Words are separated by blanks or tabs.  A quoted word runs to the next lone double
// quote; inside it "" stands for one double quote and nothing else is special, so
// backslashes in file names need no escaping.  A word "<<NAME" at the end of a line
// begins a here-document that ends at the first line that is exactly NAME (trailing
// blanks aside).  A CR before a line's LF is dropped, so scripts saved with CR LF line
// ends read the same.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ide/SessionError.h"

namespace ide {

struct Word {
  std::string text;
  bool quoted = false;
  friend bool operator==(const Word&, const Word&) = default;
};

// One line split into words.  hereDocumentEnd is the terminator named by a trailing
// "<<NAME", if any.
struct SplitLine {
  std::vector<Word> words;
  std::optional<std::string> hereDocumentEnd;
};

// Raises SessionError for a quote that is not closed, a "<<" that is not the last word
// or names no terminator.
SplitLine SplitWords(std::string_view line);

// One command as read from a script.
struct ScriptCommand {
  std::string file;  // the script's name, as given
  int line = 0;      // the line the command begins on, from 1
  std::vector<Word> words;
  std::optional<std::vector<std::string>> hereDocument;
  // The lines as written (the command line, the here-document and its terminator), so
  // that a transcript can show them.
  std::vector<std::string> written;
};

// A failure at a place in a script: "file:line: what".
class ScriptError : public SessionError {
 public:
  ScriptError(const std::string& file, int line, const std::string& what)
      : SessionError(file + ":" + std::to_string(line) + ": " + what) {}
};

// Where a reader's lines come from: a stream, or a line editor at a prompt.
class LineSource {
 public:
  virtual ~LineSource() = default;
  // The next line without its line end; false at the end of the input.
  virtual bool ReadLine(std::string& line) = 0;
};

class ScriptReader {
 public:
  ScriptReader(std::istream& in, std::string name);
  ScriptReader(LineSource& source, std::string name) : source_(source), name_(std::move(name)) {}

  const std::string& Name() const { return name_; }

  // Runs before each line of a here-document is read (an interactive prompt shows
  // its continuation there).
  void SetBeforeHereDocumentLine(std::function<void()> hook) { beforeBodyLine_ = std::move(hook); }

  // The next command, blank and comment-only lines skipped; nothing at the end of the
  // input.  A malformed line raises ScriptError naming its line; reading goes on after
  // it.  A here-document that never ends raises ScriptError naming the line it began on.
  std::optional<ScriptCommand> Next();

 private:
  bool ReadLine(std::string& line);

  std::unique_ptr<LineSource> ownSource_;  // the stream's, when read from a stream
  LineSource& source_;
  std::string name_;
  int line_ = 0;
  std::function<void()> beforeBodyLine_;
};

}  // namespace ide
