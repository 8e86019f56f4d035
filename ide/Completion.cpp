/*
 * Works out what can stand at the cursor by reading the usage strings of the command table as a
 * small grammar. Completions splits the line before the word being typed and finds the command;
 * ParseUsage turns its syntax into a flat list of places, and Reachable steps through that list
 * once for each argument already given. Literal alternatives at the places reached are offered as
 * they are, while placeholders are replaced with values from the session. What does not begin with
 * the typed text is dropped at the end.
 */
#include "ide/Completion.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "ide/CommandTable.h"
#include "ide/Script.h"
#include "ide/Session.h"
#include "ide/Views.h"
#include "vcl/Component.h"

namespace ide {

namespace {

bool StartsWithLetterCaseAside(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

// An upper-case word of a usage stands for something the user supplies.
bool IsPlaceholder(std::string_view word) {
  // A single lower-case letter makes a word literal, so LogBreakpointMessages is offered as it
  // stands.
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isupper(static_cast<unsigned char>(c)) != 0;
  });
}

// One word of a usage: its alternatives ("on|off"), whether it repeats ("FILE..."), and
// where the optional part it begins ends ("[as NAME]": after NAME), if it begins one.
struct UsageWord {
  std::vector<std::string> alternatives;
  bool repeats = false;
  std::size_t optionalEnd = 0;  // 0: begins no optional part
};

// Splits at blanks and strips the brackets and dots into fields. "PROGRAM [as NAME] [with
// FAULT...]" gives five words, 0 to 4: "as" at 1 has optionalEnd 3, "with" at 3 has optionalEnd 5,
// and FAULT at 4 repeats.
std::vector<UsageWord> ParseUsage(const std::string& syntax) {
  std::vector<UsageWord> words;
  std::size_t optionalStart = 0;
  bool inOptional = false;
  for (std::size_t at = 0; at < syntax.size();) {
    const std::size_t end = std::min(syntax.find(' ', at), syntax.size());
    std::string word = syntax.substr(at, end - at);
    at = end + 1;
    // A here-document mark is not an argument on the line, so it takes no place; doubled blanks
    // yield empty words.
    if (word.empty() || word.starts_with("<<")) continue;
    UsageWord usage;
    if (word.starts_with('[')) {
      word.erase(0, 1);
      inOptional = true;
      // One start is remembered at a time, so optional parts must not nest.
      optionalStart = words.size();
    }
    const bool closes = word.ends_with(']');
    if (closes) word.pop_back();
    if (word.ends_with("...")) {
      usage.repeats = true;
      word.resize(word.size() - 3);
    }
    for (std::size_t from = 0; from <= word.size();) {
      const std::size_t bar = std::min(word.find('|', from), word.size());
      usage.alternatives.push_back(word.substr(from, bar - from));
      from = bar + 1;
    }
    words.push_back(std::move(usage));
    if (closes && inOptional) {
      // The end is the index after the part's last word, which is where leaving it out leads.
      words[optionalStart].optionalEnd = words.size();
      inOptional = false;
    }
  }
  return words;
}

// The usage's words that can stand after `typed` words of arguments.
std::set<std::size_t> Reachable(const std::vector<UsageWord>& usage, std::size_t typed) {
  // Adds the places reached by leaving optional parts out, one after another. In the usage of
  // "start", place 1 brings in 3 and then 5, the end. The inner loop ends because optionalEnd lies
  // beyond the word that holds it.
  auto close = [&](std::set<std::size_t> places) {
    for (std::size_t place : std::set<std::size_t>(places))
      for (std::size_t p = place; p < usage.size() && usage[p].optionalEnd;) {
        p = usage[p].optionalEnd;
        places.insert(p);
      }
    return places;
  };
  std::set<std::size_t> places = close({0});
  // Typed words are counted, not compared with the usage. Each one moves every place forward by
  // one, and a repeating word also keeps its own place open. A place at the end has no successor,
  // so too many words leave the set empty.
  for (std::size_t i = 0; i < typed; ++i) {
    std::set<std::size_t> next;
    for (std::size_t place : places)
      if (place < usage.size()) {
        next.insert(place + 1);
        if (usage[place].repeats) next.insert(place);
      }
    places = close(std::move(next));
  }
  return places;
}

// A family's first word comes up once for each of its commands; the set in Completions removes the
// repeats.
std::vector<std::string> FirstWords() {
  std::vector<std::string> words;
  for (const Command& command : Commands().All())
    words.push_back(command.name.substr(0, command.name.find(' ')));
  return words;
}

// What a placeholder of a command's usage stands for, in this session.
std::vector<std::string> PlaceholderValues(Session& session, const std::string& command,
                                           const std::string& placeholder) {
  if (placeholder == "PROCESS") return session.ProcessNames();
  if (placeholder == "PROGRAM" || (placeholder == "NAME" && command == "program"))
    return session.ProgramNames();
  if (placeholder == "FILE" || (placeholder == "NAME" && command == "file"))
    return session.FileNames();
  if (placeholder == "COMMAND") return FirstWords();
  std::vector<std::string> values;
  if (placeholder == "OPTION")
    for (const ProjectSwitch& s : ProjectSwitches())
      values.push_back(s.name);
  if (placeholder == "CONTROL")
    if (const sim::ProjectOptionsDialog* dialog = session.OpenOptionsDialog())
      for (int p = 0; p < dialog->PageCount(); ++p)
        for (int c = 0; c < dialog->Page(p).ComponentCount(); ++c)
          values.push_back(dialog->Page(p).Components(c)->Name().str());
  // Menu items are asked for only while the IDE is started and the session is not shut down;
  // otherwise ITEM has no values.
  if (placeholder == "ITEM" && !session.ShutDown() && session.IdeStarted())
    for (const sim::MenuLine& line : session.Host().Ide().MainMenuLines())
      if (!line.name.empty()) values.push_back(line.name);
  // A placeholder with no case above, such as ADDRESS, gets an empty list.
  return values;
}

// A word as a script writes it.
std::string Written(const std::string& word) {
  // Words that would not read back as one plain word are quoted, the empty one included.
  const bool plain = !word.empty() && word.find_first_of(" \t\"") == std::string::npos &&
                     !word.starts_with('#') && !word.starts_with("<<");
  return plain ? word : Quote(word);
}

}  // namespace

