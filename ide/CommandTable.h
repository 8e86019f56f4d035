// The session language's commands: each with its name (one word, or two for a family
// such as "show window"), how it is written, a one-line description for the help, and
// its handler.
//
// A command line is matched by its leading words against the names, the longest name
// first, so "show tree" and "show" can both be commands.  Commands that act in the
// running IDE start it first when it has not started (needsIde); describing programs,
// files and settings does not.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ide/Arguments.h"
#include "ide/Script.h"

namespace ide {

class Session;

struct Command {
  std::string group;  // the help's heading it is listed under
  std::string name;
  std::string syntax;  // what follows the name, e.g. "PROGRAM [as NAME]"
  std::string summary;
  std::function<void(Session&, Arguments&)> run;
  bool needsIde = true;
  // Not shown before its output when a script's commands are shown.
  bool quiet = false;
  // More for the help, under the summary.
  std::string details = {};

  std::string Usage() const { return syntax.empty() ? name : name + " " + syntax; }
};

class CommandTable {
 public:
  void Add(Command command);
  // The command that the words begin with and the number of words its name takes; null
  // when none matches.
  const Command* Find(const std::vector<Word>& words, std::size_t* nameWords) const;
  // The names of the commands that begin with this first word, for a hint.
  std::vector<std::string> NamesStartingWith(const std::string& first) const;
  const std::vector<Command>& All() const { return commands_; }
  // How a command of that name is written, every form of it ("set A on|off or set B TEXT").
  std::string UsageOf(const std::string& name) const;
  // Every command under its group's heading, one line each.
  std::string Help() const;

 private:
  std::vector<Command> commands_;
  // Each command's name split into its words, once: every command line is matched
  // against every name.
  std::vector<std::vector<std::string>> nameWords_;
  std::size_t longestName_ = 0;
};

// The table of every command of the language, made once.
const CommandTable& Commands();

// Each family of commands adds itself to the table.
void AddProgramCommands(CommandTable& table);
void AddDebuggerCommands(CommandTable& table);
void AddEditorCommands(CommandTable& table);
void AddUserCommands(CommandTable& table);
void AddOptionsCommands(CommandTable& table);
void AddShowCommands(CommandTable& table);
void AddSessionCommands(CommandTable& table);

}  // namespace ide
