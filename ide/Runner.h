// Running commands: one at a time through the command table, a whole script, or an
// interactive prompt.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "ide/Script.h"
#include "ide/Session.h"

namespace ide {

// Runs one command: starts the IDE first when the command needs it, runs the handler,
// then what the IDE does between two commands (Session::AfterCommand).  Raises
// SessionError with the command's name in front of what went wrong, also for
// exceptions that the host or the package raised while it ran.
void Execute(Session& session, const ScriptCommand& command);

// The prompts, before a command and before a here-document's line.
inline constexpr const char* kCommandPrompt = "tobrane> ";
inline constexpr const char* kContinuationPrompt = "....> ";

struct RunOptions {
  // Show each command, as written, before its output.
  bool echo = true;
  // Show a failure and go on with the next command, instead of stopping.
  bool keepGoing = false;
  // Show a prompt before each command, and before each here-document line when
  // continuationPrompts is set too.
  bool prompt = false;
  bool continuationPrompts = false;
  // Where a prompt goes: a line editor that shows the prompt itself takes it; without
  // one, it is written to the session's output.
  std::function<void(const char* prompt)> showPrompt = {};
  // Asked after each command and at the end of the input: why the run must stop now (a
  // signal came), or nothing.
  std::function<std::optional<std::string>()> interrupted = {};
};

enum class RunResult {
  Finished,     // the input ended
  Quit,         // a "quit" command
  Failed,       // a command failed and keepGoing was off, the input could not be read
                // (or went past its limits), or the session's output could not be written
  Interrupted,  // options.interrupted gave a reason to stop
};

// Runs the reader's commands.  A failure is written to err as "FILE:LINE: what is
// wrong", in one line of plain text (Printable), and so is the reason an interruption
// gives.  Output goes to the session's stream, which is flushed after each command and
// before err is written; once it has failed (its badbit set) the run ends, and saying
// why is the caller's, who knows the stream.
RunResult Run(Session& session, ScriptReader& reader, const RunOptions& options, std::ostream& err);

}  // namespace ide
