// The session language's reading: words and quotes, comments, here-documents, numbers
// and the messages for what is malformed.
#include <gtest/gtest.h>

#include <cerrno>
#include <ios>
#include <limits>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

#include "ide/Arguments.h"
#include "ide/CommandTable.h"
#include "ide/Script.h"

namespace {

using ide::Word;

// Leaves out the quoted flag, so that a case can list its words as plain strings; the flag is
// checked by itself at the end of the first test.
std::vector<std::string> Texts(const std::vector<Word>& words) {
  std::vector<std::string> texts;
  for (const Word& w : words)
    texts.push_back(w.text);
  return texts;
}

// Each line is split by itself, without a reader, so a here-document shows only as the marker that
// would end it; its text is the reader's to collect.
TEST(SplitWords, QuotesCommentsAndHereDocumentMarkers) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
    // Null means that the line begins no here-document; the loop then requires the optional to be
    // empty, not merely to hold an empty string.
    const char* hereDocumentEnd;
  };
  // A backslash stands for itself, so a Windows path needs no escapes, and inside quotes a doubled
  // quote gives one: "say ""hi""" is read as say "hi". A # begins a comment only where a word
  // could begin: main.cpp#12 stays one word, and a # inside quotes is text. An empty pair of
  // quotes is still a word, so the x in the third quoted case stays the third word.
  const Case cases[] = {
      {"start demo as p1", {"start", "demo", "as", "p1"}, nullptr},
      {"  \tshow\t tree  ", {"show", "tree"}, nullptr},
      {R"(code 0x10 4 "C:\my files\a.c" 3)",
       {"code", "0x10", "4", R"(C:\my files\a.c)", "3"},
       nullptr},
      {R"(describe 1 "say ""hi"" # not a comment")",
       {"describe", "1", R"(say "hi" # not a comment)"},
       nullptr},
      {R"(file "" x)", {"file", "", "x"}, nullptr},
      {"show window # the rest is a comment", {"show", "window"}, nullptr},
      {"describe 1 main.cpp#12", {"describe", "1", "main.cpp#12"}, nullptr},
      {"# only a comment", {}, nullptr},
      {"error p1 0x10 <<END", {"error", "p1", "0x10"}, "END"},
      {"file a.c <<EOF   # comment after the marker", {"file", "a.c"}, "EOF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ide::SplitLine split = ide::SplitWords(c.line);
    EXPECT_EQ(Texts(split.words), c.words);
    if (c.hereDocumentEnd)
      EXPECT_EQ(split.hereDocumentEnd, std::optional<std::string>(c.hereDocumentEnd));
    else
      EXPECT_FALSE(split.hereDocumentEnd);
  }
  // Index 1 is the word after the command. The flag is the one trace left of the quotes once they
  // are taken off, and the command table needs it to tell "start" in quotes from the command
  // start.
  EXPECT_TRUE(ide::SplitWords(R"(file "a b")").words[1].quoted);
  EXPECT_FALSE(ide::SplitWords("file ab").words[1].quoted);
}

