#include "ide/Runner.h"

#include <exception>

#include "ide/CommandTable.h"

namespace ide {

namespace {
std::string UnknownCommand(const ScriptCommand& command) {
  const std::string& first = command.words.front().text;
  std::vector<std::string> family = Commands().NamesStartingWith(first);
  if (family.empty())
    return "unknown command '" + Excerpt(first) + "' (\"help\" lists the commands)";
  std::string written = first;
  if (command.words.size() > 1) written += " " + command.words[1].text;
  std::string names;
  for (const std::string& name : family)
    if (names.find(name) == std::string::npos) names += (names.empty() ? "" : ", ") + name;
  return "unknown command '" + Excerpt(written) + "'; the commands beginning with '" +
         Excerpt(first) + "' are " + names;
}

// The IDE's own work after a command must not hide what the command itself reported.
void AfterCommandQuietly(Session& session) {
  // Everything is swallowed because the caller is about to throw the command's own error, which
  // must be the one reported.
  try {
    session.AfterCommand();
  } catch (...) {
  }
}

// Runs a command that was looked up already (found may be null: an unknown command).
void ExecuteFound(Session& session, const ScriptCommand& command, const Command* found,
                  std::size_t nameWords) {
  // Thrown before the IDE is started, and AfterCommand is not run.
  if (!found) throw SessionError(UnknownCommand(command));
  try {
    // Inside the try, so a failed start is also reported under the command's name.
    if (found->needsIde) session.EnsureIdeStarted();
    Arguments args(command, nameWords, Commands().UsageOf(found->name));
    found->run(session, args);
  } catch (const std::exception& e) {
    AfterCommandQuietly(session);
    throw SessionError(found->name + ": " + e.what());
  } catch (...) {
    AfterCommandQuietly(session);
    throw SessionError(found->name + ": an exception of an unknown kind");
  }
  // A separate try, so that a failure here is not blamed on the handler, which has already
  // succeeded.
  try {
    session.AfterCommand();
  } catch (const std::exception& e) {
    throw SessionError(found->name +
                       ": after the command, the IDE's idle-time update failed: " + e.what());
  }
}
}  // namespace

void Execute(Session& session, const ScriptCommand& command) {
  std::size_t nameWords = 0;
  const Command* found = Commands().Find(command.words, &nameWords);
  ExecuteFound(session, command, found, nameWords);
}

RunResult Run(Session& session, ScriptReader& reader, const RunOptions& options,
              std::ostream& err) {
  std::ostream& out = session.Out();
  auto fail = [&](const std::string& message) {
    out.flush();
    err << Printable(message) << "\n";
    err.flush();
    return !options.keepGoing;
  };
  auto prompt = [&](const char* text) {
    if (options.showPrompt)
      options.showPrompt(text);
    else
      out << text << std::flush;
  };
  if (options.prompt && options.continuationPrompts)
    reader.SetBeforeHereDocumentLine([&] { prompt(kContinuationPrompt); });
  while (true) {
    if (options.prompt) prompt(kCommandPrompt);
    // What the session wrote is out before the next line is awaited; output that could
    // not be written is lost, and so would be everything after it.
    if (!out.flush()) return RunResult::Failed;
    std::optional<ScriptCommand> command;
    try {
      command = reader.Next();
    } catch (const SessionError& e) {
      if (options.prompt && !options.continuationPrompts) out << "\n";
      // An input past its limits, or one that cannot be read, is read no further: not
      // at a prompt either, where the session would seem to end as it should.
      if (fail(e.what()) || reader.GivenUp()) return RunResult::Failed;
      continue;
    }
    if (!command) {
      if (options.prompt) out << "\n";
      if (!out.flush()) return RunResult::Failed;
      if (options.interrupted)
        if (const std::optional<std::string> why = options.interrupted()) {
          fail(reader.Name() + ": " + *why);
          return RunResult::Interrupted;
        }
      return RunResult::Finished;
    }
    std::size_t nameWords = 0;
    const Command* found = Commands().Find(command->words, &nameWords);
    if (options.echo && session.Echo() && !(found && found->quiet))
      for (const std::string& line : command->written)
        out << (options.prompt ? "" : "> ") << line << "\n";
    try {
      ExecuteFound(session, *command, found, nameWords);
    } catch (const SessionError& e) {
      if (fail(command->file + ":" + std::to_string(command->line) + ": " + e.what()))
        return RunResult::Failed;
    }
    if (!out.flush()) return RunResult::Failed;
    if (options.interrupted)
      if (const std::optional<std::string> why = options.interrupted()) {
        fail(command->file + ":" + std::to_string(command->line) + ": " + *why);
        return RunResult::Interrupted;
      }
    if (session.QuitRequested()) return RunResult::Quit;
  }
}

}  // namespace ide
