// The prompt a person meets: tobrane run on a pseudo-terminal, as at a terminal, with a
// home of its own for the history.  A partial command and TAB complete it; a process
// name completes too; and the commands of an earlier run come back with the up arrow.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A home of its own, gone after the test.
class TemporaryHome {
 public:
  TemporaryHome() {
    std::string pattern = (fs::temp_directory_path() / "tobrane-home-XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "no temporary home";
    path_ = pattern;
  }
  ~TemporaryHome() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// tobrane -i on a pseudo-terminal: what is typed, and what the terminal shows.
class TerminalSession {
 public:
  explicit TerminalSession(const fs::path& home) {
    child_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
    if (child_ == 0) {
      setenv("HOME", home.c_str(), 1);
      setenv("TERM", "dumb", 1);
      setenv("INPUTRC", "/dev/null", 1);  // the person's own key bindings stay out of it
      execl(MV_TOBRANE_PATH, "tobrane", "-i", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~TerminalSession() {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (terminal_ >= 0) close(terminal_);
  }
  bool Started() const { return child_ > 0; }

  void Type(const std::string& keys) {
    ASSERT_EQ(write(terminal_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Types at the prompt once it is there: keys typed before the line editor reads them
  // meet the terminal's own line discipline instead.
  bool TypeAtPrompt(const std::string& keys) {
    if (!Shows("tobrane> ")) return false;
    Type(keys);
    return true;
  }

  // Whether the terminal shows text, after what it showed when this was last true,
  // within ten seconds.
  bool Shows(const std::string& text) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    while (true) {
      const std::size_t found = shown_.find(text, seen_);
      if (found != std::string::npos) {
        seen_ = found + text.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
    }
  }

  // The session ends at the end of its input (Control-D at the prompt); its exit
  // status, or -1 when it does not end within ten seconds.
  int End() {
    if (!TypeAtPrompt("\x04")) return -1;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(child_, &status, WNOHANG) == 0) {
      if (Clock::now() > end) return -1;
      ReadSome(50);
    }
    child_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& Shown() const { return shown_; }

 private:
  bool ReadSome(int milliseconds) {
    pollfd ready{terminal_, POLLIN, 0};
    if (poll(&ready, 1, milliseconds) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(terminal_, buffer, sizeof buffer);
    if (n <= 0) return false;  // the program has gone and the terminal with it
    shown_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int terminal_ = -1;
  pid_t child_ = -1;
  std::string shown_;
  std::size_t seen_ = 0;
};

TEST(Prompt, TabCompletesCommandsAndProcessNamesAndTheCompletedLineRuns) {
  TemporaryHome home;
  TerminalSession session(home.Path());
  ASSERT_TRUE(session.Started());
  ASSERT_TRUE(session.TypeAtPrompt("show cl\t")) << session.Shown();
  EXPECT_TRUE(session.Shows("show clipboard")) << session.Shown();
  session.Type("\n");
  EXPECT_TRUE(session.Shows("clipboard: empty")) << session.Shown();

  ASSERT_TRUE(session.TypeAtPrompt("program demo\n")) << session.Shown();
  ASSERT_TRUE(session.TypeAtPrompt("start demo as worker\n")) << session.Shown();
  ASSERT_TRUE(session.Shows("worker: process 1 of demo started")) << session.Shown();
  ASSERT_TRUE(session.TypeAtPrompt("show process wo\t")) << session.Shown();
  EXPECT_TRUE(session.Shows("show process worker")) << session.Shown();
  session.Type("\n");
  EXPECT_TRUE(session.Shows("worker: process 1 of demo, running")) << session.Shown();
  EXPECT_EQ(session.End(), 0) << session.Shown();
}

TEST(Prompt, TheCommandsOfAnEarlierRunComeBackWithTheUpArrow) {
  TemporaryHome home;
  {
    TerminalSession first(home.Path());
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(first.TypeAtPrompt("show eventlog\n")) << first.Shown();
    ASSERT_TRUE(first.Shows("event log: 0 lines")) << first.Shown();
    ASSERT_EQ(first.End(), 0) << first.Shown();
  }
  std::ifstream file(home.Path() / ".tobrane_history");
  std::stringstream kept;
  kept << file.rdbuf();
  EXPECT_NE(kept.str().find("show eventlog"), std::string::npos) << "kept: " << kept.str();

  TerminalSession second(home.Path());
  ASSERT_TRUE(second.Started());
  ASSERT_TRUE(second.TypeAtPrompt("\x1b[A")) << second.Shown();
  EXPECT_TRUE(second.Shows("show eventlog")) << second.Shown();
  second.Type("\n");
  EXPECT_TRUE(second.Shows("event log: 0 lines")) << second.Shown();
  EXPECT_EQ(second.End(), 0) << second.Shown();
}

}  // namespace
