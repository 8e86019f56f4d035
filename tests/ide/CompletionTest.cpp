// What TAB offers at the prompt, in a session with two programs, files with and without
// blanks in their names, and two processes: command names and their families, the
// names a usage's placeholders stand for, its spelt-out words with the optional and
// repeated parts, and quoting.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ide/Completion.h"
#include "ide/Runner.h"
#include "ide/Script.h"
#include "ide/Session.h"

namespace {

using Words = std::vector<std::string>;

class Completion : public ::testing::Test {
 protected:
  Completion() {
    std::istringstream script(
        "program app\n"
        "unit 1 \"C:\\app\\main.c\" \"C:\\My Files\\util.h\"\n"
        "program tool\n"
        "file \"C:\\app\\readme.txt\" <<END\n"
        "END\n"
        "start app as p1\n"
        "start app as p2\n"
        "end p2\n"
        "start tool as t1\n");
    ide::ScriptReader reader(script, "setup");
    std::ostringstream errors;
    EXPECT_EQ(ide::Run(session, reader, {}, errors), ide::RunResult::Finished) << errors.str();
  }

  // What TAB offers for the line typed so far, the word being typed beginning after the
  // last blank (or after the opening quote of an open one).
  Words Offered(const std::string& line) {
    std::size_t start = line.find_last_of(' ');
    start = start == std::string::npos ? 0 : start + 1;
    if (const std::size_t quote = line.rfind('"');
        quote != std::string::npos && quote >= start && line.find('"', start) == quote)
      start = quote + 1;
    return ide::Completions(session, line, start);
  }

  std::ostringstream out;
  ide::Session session{out, MV_PACKAGE_PATH};
};

TEST_F(Completion, OffersWhatCanStandWhereTheWordBegins) {
  struct Case {
    const char* line;
    Words offered;
  } cases[] = {
      {"sh", {"show"}},
      {"SH", {"show"}},
      {"show pro", {"process", "processes", "project"}},
      {"ide ", {"start"}},
      {"show process ", {"p1", "t1"}},
      {"continue ", {"p1", "t1"}},
      {"error t", {"t1"}},
      {"start ", {"app", "tool"}},
      {"start app ", {"as", "with"}},
      {"start app as q ", {"with"}},
      {"set ", {"HexDisplayPrefix", "LiveTimeout", "LogBreakpointMessages", "SourcePath"}},
      {"set LogBreakpointMessages ", {"off", "on"}},
      {"toggle stop ", {"from", "menu", "toolbar"}},
      {"toggle stop from ", {"menu", "toolbar"}},
      {"select ", {"none"}},
      {"show tree ", {"all"}},
      {"project set Validate", {"ValidateAccesses", "ValidatePointers", "ValidateThis"}},
      {"open C:\\a", {"C:\\app\\main.c", "C:\\app\\readme.txt"}},
      {"open C:\\My", {"\"C:\\My Files\\util.h\""}},
      {"open \"C:\\My", {"C:\\My Files\\util.h"}},
      {"unit 2 C:\\app\\main.c C:\\app\\r", {"C:\\app\\readme.txt"}},
      {"code 0x401000 0x20 C:\\app\\m", {"C:\\app\\main.c"}},
      {"code 0x401000 0x20 \"C:\\app\\main.c\" ", {}},
      {"help sta", {"start"}},
      {"frobnicate ", {}},
      {"show process p1 ", {}},
      {"code \"unclosed ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Offered(c.line), c.offered);
  }
}

TEST_F(Completion, TheFirstWordOffersEveryFamilyOnce) {
  const Words first = Offered("");
  for (const char* word : {"show", "start", "options", "project", "quit", "double-click"})
    EXPECT_EQ(std::count(first.begin(), first.end(), word), 1) << word;
  EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
}

// A reset forgets what the scripts described, so that a script that follows in the same
// IDE is offered no file, program or process of the one before; describing a file again
// offers it once.
TEST_F(Completion, AResetForgetsWhatTheScriptsDescribed) {
  ASSERT_FALSE(Offered("open C:\\").empty());
  session.Reset();
  EXPECT_EQ(Offered("open C:\\"), Words{});
  EXPECT_EQ(Offered("start "), Words{});
  EXPECT_EQ(Offered("end "), Words{});
  std::istringstream script("file \"C:\\app\\readme.txt\" <<END\nEND\n");
  ide::ScriptReader reader(script, "after the reset");
  std::ostringstream errors;
  ASSERT_EQ(ide::Run(session, reader, {}, errors), ide::RunResult::Finished) << errors.str();
  EXPECT_EQ(Offered("open C:\\"), Words{"C:\\app\\readme.txt"});
}

}  // namespace
