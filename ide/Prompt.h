// The interactive prompt of a person at a terminal, read with GNU readline: the line can
// be edited, the commands of this session and of earlier ones come back with the arrow
// keys, and TAB completes command names, process, program and file names and the words
// a command's usage spells out (Completion.h).  A build without readline (the Windows
// one) reads plain lines instead (platform/PlainPrompt.cpp), with neither history nor
// completion.
//
// The history is kept in $HOME/.tobrane_history, or in the password database's home
// when HOME is not set; a command line goes there as soon as it is read, so that a
// session that ends abruptly keeps it, and the file keeps the last 1000.  When the file
// cannot be read or written the prompt says so once and goes on without it.  Only the
// command lines go into the history, not a here-document's lines, and a line the same
// as the one before it only once.
#pragma once

#include <optional>
#include <string>

#include "ide/Script.h"

namespace ide {

class Session;

class ReadlinePrompt : public LineSource {
 public:
  // One prompt at a time: readline's state is the process's.
  explicit ReadlinePrompt(Session& session);
  ~ReadlinePrompt() override;
  ReadlinePrompt(const ReadlinePrompt&) = delete;
  ReadlinePrompt& operator=(const ReadlinePrompt&) = delete;

  // The prompt the next line is read with; lines read at kCommandPrompt are commands.
  void SetPrompt(const char* prompt) { prompt_ = prompt; }
  bool ReadLine(std::string& line) override;

  // Where the history is kept; nothing when there is no home to keep it in.
  static std::optional<std::string> HistoryFile();

 private:
  void Remember(const std::string& line);
  void HistoryFailed(const char* what, int error);

  std::string prompt_;
  std::optional<std::string> historyFile_;
};

}  // namespace ide