std::vector<std::string> Completions(Session& session, std::string_view line,
                                     std::size_t wordStart) {
  // substr throws when it starts past the end, hence the clamp.
  wordStart = std::min(wordStart, line.size());
  const bool quoted = wordStart > 0 && line[wordStart - 1] == '"';
  const std::string_view typed = line.substr(wordStart);
  std::vector<Word> words;
  try {
    // An opening quote belongs to the word being typed and is cut off with it; left in, it would
    // be an unclosed quote. For start "my with wordStart 7, only the first six characters are
    // split.
    words = SplitWords(line.substr(0, quoted ? wordStart - 1 : wordStart)).words;
  } catch (const SessionError&) {
    return {};  // nothing sensible completes a malformed line
  }
  std::vector<std::string> candidates;
  if (words.empty()) {
    candidates = FirstWords();
  } else {
    // The second words of the family the first word begins.
    if (words.size() == 1)
      for (const std::string& name : Commands().NamesStartingWith(words.front().text))
        if (const std::size_t blank = name.find(' '); blank != std::string::npos)
          candidates.push_back(name.substr(blank + 1));
    std::size_t nameWords = 0;
    if (const Command* found = Commands().Find(words, &nameWords))
      for (const Command& form : Commands().All()) {
        // A name can be added several times with different syntax, as "set" is, so the candidates
        // of all its forms are joined.
        if (form.name != found->name) continue;
        const std::vector<UsageWord> usage = ParseUsage(form.syntax);
        // For "start calc " one argument is typed, so places 1, 3 and 5 are reached: "as" and
        // "with" are offered, and 5 is past the last word.
        for (std::size_t place : Reachable(usage, words.size() - nameWords)) {
          if (place >= usage.size()) continue;
          for (const std::string& alternative : usage[place].alternatives) {
            if (!IsPlaceholder(alternative)) {
              candidates.push_back(alternative);
              continue;
            }
            for (std::string& value : PlaceholderValues(session, form.name, alternative))
              candidates.push_back(std::move(value));
          }
        }
      }
  }
  // The prefix is compared with the bare candidate, before quoting, because typed does not include
  // its opening quote.
  std::set<std::string> offered;
  for (const std::string& candidate : candidates)
    if (StartsWithLetterCaseAside(candidate, typed))
      offered.insert(quoted ? candidate : Written(candidate));
  return {offered.begin(), offered.end()};
}

}  // namespace ide