// The messages are compared whole, so a change of their wording in the splitter has to be made
// here too.
TEST(SplitWords, MalformedLinesSayWhatIsWrong) {
  const std::string longWord(1000, 'w');
  // 77 characters and three dots make 80, the longest word that the Excerpt test shows uncut.
  const std::string excerpt = std::string(77, 'w') + "...";
  struct Case {
    std::string line;
    std::string message;
  };
  // The opening quote or the << stands before the excerpt and does not count towards its 80
  // characters, so 1000 letters after it still show 77. Control bytes come out as escapes such as
  // \x1B, so that a message printed to a terminal cannot steer it.
  const Case cases[] = {
      {R"(unit 1 "C:\a.c)", R"(a quoted word is not closed: "C:\a.c)"},
      {R"(unit 1 "a"b)", R"(a quoted word must be followed by a blank: "a"b)"},
      {"error p1 1 <<END more", R"(a here-document's "<<END" must be the last word of its line)"},
      {"error p1 1 <<", R"("<<" must name the line that ends the here-document)"},
      // What is quoted is an excerpt.
      {"unit 1 \"" + longWord, "a quoted word is not closed: \"" + excerpt},
      {"unit 1 \"a\x1b\"\x07", "a quoted word must be followed by a blank: \"a\\x1B\"\\x07"},
      {"e 1 <<" + longWord + " more",
       "a here-document's \"<<" + excerpt + "\" must be the last word of its line"},
  };
  for (const Case& c : cases) {
    // Cut to 40 characters, as two of the lines hold more than 1000.
    SCOPED_TRACE(c.line.substr(0, 40));
    try {
      ide::SplitWords(c.line);
      // Reached only if the line was accepted. The macro records the failure and goes on, so the
      // cases after it still run.
      ADD_FAILURE() << "no error";
    } catch (const ide::SessionError& e) {
      // One side is a std::string, so the texts are compared and not the pointers.
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

// Two rules meet here: bytes that are not printable grow to four characters each, and the result
// must still fit the limit. The cut therefore has to be measured on the escaped text and not on
// the input.
TEST(Excerpt, LongWordsAreCutAndWhatIsNoPrintableCharacterIsEscaped) {
  const std::string eighty(80, 'w');
  struct Case {
    const char* name;
    std::string word;
    std::string shown;
  };
  // Some literals are split in two because a \x escape takes in every hexadecimal digit that
  // follows: without the split, the 1 after \x9b would become part of the escape. The NUL case
  // gives its length of 3, since a string built from the bare literal would end at the NUL. In the
  // last two cases 76 letters leave one place before the dots; an escape needs four and the euro
  // sign three, so each is dropped whole and 79 bytes are shown.
  const Case cases[] = {
      {"a short word", "C:\\demo\\main.c", "C:\\demo\\main.c"},
      {"a word of the most characters", eighty, eighty},
      {"a character more", eighty + "x", std::string(77, 'w') + "..."},
      {"16 MiB", std::string(16 << 20, 'w'), std::string(77, 'w') + "..."},
      {"control bytes and DEL", "a\x1b[31mb\x07\tc\x7f\r\n",
       "a\\x1B[31mb\\x07\\x09c\\x7F\\x0D\\x0A"},
      {"a NUL", std::string("a\0b", 3), "a\\x00b"},
      {"UTF-8 characters stay",
       "Gr\xc3\xbc\xc3\x9f"
       "e \xe2\x82\xac \xf0\x9f\x90\x9b",
       "Gr\xc3\xbc\xc3\x9f"
       "e \xe2\x82\xac \xf0\x9f\x90\x9b"},
      {"a C1 control in UTF-8",
       "a\xc2\x9b"
       "1m",
       "a\\xC2\\x9B1m"},
      {"bytes of no character", "\xff\xc3(\x80", "\\xFF\\xC3(\\x80"},
      {"a character cut off at the end", "ab\xe2\x82", "ab\\xE2\\x82"},
      {"escapes are not split by the cut", std::string(76, 'w') + "\x01\x01",
       std::string(76, 'w') + "..."},
      {"nor characters", std::string(76, 'w') + "\xe2\x82\xac\xe2\x82\xac",
       std::string(76, 'w') + "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shown = ide::Excerpt(c.word);
    EXPECT_EQ(shown, c.shown);
    // The limit is in bytes, not characters: a UTF-8 character of three bytes uses up three.
    EXPECT_LE(shown.size(), ide::kExcerptLength);
  }
  // Plain letters let the cut fill the limit exactly, where an escape or a longer character at the
  // cut could leave the message a little shorter. The ESC at the far end lies beyond the cut and
  // must not show.
  const std::string message = ide::Printable("x: " + std::string(5000, 'm') + "\x1b");
  EXPECT_EQ(message.size(), ide::kMessageLength);
  EXPECT_TRUE(message.ends_with("m..."));
}

TEST(ScriptReader, HereDocumentsKeepTheirLinesAsWritten) {
  // Line ends are mixed on purpose: a CR before the LF belongs to the line end and must not reach
  // the words, the marker or the text.
  std::istringstream in(
      "# heading\r\n"
      "\n"
      "error p1 0x10 <<END\r\n"
      "Title\r\n"
      "  two blanks in, END inside\n"
      "\n"
      "END  \n"
      "show tree\n");
  ide::ScriptReader reader(in, "s.session");
  std::optional<ide::ScriptCommand> error = reader.Next();
  // The optional is dereferenced below, so the test has to stop here if it is empty.
  ASSERT_TRUE(error);
  // The comment and the blank line before it give no command of their own but are counted.
  EXPECT_EQ(error->line, 3);
  EXPECT_EQ(Texts(error->words), (std::vector<std::string>{"error", "p1", "0x10"}));
  ASSERT_TRUE(error->hereDocument);
  // Leading blanks and the empty line are kept. END within a line is text, while "END  " ends the
  // here-document in spite of its trailing blanks.
  EXPECT_EQ(*error->hereDocument,
            (std::vector<std::string>{"Title", "  two blanks in, END inside", ""}));
  EXPECT_EQ(error->written.size(), 5u) << "the command, three lines and the terminator";
  std::optional<ide::ScriptCommand> show = reader.Next();
  ASSERT_TRUE(show);
  EXPECT_EQ(show->line, 8);
  EXPECT_FALSE(show->hereDocument);
  EXPECT_FALSE(reader.Next());
}

// A malformed line costs only itself: the reader has moved past it when it throws, so the caller
// can call Next again. This is unlike a passed limit, after which nothing more is read.
TEST(ScriptReader, ErrorsNameTheLineAndReadingGoesOnAfterThem) {
  std::istringstream in("start a\nunit 1 \"open\nshow tree\nerror p1 1 <<END\nTitle\n");
  ide::ScriptReader reader(in, "bad.session");
  EXPECT_TRUE(reader.Next());
  try {
    reader.Next();
    ADD_FAILURE() << "no error for the open quote";
  } catch (const ide::ScriptError& e) {
    EXPECT_STREQ(e.what(), "bad.session:2: a quoted word is not closed: \"open");
  }
  std::optional<ide::ScriptCommand> next = reader.Next();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->line, 3);
  try {
    reader.Next();
    ADD_FAILURE() << "no error for the here-document";
  } catch (const ide::ScriptError& e) {
    EXPECT_STREQ(e.what(),
                 "bad.session:4: the here-document begun here never ends: no line \"END\" follows");
  }
  // The search for END has used up the input, so "Title" must not come back as a command.
  EXPECT_FALSE(reader.Next());
}

// What the reader makes of an input within small limits: the commands it reads, in
// order, as their first words, and the error it ends on, if any.
struct Reading {
  std::vector<std::string> commands;
  // Empty if the input was read to its end without an error.
  std::string error;
};

// Reading goes on after an error, as a prompt might do. Commands given after it land in the list,
// where the comparison with the expected ones shows them.
Reading ReadAll(std::istream& in, const ide::ReadLimits& limits) {
  ide::ScriptReader reader(in, "s.session", limits);
  Reading r;
  // A reader that threw the same error at each call would loop forever; 100 calls are far more
  // than these small inputs need.
  for (int guard = 0; guard < 100; ++guard) {
    try {
      std::optional<ide::ScriptCommand> c = reader.Next();
      if (!c) return r;
      r.commands.push_back(c->words.front().text + "@" + std::to_string(c->line));
    } catch (const ide::ScriptError& e) {
      // An error that ends the input may be thrown once; after it Next has to report the end.
      if (!r.error.empty()) ADD_FAILURE() << "a second error: " << e.what();
      r.error = e.what();
    }
  }
  ADD_FAILURE() << "the reader does not end";
  return r;
}

// Each limit is tried at its exact value and one step past it. Past it the input ends for good:
// the "c" that follows in most of these cases must not be read.
TEST(ScriptReader, LinesAndHereDocumentsPastTheirLimitsEndTheInput) {
  // Small enough to count by hand. "a 345678" is the longest line with 8 bytes. "12345" with its
  // line end takes 6 bytes, so two such lines fill the 12.
  const ide::ReadLimits limits{.lineBytes = 8, .hereDocumentBytes = 12, .hereDocumentLines = 3};
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> commands;
    std::string error;
  };
  // A CR directly before the LF is not counted in the line, but one elsewhere is. A
  // here-document's line ends do count: "12345" and "123456" hold 11 bytes, and 13 with their line
  // ends, which is one too many. The empty lines stay far below 12 bytes, so there the limit on
  // lines alone decides. A line that is too long is named by its own number, a here-document that
  // is too long by the line that begins it.
  const Case cases[] = {
      {"a line of the limit", "a 345678\nb\n", {"a@1", "b@2"}, ""},
      {"a line of the limit before CR LF", "a 345678\r\nb\r\n", {"a@1", "b@2"}, ""},
      {"a last line of the limit without a line end", "b\na 345678", {"b@1", "a@2"}, ""},
      {"a byte over, and nothing after it is read",
       "b\na 3456789\nc\n",
       {"b@1"},
       "s.session:2: the line is longer than 8 bytes; the script is read no further"},
      {"a CR inside the line counts",
       "a 345678\rx\nc\n",
       {},
       "s.session:1: the line is longer than 8 bytes; the script is read no further"},
      {"a line without end, as /dev/zero gives",
       std::string(1000, '\0'),
       {},
       "s.session:1: the line is longer than 8 bytes; the script is read no further"},
      {"a here-document's line past the line limit",
       "e <<E\n123456789\nE\nc\n",
       {},
       "s.session:2: the line is longer than 8 bytes; the script is read no further"},
      {"a here-document of the limit", "e <<E\n12345\n12345\nE\nc\n", {"e@1", "c@5"}, ""},
      {"a here-document a byte over",
       "c\ne <<E\n12345\n123456\nE\nc\n",
       {"c@1"},
       "s.session:2: the here-document begun here is longer than 12 bytes; the script is read "
       "no further"},
      {"a here-document of the most lines", "e <<E\n\n\n\nE\nc\n", {"e@1", "c@6"}, ""},
      {"a here-document of a line more",
       "e <<E\n\n\n\n\nE\nc\n",
       {},
       "s.session:1: the here-document begun here has more than 3 lines; the script is read no "
       "further"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.input);
    const Reading r = ReadAll(in, limits);
    EXPECT_EQ(r.commands, c.commands);
    EXPECT_EQ(r.error, c.error);
  }
}

// An input that gives its text, then fails as a file's buffer does on a read error.
class FailingBuffer : public std::streambuf {
 public:
  // The get area points into the member text_ and not the parameter, which has been moved from.
  // text_ must keep its storage as long as the buffer is read.
  FailingBuffer(std::string text, int error) : text_(std::move(text)), error_(error) {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }

 protected:
  // Called only once the get area is used up, so the whole text is handed out before the failure.
  // errno is not set; the reason in the expected messages can come only from the code inside the
  // exception.
  int_type underflow() override {
    throw std::ios_base::failure("read", std::error_code(error_, std::generic_category()));
  }

 private:
  std::string text_;
  int error_;
};

// A stream that fails and one that ends both stop giving characters. Taking the one for the other
// would run half a script as if it were whole.
TEST(ScriptReader, AnInputThatCannotBeReadIsAnErrorNotTheEnd) {
  struct Case {
    std::string text;
    int error;
    std::vector<std::string> commands;
    std::string message;
  };
  const Case cases[] = {
      {"", EISDIR, {}, "s.session:1: the script cannot be read: Is a directory"},
      {"a\nb\n", EIO, {"a@1", "b@2"}, "s.session:3: the script cannot be read: Input/output error"},
      {"a\ne <<E\nx\n", EIO, {"a@1"}, "s.session:4: the script cannot be read: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    FailingBuffer buffer(c.text, c.error);
    std::istream in(&buffer);
    const Reading r = ReadAll(in, {});
    EXPECT_EQ(r.commands, c.commands);
    EXPECT_EQ(r.error, c.message);
  }
}

TEST(ParseNumber, DecimalAndHexadecimal) {
  struct Case {
    const char* text;
    // No value means that the text was refused, which keeps it apart from a 0 that was read.
    std::optional<std::int64_t> value;
  };
  // The whole text has to be a number: letters after it, a fraction, a plus sign or a prefix
  // without digits refuse it. What does not fit is refused too, neither wrapped nor clamped. The
  // range depends on the sign: 9223372036854775808 is one too many, but with a minus it is the
  // least value. 0XFFFFFFFF stays 4294967295 here; turning it into 32 bits is left to Arguments.
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"-7", -7},
      {"0x401000", 0x401000},
      {"0XFFFFFFFF", 0xFFFFFFFFll},
      {"0x", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"0x40G0", std::nullopt},
      {"12abc", std::nullopt},
      {"1.5", std::nullopt},
      {"+3", std::nullopt},
      {"99999999999999999999", std::nullopt},
      // The ends of the 64-bit range; the least was refused until the script fuzz
      // target found it.
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"-0x8000000000000000", std::numeric_limits<std::int64_t>::min()},
      {"-9223372036854775809", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ide::ParseNumber(c.text), c.value);
  }
}

