#include "ide/CommandTable.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <stdexcept>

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

// Whether a written word is the name's word, letter case aside (names are lower case).
bool SameWord(const Word& written, const std::string& nameWord) {
  return !written.quoted && written.text.size() == nameWord.size() &&
         std::equal(nameWord.begin(), nameWord.end(), written.text.begin(), [](char n, char w) {
           return n == static_cast<char>(std::tolower(static_cast<unsigned char>(w)));
         });
}
// The text from column `column` on, in lines that end by column kHelpWidth.
constexpr std::size_t kHelpWidth = 100;
std::string Wrapped(const std::string& text, std::size_t column) {
  std::istringstream words(text);
  std::string result, line;
  for (std::string word; words >> word;) {
    if (!line.empty() && column + line.size() + 1 + word.size() > kHelpWidth) {
      result += "  " + line + "\n" + std::string(column - 2, ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return result + "  " + line;
}
}  // namespace

void CommandTable::Add(Command command) {
  std::vector<std::string> words = NameWords(Lower(command.name));
  if (words.empty()) throw std::invalid_argument("a command needs a name");
  byFirstWord_[words.front()].push_back(commands_.size());
  std::string& usage = usages_[command.name];
  usage += (usage.empty() ? "" : " or ") + command.Usage();
  nameWords_.push_back(std::move(words));
  commands_.push_back(std::move(command));
}

const Command* CommandTable::Find(const std::vector<Word>& words, std::size_t* nameWords) const {
  const Command* best = nullptr;
  std::size_t bestLength = 0;
  auto family = words.empty() || words.front().quoted
                    ? byFirstWord_.end()
                    : byFirstWord_.find(Lower(words.front().text));
  if (family != byFirstWord_.end()) {
    for (std::size_t index : family->second) {
      const std::vector<std::string>& name = nameWords_[index];
      if (name.size() > words.size() || name.size() <= bestLength) continue;
      bool match = true;
      for (std::size_t i = 1; i < name.size() && match; ++i)
        match = SameWord(words[i], name[i]);
      if (match) {
        best = &commands_[index];
        bestLength = name.size();
      }
    }
  }
  if (nameWords) *nameWords = bestLength;
  return best;
}

std::vector<std::string> CommandTable::NamesStartingWith(const std::string& first) const {
  std::vector<std::string> names;
  auto family = byFirstWord_.find(Lower(first));
  if (family != byFirstWord_.end())
    for (std::size_t index : family->second)
      names.push_back(commands_[index].name);
  return names;
}

const std::string& CommandTable::UsageOf(const std::string& name) const {
  static const std::string none;
  auto it = usages_.find(name);
  return it == usages_.end() ? none : it->second;
}

std::string CommandTable::Help() const {
  std::size_t width = 0;
  for (const Command& command : commands_)
    width = std::max(width, command.Usage().size());
  std::string text;
  std::string group;
  for (const Command& command : commands_) {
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
    AddLiveCommands(t);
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
