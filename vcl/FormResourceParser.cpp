/*
 * Turns the text of a form resource into a tree of entries, one line at a time. Run decides from a
 * line's first word whether it opens an entry, closes one or sets a property of the innermost open
 * entry. The helpers then consume that line from the front through the shared rest_, so they must
 * be called in the order of the grammar. A property that opens a block takes the following lines
 * as they are until a lone '}'. The first error throws with the current line_, so no partial tree
 * is returned.
 */
#include "vcl/FormResourceParser.h"

#include <cstdint>
#include <string>

void ThrowResourceError(std::string_view owner, int line, const std::string& what) {
  throw EResourceError(std::string(owner) + " form resource, line " + std::to_string(line) + ": " +
                       what);
}

namespace {

// '\r' counts as a blank, so texts with CRLF line ends parse like those with plain '\n'.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}
bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) {
  return IsIdentStart(c) || (c >= '0' && c <= '9');
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back()))
    s.remove_suffix(1);
  return s;
}

// Prints a piece of the input for a message, with unprintable bytes escaped.
std::string Quote(std::string_view s) {
  std::string out = "'";
  for (char c : s.substr(0, 40)) {
    // Where char is signed, a byte above 0x7F would be negative, pass the < 0x20 test and index
    // hex out of bounds.
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      const char* hex = "0123456789ABCDEF";
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  if (s.size() > 40) out += "...";
  return out + "'";
}

class Parser {
 public:
  Parser(std::string_view text, std::string_view owner) : text_(text), owner_(owner) {}

  TResourceEntry Run() {
    TResourceEntry root;
    bool haveRoot = false;
    // The chain from the root to the innermost open entry. The pointers stay valid because a new
    // child is added only to the innermost entry, which can move its closed siblings but none of
    // the open entries.
    std::vector<TResourceEntry*> open;
    TResourceProperty* block = nullptr;  // the property whose block is open
    std::size_t pos = 0;
    while (pos <= text_.size()) {
      std::size_t eol = text_.find('\n', pos);
      if (eol == std::string_view::npos) eol = text_.size();
      ++line_;
      std::string_view trimmed = Trim(text_.substr(pos, eol - pos));
      // A last line without '\n' ends at size(), so pos becomes size() + 1 and the loop stops.
      pos = eol + 1;

      // Tested before comments and keywords, so a block line such as "end" or "# x" is kept as
      // data. Items are trimmed and blank lines dropped.
      if (block) {
        if (trimmed == "}")
          block = nullptr;
        else if (!trimmed.empty())
          block->value.items.emplace_back(trimmed);
        continue;
      }
      if (trimmed.empty() || trimmed.front() == '#') continue;
      rest_ = trimmed;

      std::string_view word = PeekWord();
      if (word == "object" || word == "inherited") {
        rest_.remove_prefix(word.size());
        if (haveRoot && open.empty()) Fail("text after the root's 'end'");
        // open does not yet count the new entry, so exactly kMaxResourceNesting levels, root
        // included, are accepted.
        if (static_cast<int>(open.size()) >= kMaxResourceNesting)
          Fail("components nested deeper than " + std::to_string(kMaxResourceNesting) + " levels");
        TResourceEntry entry;
        entry.inherited = word == "inherited";
        entry.line = line_;
        SkipBlanks();
        entry.name = Identifier("a component name");
        SkipBlanks();
        if (!Take(':')) Fail("':' and a class name are expected after the component name");
        SkipBlanks();
        entry.className = Identifier("a class name");
        EndOfLine();
        if (open.empty()) {
          root = std::move(entry);
          haveRoot = true;
          open.push_back(&root);
        } else {
          open.back()->children.push_back(std::move(entry));
          open.push_back(&open.back()->children.back());
        }
      } else if (word == "end") {
        rest_.remove_prefix(word.size());
        EndOfLine();
        if (open.empty()) Fail("'end' without an open object");
        open.pop_back();
      } else if (trimmed == "}") {
        Fail("'}' without an open block");
      } else {
        if (open.empty())
          Fail(haveRoot ? "text after the root's 'end'" : "'object' or 'inherited' is expected");
        TResourceProperty property;
        property.name = PropertyName();
        property.value.line = line_;
        SkipBlanks();
        if (!Take('='))
          Fail("'=' is expected after the property name '" + property.name.str() + "'");
        SkipBlanks();
        bool opensBlock = Value(property.value);
        open.back()->properties.push_back(std::move(property));
        if (opensBlock) {
          // Taken after the move into the tree, and valid while the block is open because no
          // property is added until it closes.
          block = &open.back()->properties.back();
          blockLine_ = line_;
        }
      }
    }
    if (block) {
      // Reports where the block began, since line_ is at the end of the text by now.
      line_ = blockLine_;
      Fail("the block opened here is not closed by a '}' line");
    }
    if (!open.empty()) {
      line_ = open.back()->line;
      Fail("'" + open.back()->name.str() + "' has no 'end'");
    }
    if (!haveRoot) {
      line_ = 1;
      Fail("the resource holds no object");
    }
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) { ThrowResourceError(owner_, line_, what); }

  // Consumes nothing: Run removes a keyword itself, and a property line still has its whole text
  // in rest_.
  std::string_view PeekWord() const {
    std::size_t n = 0;
    while (n < rest_.size() && IsIdentChar(rest_[n]))
      ++n;
    std::string_view word = rest_.substr(0, n);
    // A keyword stands alone or before blanks or a comment; "objective = 1" is a property.
    if (n < rest_.size() && !IsBlank(rest_[n]) && rest_[n] != '#') return {};
    return word;
  }

  void SkipBlanks() {
    while (!rest_.empty() && IsBlank(rest_.front()))
      rest_.remove_prefix(1);
  }

  bool Take(char c) {
    if (rest_.empty() || rest_.front() != c) return false;
    rest_.remove_prefix(1);
    return true;
  }

  AnsiString Identifier(const char* what) {
    if (rest_.empty() || !IsIdentStart(rest_.front()))
      Fail(std::string(what) + " is expected" + (rest_.empty() ? "" : ", not " + Quote(rest_)));
    std::size_t n = 1;
    while (n < rest_.size() && IsIdentChar(rest_[n]))
      ++n;
    AnsiString id(rest_.substr(0, n));
    rest_.remove_prefix(n);
    return id;
  }

  AnsiString PropertyName() {
    std::string name = Identifier("a property name").str();
    // No blanks are allowed around the dots: "Font.Name" is one name, while "Font .Name" fails at
    // the missing '='.
    while (Take('.'))
      name += "." + Identifier("a property name after '.'").str();
    return name;
  }

  // Blanks, then nothing or a comment.
  void EndOfLine() {
    SkipBlanks();
    if (!rest_.empty() && rest_.front() != '#') Fail("unexpected text " + Quote(rest_));
  }

  // Parses the value; true when it opens a block.
  bool Value(TPropValue& v) {
    if (rest_.empty()) Fail("a value is expected");
    char c = rest_.front();
    if (c == '"') {
      v.kind = TPropValue::String;
      v.text = String();
    } else if (c == '[') {
      v.kind = TPropValue::Set;
      rest_.remove_prefix(1);
      SkipBlanks();
      // "[]" is an empty set, but "[akLeft,]" fails because a member must follow each comma.
      if (!Take(']')) {
        for (;;) {
          SkipBlanks();
          v.items.push_back(Identifier("a set member"));
          SkipBlanks();
          if (Take(']')) break;
          if (!Take(',')) Fail("',' or ']' is expected in the set");
        }
      }
    } else if (c == '{') {
      v.kind = TPropValue::Block;
      rest_.remove_prefix(1);
      SkipBlanks();
      // Even a comment is refused after '{', unlike after the other values, which end in
      // EndOfLine.
      if (!rest_.empty()) Fail("'{' must end its line; the block's lines follow it");
      return true;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      v.kind = TPropValue::Integer;
      v.number = Number();
    } else if (IsIdentStart(c)) {
      v.kind = TPropValue::Identifier;
      v.text = Identifier("an identifier");
    } else {
      Fail("a value is expected, not " + Quote(rest_));
    }
    EndOfLine();
    return false;
  }

  AnsiString String() {
    rest_.remove_prefix(1);
    std::string text;
    for (;;) {
      // rest_ holds one line only, so a string cannot continue on the next.
      if (rest_.empty()) Fail("the string has no closing '\"'");
      char c = rest_.front();
      rest_.remove_prefix(1);
      if (c == '"') break;
      if (c == '\\') {
        if (rest_.empty() || (rest_.front() != '"' && rest_.front() != '\\'))
          Fail("unknown escape in string; only \\\" and \\\\ are escapes");
        c = rest_.front();
        rest_.remove_prefix(1);
      }
      text += c;
    }
    return AnsiString(text);
  }

  long long Number() {
    bool negative = Take('-');
    bool hex = rest_.size() >= 2 && rest_[0] == '0' && (rest_[1] == 'x' || rest_[1] == 'X');
    if (hex) rest_.remove_prefix(2);
    // The largest magnitude allowed: 2^63 for a negative number, 2^63 - 1 otherwise.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    std::uint64_t value = 0;
    int digits = 0;
    while (!rest_.empty()) {
      char c = rest_.front();
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (hex && c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        break;
      std::uint64_t base = hex ? 16 : 10;
      // Tested before multiplying, so value cannot wrap. With value 922337203685477580 and a
      // positive decimal limit, a next digit 7 just fits, while 8 lowers the quotient to ...579
      // and fails.
      if (value > (limit - static_cast<std::uint64_t>(d)) / base) Fail("number out of range");
      value = value * base + static_cast<std::uint64_t>(d);
      ++digits;
      rest_.remove_prefix(1);
    }
    if (digits == 0) Fail("digits are expected");
    // Catches "12ab", and "1F" without its 0x prefix.
    if (!rest_.empty() && IsIdentChar(rest_.front())) Fail("malformed number");
    if (!negative) return static_cast<long long>(value);
    // 2^63 has no positive long long to negate, so the minimum is returned directly.
    return value == (std::uint64_t{1} << 63) ? INT64_MIN : -static_cast<long long>(value);
  }

  // These are views, so the caller's text and owner name must outlive the parser. rest_ is the
  // unread part of the current line.
  std::string_view text_;
  std::string_view owner_;
  std::string_view rest_;
  int line_ = 0;
  int blockLine_ = 0;
};

}  // namespace

TResourceEntry ParseFormResource(std::string_view text, std::string_view owner) {
  return Parser(text, owner).Run();
}
