/*
 * Turns a script or typed lines into commands. Next takes lines from ReadLine, which reads either
 * a stream or a line source, splits them with SplitWords and gathers the here-document that may
 * follow. A line that is merely malformed raises an error and the next call goes on after it,
 * while a passed limit or a failed read goes through GiveUp and ends the reading for good.
 */
#include "ide/Script.h"

#include <ios>
#include <streambuf>

namespace ide {

namespace {
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Lets a closing line match in spite of blanks after it; blanks before it still count, so an
// indented END does not close the text.
std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}
}  // namespace

// For example, file "a ""b""" <<END # note gives the words file and a "b", with END as the
// here-document's end.
SplitLine SplitWords(std::string_view line) {
  SplitLine result;
  std::size_t i = 0;
  while (i < line.size()) {
    if (IsBlank(line[i])) {
      ++i;
      continue;
    }
    // Reached only where a word would begin, so a#b stays one word. It also comes before the check
    // below, which lets a comment follow <<END.
    if (line[i] == '#') break;
    if (result.hereDocumentEnd)
      throw SessionError("a here-document's \"<<" + Excerpt(*result.hereDocumentEnd) +
                         "\" must be the last word of its line");
    Word word;
    if (line[i] == '"') {
      word.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '"') {
          // A doubled quote stands for one quote and the word goes on; a single one closes it.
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
      if (!closed) throw SessionError("a quoted word is not closed: \"" + Excerpt(word.text));
      if (i < line.size() && !IsBlank(line[i]))
        throw SessionError("a quoted word must be followed by a blank: \"" + Excerpt(word.text) +
                           "\"" + Excerpt(line.substr(i, 1)));
      // Quoted words are stored here and skip the test for <<, so "<<END" in quotes is an ordinary
      // word, and "" is a word with no text.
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

// Always throws, and callers rely on not getting control back. The flag makes each later ReadLine
// return false, so Next then reports the end of the input.
void ScriptReader::GiveUp(int line, const std::string& what) {
  // Nothing after this point could be trusted to start where a command starts.
  givenUp_ = true;
  throw ScriptError(name_, line, what);
}

bool ScriptReader::ReadStreamLine(std::string& line, bool& tooLong) {
  // The stream buffer itself, not getline: getline grows the line without bound, and
  // the stream swallows the file buffer's read error and reports it as the end.
  std::streambuf& input = *in_->rdbuf();
  // Tells an empty line from the end of the input: a lone newline returns true with no text, and
  // so does a last line that lacks its newline.
  bool any = false;
  line.reserve(128);  // most lines are shorter: one allocation, not one per doubling
  try {
    for (int c; (c = input.sbumpc()) != std::streambuf::traits_type::eof();) {
      any = true;
      if (c == '\n') break;
      // One byte over the limit may still be the CR of a CR LF.
      if (line.size() > limits_.lineBytes) {
        // With a limit of 10, eleven bytes are held and a twelfth that is no newline stops the
        // reading, so a huge line never fills memory.
        tooLong = true;
        break;
      }
      line += static_cast<char>(c);
    }
  } catch (const std::ios_base::failure& e) {
    line.clear();
    // line_ counts only lines read completely, so the one that failed is the next.
    GiveUp(line_ + 1, "the script cannot be read: " + e.code().message());
  }
  return any;
}

bool ScriptReader::ReadLine(std::string& line) {
  line.clear();
  if (givenUp_) return false;
  bool tooLong = false;
  // A line editor holds the whole line already; its length is checked as a stream's.
  if (!(in_ ? ReadStreamLine(line, tooLong) : source_->ReadLine(line))) return false;
  ++line_;
  // Done before the length check, so that a CR LF ending does not count against the limit.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (tooLong || line.size() > limits_.lineBytes) {
    line.clear();
    line.shrink_to_fit();
    GiveUp(line_, "the line is longer than " + SizeText(limits_.lineBytes) +
                      "; the script is read no further");
  }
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
    // Blank and comment lines are skipped, but a line holding just <<END goes on to the error
    // below.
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
      std::size_t bodyBytes = 0;
      bool ended = false;
      std::string bodyLine;
      while (true) {
        // Runs before the closing line too, since nobody knows yet which line that will be.
        if (beforeBodyLine_) beforeBodyLine_();
        if (!ReadLine(bodyLine)) break;
        // Compared before anything is counted, so the closing line uses up neither limit.
        if (TrimTrailingBlanks(bodyLine) == end) {
          command.written.push_back(bodyLine);
          ended = true;
          break;
        }
        // The added one stands for the newline, so empty lines count as well: "ab" and an empty
        // line make 4 bytes.
        bodyBytes += bodyLine.size() + 1;
        if (bodyBytes > limits_.hereDocumentBytes)
          GiveUp(command.line, "the here-document begun here is longer than " +
                                   SizeText(limits_.hereDocumentBytes) +
                                   "; the script is read no further");
        if (body.size() == limits_.hereDocumentLines)
          GiveUp(command.line, "the here-document begun here has more than " +
                                   std::to_string(limits_.hereDocumentLines) +
                                   " lines; the script is read no further");
        command.written.push_back(bodyLine);
        body.push_back(bodyLine);
      }
      // Reached without the closing line only when the input ended; the error names the line where
      // the command began.
      if (!ended)
        throw ScriptError(
            name_, command.line,
            "the here-document begun here never ends: no line \"" + Excerpt(end) + "\" follows");
      command.hereDocument = std::move(body);
    }
    return command;
  }
  return std::nullopt;
}

}  // namespace ide
