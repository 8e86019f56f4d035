#include "ide/Prompt.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <vector>

// readline's headers need stdio's FILE first.
#include <readline/history.h>
#include <readline/readline.h>

#include "ide/Completion.h"
#include "ide/Runner.h"
#include "ide/Session.h"
#include "ide/Signals.h"

namespace ide {

namespace {

constexpr int kHistoryLines = 1000;

// readline calls plain functions: the prompt that is reading, and what its completion
// offers for the word at hand.
Session* completing = nullptr;
std::vector<std::string> offered;

char* NextOffered(const char*, int state) {
  static std::size_t next = 0;
  if (state == 0) next = 0;
  return next < offered.size() ? strdup(offered[next++].c_str()) : nullptr;
}

char** Complete(const char* text, int start, int end) {
  rl_attempted_completion_over = 1;  // the session's names, never the disk's
  if (!completing) return nullptr;
  try {
    offered =
        Completions(*completing, std::string_view(rl_line_buffer, static_cast<std::size_t>(end)),
                    static_cast<std::size_t>(start));
  } catch (const std::exception&) {
    offered.clear();  // no completion is better than a prompt that gives up
  }
  return rl_completion_matches(text, NextOffered);
}

// Readline has set up the terminal and its own signal handlers and is about to read.  A
// Ctrl-C that came while a command ran has done what it could; a shutdown that came
// before readline could catch it ends the reading at once.
int BeforeReading() {
  signals::TakeInterrupt();
  if (signals::ShutdownSignal() != 0) rl_done = 1;
  return 0;
}

// Readline calls it while it waits for a key, as soon as it has caught a signal (and
// echoed it, and handed it to tobrane's handler) and otherwise ten times a second: a
// signal readline caught just before it began to wait is seen no later than that.  A
// Ctrl-C drops the line being typed and shows the prompt anew on a line of its own; a
// shutdown ends the reading, with whatever was typed.
int WhileWaiting() {
  if (signals::ShutdownSignal() != 0) {
    rl_done = 1;
    return 0;
  }
  if (!signals::TakeInterrupt()) return 0;
  rl_replace_line("", 0);
  rl_crlf();
  rl_on_new_line();
  rl_redisplay();
  return 0;
}

}  // namespace

std::optional<std::string> ReadlinePrompt::HistoryFile() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* user = getpwuid(geteuid());
    home = user && user->pw_dir && *user->pw_dir ? user->pw_dir : nullptr;
  }
  if (!home) return std::nullopt;
  return std::string(home) + "/.tobrane_history";
}

ReadlinePrompt::ReadlinePrompt(Session& session) : historyFile_(HistoryFile()) {
  if (completing) throw std::logic_error("one prompt at a time");
  completing = &session;
  rl_readline_name = "tobrane";
  // Words are separated by blanks only: a file name's backslashes and colons are part
  // of it, and a double quote begins a word that keeps its blanks.
  rl_basic_word_break_characters = " \t";
  rl_completer_word_break_characters = " \t";
  rl_completer_quote_characters = "\"";
  rl_attempted_completion_function = Complete;
  rl_startup_hook = BeforeReading;
  rl_event_hook = WhileWaiting;
  using_history();
  stifle_history(kHistoryLines);
  if (!historyFile_) return;
  // append_history needs the file to be there.
  const int fd = open(historyFile_->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    HistoryFailed("kept", errno);
    return;
  }
  close(fd);
  if (const int error = read_history(historyFile_->c_str())) HistoryFailed("read", error);
}

ReadlinePrompt::~ReadlinePrompt() {
  if (historyFile_) history_truncate_file(historyFile_->c_str(), kHistoryLines);
  completing = nullptr;
  offered.clear();
}

bool ReadlinePrompt::ReadLine(std::string& line) {
  char* text = readline(prompt_.c_str());
  if (text && signals::ShutdownSignal() != 0) {
    std::free(text);  // whatever was typed, the IDE shuts down
    text = nullptr;
  }
  if (!text) return false;
  line = text;
  std::free(text);
  if (prompt_ == kCommandPrompt) Remember(line);
  return true;
}

void ReadlinePrompt::Remember(const std::string& line) {
  if (line.find_first_not_of(" \t") == std::string::npos) return;
  const HIST_ENTRY* last =
      history_length > 0 ? history_get(history_base + history_length - 1) : nullptr;
  if (last && line == last->line) return;
  add_history(line.c_str());
  if (!historyFile_) return;
  if (const int error = append_history(1, historyFile_->c_str())) HistoryFailed("written", error);
}

void ReadlinePrompt::HistoryFailed(const char* what, int error) {
  std::cout.flush();
  std::cerr << "tobrane: the command history cannot be " << what << " in " << *historyFile_ << ": "
            << std::strerror(error) << "; this session's commands are kept only until it ends\n";
  historyFile_.reset();
}

}  // namespace ide
