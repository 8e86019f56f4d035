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
//
// Reading is bounded, so that an input without line ends (/dev/zero, a binary file
// given by mistake) or a here-document that never stops growing cannot take the
// machine's memory: a line may hold 16 MiB, a here-document 16 MiB in at most 1,048,576
// lines (a leak summary of a hundred thousand lines is some 4 MB).  Past a limit, and
// when the input cannot be read at all (a directory, an I/O error), the reader raises
// ScriptError naming the line and reads that input no further.
#pragma once

#include <cstddef>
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

// How much one command may take as it is read.
struct ReadLimits {
  std::size_t lineBytes = std::size_t{16} << 20;  // a line, without its line end
  // A here-document's lines, each counted with its line end, and how many there are.
  std::size_t hereDocumentBytes = std::size_t{16} << 20;
  std::size_t hereDocumentLines = std::size_t{1} << 20;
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
  ScriptReader(std::istream& in, std::string name, ReadLimits limits = {})
      : in_(&in), name_(std::move(name)), limits_(limits) {}
  ScriptReader(LineSource& source, std::string name, ReadLimits limits = {})
      : source_(&source), name_(std::move(name)), limits_(limits) {}

  const std::string& Name() const { return name_; }

  // Runs before each line of a here-document is read (an interactive prompt shows
  // its continuation there).
  void SetBeforeHereDocumentLine(std::function<void()> hook) { beforeBodyLine_ = std::move(hook); }

  // The next command, blank and comment-only lines skipped; nothing at the end of the
  // input.  A malformed line raises ScriptError naming its line; reading goes on after
  // it.  A here-document that never ends raises ScriptError naming the line it began on.
  // A line or here-document past its limit, or an input that cannot be read, raises
  // ScriptError too, and from then on the input has ended.
  std::optional<ScriptCommand> Next();
  // Whether the input was given up (past a limit, or unreadable): nothing more will be
  // read from it, and a prompt reading it cannot go on either.
  bool GivenUp() const { return givenUp_; }

 private:
  bool ReadLine(std::string& line);
  // A line of the stream, read no further than the limit allows: tooLong when the line
  // goes on past it.  False at the end of the stream.
  bool ReadStreamLine(std::string& line, bool& tooLong);
  [[noreturn]] void GiveUp(int line, const std::string& what);

  std::istream* in_ = nullptr;    // the lines come from a stream,
  LineSource* source_ = nullptr;  // or from a line editor
  std::string name_;
  ReadLimits limits_;
  int line_ = 0;
  bool givenUp_ = false;
  std::function<void()> beforeBodyLine_;
};

}  // namespace ide