// Only the words are taken from the split line and no here-document is set, which is why asking
// for "the report" below must fail.
ide::ScriptCommand Command(const std::string& line) {
  ide::ScriptCommand command;
  command.file = "t";
  command.line = 1;
  command.words = ide::SplitWords(line).words;
  return command;
}

// Takes a plain function pointer, so the lambdas in the table must not capture anything. An empty
// result means that nothing was thrown; no case expects that, so a line wrongly accepted fails its
// comparison.
std::string FailureOf(void (*take)(ide::Arguments&), const std::string& line) {
  const ide::ScriptCommand command = Command(line);
  // The 1 is the number of words in the command's name: reading starts after "cmd".
  ide::Arguments args(command, 1, "cmd USAGE");
  try {
    take(args);
  } catch (const ide::SessionError& e) {
    return e.what();
  }
  return "";
}

TEST(Arguments, MissingMalformedAndExtraArgumentsNameThemselvesAndTheUsage) {
  struct Case {
    const char* line;
    void (*take)(ide::Arguments&);
    const char* message;
  };
  // Each message names the argument as the caller called it, quotes what was given and ends with
  // the usage handed to the constructor. 0x100000000 is a proper number, one past the last 32-bit
  // address, so it gets a message of its own instead of "is not a number".
  const Case cases[] = {
      {"cmd", [](ide::Arguments& a) { a.Word("NAME"); },
       "missing argument NAME (usage: cmd USAGE)"},
      {"cmd 0x1Z", [](ide::Arguments& a) { a.Address("START"); },
       "START '0x1Z' is not a number (usage: cmd USAGE)"},
      {"cmd 0x100000000", [](ide::Arguments& a) { a.Address("START"); },
       "START 0x100000000 is not a 32-bit address (0 to 0xFFFFFFFF) (usage: cmd USAGE)"},
      {"cmd 0", [](ide::Arguments& a) { a.Number("LINE", 1, 10); },
       "LINE 0 is out of range (1 to 10) (usage: cmd USAGE)"},
      {"cmd maybe", [](ide::Arguments& a) { a.Switch("VALUE"); },
       "VALUE 'maybe' is neither on nor off (usage: cmd USAGE)"},
      {"cmd up",
       [](ide::Arguments& a) {
         a.Choice("WHERE", {"menu", "toolbar"});
       },
       "WHERE 'up' is none of menu, toolbar (usage: cmd USAGE)"},
      {"cmd a b",
       [](ide::Arguments& a) {
         a.Word("A");
         // Word has taken "a"; Done complains of the first word still left, so it has to come
         // after all the others.
         a.Done();
       },
       "unexpected argument 'b' (usage: cmd USAGE)"},
      {"cmd", [](ide::Arguments& a) { a.Text("the report"); },
       "missing the report: give it as a here-document (<<END ... END) (usage: cmd USAGE)"},
      // What is quoted is an excerpt.
      {"cmd 0x1\x1bZ", [](ide::Arguments& a) { a.Address("START"); },
       "START '0x1\\x1BZ' is not a number (usage: cmd USAGE)"},
      {"cmd a "
       "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
       "bbbbbbbbb",
       [](ide::Arguments& a) {
         a.Word("A");
         a.Done();
       },
       "unexpected argument "
       "'bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb...' "
       "(usage: cmd USAGE)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(FailureOf(c.take, c.line), c.message);
  }
}

// The calls take the words from left to right, so their order here is part of the test.
TEST(Arguments, AddressesKeepTheir32BitsAndKeywordsAreOptional) {
  const ide::ScriptCommand command = Command("cmd 0xFFFFFFFF As p1 ON");
  ide::Arguments args(command, 1, "cmd");
  // -1 is the signed 32-bit value with the same bits as 0xFFFFFFFF.
  EXPECT_EQ(args.Address("A"), -1);
  // A keyword that does not match takes nothing: the next call still finds "As", and matches it
  // regardless of case.
  EXPECT_FALSE(args.Keyword("with"));
  EXPECT_TRUE(args.Keyword("as"));
  EXPECT_EQ(args.Word("NAME"), "p1");
  EXPECT_TRUE(args.Switch("VALUE"));
  EXPECT_NO_THROW(args.Done());
}

TEST(CommandTable, TheLongestNameWinsAndQuotedWordsNameNoCommand) {
  const ide::CommandTable& table = ide::Commands();
  std::size_t nameWords = 0;
  // Find also reports how many words the name took. Here it is 2, which leaves "all" as the first
  // argument.
  const ide::Command* found = table.Find(Command("show tree all").words, &nameWords);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name, "show tree");
  EXPECT_EQ(nameWords, 2u);
  // Case is ignored in what was typed, while the entry found keeps its own spelling.
  found = table.Find(Command("SHOW Window").words, &nameWords);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name, "show window");
  // Names are compared by whole words: "windows" begins with "window" but is not it.
  EXPECT_EQ(table.Find(Command("show windows").words, &nameWords), nullptr);
  EXPECT_EQ(table.Find(Command("\"start\" demo").words, &nameWords), nullptr);
  EXPECT_EQ(table.Find(Command("show").words, &nameWords), nullptr)
      << "a family's first word alone is no command";
}

TEST(CommandTable, EveryCommandIsListedInTheHelpWithItsSummary) {
  const std::string help = ide::Commands().Help();
  for (const ide::Command& command : ide::Commands().All()) {
    SCOPED_TRACE(command.name);
    // The blanks hold the match to a help entry: two before the usage as its indent and one after
    // it, so that a usage cannot be found as the beginning of a longer word.
    EXPECT_NE(help.find("  " + command.Usage() + " "), std::string::npos);
    EXPECT_FALSE(command.summary.empty());
  }
}

}  // namespace
