#include "ide/Script.h"

namespace ide {

namespace {
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}
}  // namespace

SplitLine SplitWords(std::string_view line) {
  SplitLine result;
  std::size_t i = 0;
  while (i < line.size()) {
    if (IsBlank(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    if (result.hereDocumentEnd)
      throw SessionError("a here-document's \"<<" + *result.hereDocumentEnd +
                         "\" must be the last word of its line");
    Word word;
    if (line[i] == '"') {
      word.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            word.text += '"';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        word.text += line[i++];
      }
      if (!closed) throw SessionError("a quoted word is not closed: \"" + word.text);
      if (i < line.size() && !IsBlank(line[i]))
        throw SessionError("a quoted word must be followed by a blank: \"" + word.text + "\"" +
                           std::string(1, line[i]));
      result.words.push_back(std::move(word));
      continue;
    }
    while (i < line.size() && !IsBlank(line[i]))
      word.text += line[i++];
    if (word.text.starts_with("<<")) {
      std::string end = word.text.substr(2);
      if (end.empty()) throw SessionError("\"<<\" must name the line that ends the here-document");
      result.hereDocumentEnd = std::move(end);
      continue;
    }
    result.words.push_back(std::move(word));
  }
  return result;
}

namespace {
class StreamLines : public LineSource {
 public:
  explicit StreamLines(std::istream& in) : in_(in) {}
  bool ReadLine(std::string& line) override { return static_cast<bool>(std::getline(in_, line)); }

 private:
  std::istream& in_;
};
}  // namespace

ScriptReader::ScriptReader(std::istream& in, std::string name)
    : ownSource_(std::make_unique<StreamLines>(in)), source_(*ownSource_), name_(std::move(name)) {}

bool ScriptReader::ReadLine(std::string& line) {
  if (!source_.ReadLine(line)) return false;
  ++line_;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::optional<ScriptCommand> ScriptReader::Next() {
  std::string text;
  while (ReadLine(text)) {
    SplitLine split;
    try {
      split = SplitWords(text);
    } catch (const SessionError& e) {
      throw ScriptError(name_, line_, e.what());
    }
    if (split.words.empty() && !split.hereDocumentEnd) continue;
    ScriptCommand command;
    command.file = name_;
    command.line = line_;
    command.words = std::move(split.words);
    command.written.push_back(text);
    if (command.words.empty())
      throw ScriptError(name_, line_, "a here-document needs a command in front of it");
    if (split.hereDocumentEnd) {
      const std::string& end = *split.hereDocumentEnd;
      std::vector<std::string> body;
      bool ended = false;
      std::string bodyLine;
      while (true) {
        if (beforeBodyLine_) beforeBodyLine_();
        if (!ReadLine(bodyLine)) break;
        command.written.push_back(bodyLine);
        if (TrimTrailingBlanks(bodyLine) == end) {
          ended = true;
          break;
        }
        body.push_back(bodyLine);
      }
      if (!ended)
        throw ScriptError(
            name_, command.line,
            "the here-document begun here never ends: no line \"" + end + "\" follows");
      command.hereDocument = std::move(body);
    }
    return command;
  }
  return std::nullopt;
}

}  // namespace ide
