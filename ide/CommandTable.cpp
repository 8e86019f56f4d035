/*
 * Stores the commands with their names split into words, matches command lines against them and
 * prints them as help. Add keeps commands_ and nameWords_ in step, so one index serves both, and
 * tracks the longest name so that Find lowers only the words that can matter. Commands builds the
 * one table at its first call by letting the families add themselves.
 */
#include "ide/CommandTable.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace ide {

namespace {
std::string Lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> NameWords(const std::string& name) {
  std::istringstream in(name);
  std::vector<std::string> words;
  for (std::string w; in >> w;)
    words.push_back(w);
  return words;
}
// The text from column `column` on, in lines that end by column kHelpWidth.
constexpr std::size_t kHelpWidth = 100;
std::string Wrapped(const std::string& text, std::size_t column) {
  std::istringstream words(text);
  std::string result, line;
  for (std::string word; words >> word;) {
    // With column 30, a line of 64 characters still takes a word of 5 (30 + 64 + 1 + 5 = 100) but
    // not one of 6. A word too long for any line is kept whole.
    if (!line.empty() && column + line.size() + 1 + word.size() > kHelpWidth) {
      // Each line brings two blanks of its own, so padding to column - 2 aligns it; column must be
      // at least 2.
      result += "  " + line + "\n" + std::string(column - 2, ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return result + "  " + line;
}
}  // namespace

void CommandTable::Add(Command command) {
  // The name is split before the move below empties command.
  nameWords_.push_back(NameWords(command.name));
  longestName_ = std::max(longestName_, nameWords_.back().size());
  commands_.push_back(std::move(command));
}

const Command* CommandTable::Find(const std::vector<Word>& words, std::size_t* nameWords) const {
  const Command* best = nullptr;
  std::size_t bestLength = 0;
  // The line's leading words in lower case, once for all the names.
  std::vector<std::string> lower;
  for (std::size_t i = 0; i < words.size() && i < longestName_; ++i)
    lower.push_back(Lower(words[i].text));
  for (std::size_t c = 0; c < commands_.size(); ++c) {
    const Command& command = commands_[c];
    const std::vector<std::string>& name = nameWords_[c];
    // The first test keeps the indexes below in range. The second lets only a longer name replace
    // the best, so among equal names the first added wins.
    if (name.size() > words.size() || name.size() <= bestLength) continue;
    bool match = true;
    // Only the typed words are lowered, so a name must be added in lower case to be found.
    for (std::size_t i = 0; i < name.size() && match; ++i)
      match = !words[i].quoted && lower[i] == name[i];
    if (match) {
      best = &command;
      bestLength = name.size();
    }
  }
  if (nameWords) *nameWords = bestLength;
  return best;
}

std::vector<std::string> CommandTable::NamesStartingWith(const std::string& first) const {
  std::vector<std::string> names;
  const std::string lower = Lower(first);
  for (std::size_t c = 0; c < commands_.size(); ++c)
    if (nameWords_[c].front() == lower) names.push_back(commands_[c].name);
  return names;
}

std::string CommandTable::UsageOf(const std::string& name) const {
  std::string usage;
  for (const Command& command : commands_)
    if (command.name == name) usage += (usage.empty() ? "" : " or ") + command.Usage();
  return usage;
}

std::string CommandTable::Help() const {
  std::size_t width = 0;
  for (const Command& command : commands_)
    width = std::max(width, command.Usage().size());
  std::string text;
  std::string group;
  for (const Command& command : commands_) {
    // A heading appears whenever the group changes, so commands of one group must be added in a
    // row to share it.
    if (command.group != group) {
      group = command.group;
      text += "\n" + group + ":\n";
    }
    std::string usage = command.Usage();
    usage.resize(width, ' ');
    text += "  " + usage + Wrapped(command.summary, width + 4) + "\n";
    if (!command.details.empty())
      text += std::string(width + 2, ' ') + Wrapped(command.details, width + 4) + "\n";
  }
  return text;
}

const CommandTable& Commands() {
  static const CommandTable table = [] {
    CommandTable t;
    AddProgramCommands(t);
    AddDebuggerCommands(t);
    AddEditorCommands(t);
    AddUserCommands(t);
    AddOptionsCommands(t);
    AddShowCommands(t);
    AddSessionCommands(t);
    return t;
  }();
  return table;
}

}  // namespace ide
