// The prompt a person meets: tobrane run on a pseudo-terminal, as at a terminal, with a
// home of its own for the history.  A partial command and TAB complete it; a process
// name completes too; and the commands of an earlier run come back with the up arrow.
// Ctrl-C drops the line being typed, and stops a real program the prompt waits for;
// SIGTERM and SIGHUP shut the IDE down in order, and a Ctrl-C stops a script.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A home of its own, gone after the test.
class TemporaryHome : public mvtest::ScratchFolder {
 public:
  TemporaryHome() : ScratchFolder("tobrane-home") {}
};

// tobrane on a pseudo-terminal (-i unless other arguments are given): what is typed, and
// what the terminal shows.  Its temporary files go into the home's folder tmp.
class TerminalSession {
 public:
  explicit TerminalSession(const fs::path& home, std::vector<std::string> arguments = {"-i"}) {
    fs::create_directories(home / "tmp");
    std::vector<char*> argv{const_cast<char*>("tobrane")};
    for (std::string& argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    child_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
    if (child_ == 0) {
      setenv("HOME", home.c_str(), 1);
      setenv("TMPDIR", (home / "tmp").c_str(), 1);
      setenv("TERM", "dumb", 1);
      setenv("INPUTRC", "/dev/null", 1);  // the person's own key bindings stay out of it
      // The test run's checker options are the test programs', not the user's.
      unsetenv("ASAN_OPTIONS");
      execv(MV_TOBRANE_PATH, argv.data());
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
    const int status = WaitForTheEnd();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Sends tobrane the signal.
  void Signal(int signal) { ASSERT_EQ(kill(child_, signal), 0); }
  // tobrane's wait status once it has ended, or -1 when it does not end within ten
  // seconds.
  int WaitForTheEnd() {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(child_, &status, WNOHANG) == 0) {
      if (Clock::now() > end) return -1;
      ReadSome(50);
    }
    while (ReadSome(50)) {
    }
    child_ = -1;
    return status;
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

TEST(Prompt, CtrlCDropsTheLineBeingTypedAndShowsThePromptAnew) {
  TemporaryHome home;
  TerminalSession session(home.Path());
  ASSERT_TRUE(session.Started());
  ASSERT_TRUE(session.TypeAtPrompt("show cl")) << session.Shown();
  ASSERT_TRUE(session.Shows("show cl")) << session.Shown();
  session.Type("\x03");
  ASSERT_TRUE(session.TypeAtPrompt("show eventlog\n")) << session.Shown();
  EXPECT_TRUE(session.Shows("event log: 0 lines")) << session.Shown();
  EXPECT_EQ(session.Shown().find("unknown command"), std::string::npos) << session.Shown();
  EXPECT_EQ(session.Shown().find("clipboard"), std::string::npos) << "the dropped line ran";
  EXPECT_EQ(session.End(), 0) << session.Shown();
}

// The unruly samples beside tobrane: with "wait child" each errs once, forks a child
// that outlives it and then sleeps for a minute.
std::vector<std::string> UnrulySamples() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fs::path(MV_TOBRANE_PATH).parent_path(), error))
    if (entry.path().filename().string().starts_with("mvsample-unruly-"))
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The scheduler's state letter of each thread of a process, from /proc ('t': stopped by
// the debugger, 'Z': exited and waiting to be reaped); empty when the process has gone.
std::map<pid_t, char> ThreadStates(pid_t pid) {
  std::map<pid_t, char> states;
  std::error_code error;
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : fs::directory_iterator(tasks, error)) {
    std::ifstream file(task.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // "tid (comm) S ...": the state follows the last ')', as comm may hold any character.
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size())
      states[static_cast<pid_t>(std::stol(task.path().filename().string()))] = stat[close + 2];
  }
  return states;
}

// Why tobrane cannot trace a program on this machine (its --probe-tracing); nothing when
// it can.
std::optional<std::string> TracingRefused() {
  const int status = std::system((std::string(MV_TOBRANE_PATH) + " --probe-tracing").c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  return "tobrane --probe-tracing says this machine cannot trace a program";
}

// What tobrane printed: the program's pid, and the child's pid from its output.
pid_t PidIn(const std::string& shown, const std::string& pattern) {
  std::smatch match;
  if (!std::regex_search(shown, match, std::regex(pattern))) return 0;
  return static_cast<pid_t>(std::stol(match[1].str()));
}

// Whether, within ten seconds, every thread of the process is in a state the
// predicate accepts.
template <class Accept>
bool ThreadsBecome(pid_t pid, Accept accept) {
  const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    const std::map<pid_t, char> states = ThreadStates(pid);
    if (!states.empty() &&
        std::all_of(states.begin(), states.end(), [&](const auto& s) { return accept(s.second); }))
      return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Gone, or a zombie its new parent has not reaped yet, within ten seconds.
bool Ends(pid_t pid) {
  const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    const std::map<pid_t, char> states = ThreadStates(pid);
    const auto state = states.find(pid);
    if (state == states.end() || state->second == 'Z' || state->second == 'X') return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool Stopped(char state) {
  return state == 't';
}
bool Running(char state) {
  return state != 't' && state != 'Z' && state != 'X';
}

// The folders tobrane made among its temporary files.
std::vector<std::string> TobraneFolders(const fs::path& home) {
  std::vector<std::string> folders;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(home / "tmp", error))
    folders.push_back(entry.path().filename().string());
  return folders;
}

class LivePrompt : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    static const std::optional<std::string> refused = TracingRefused();
    if (refused) {
      const char* ci = std::getenv("CI");
      if (ci && std::string(ci) == "true")
        FAIL() << "CI=true, so this must not be skipped: " << *refused;
      GTEST_SKIP() << *refused;
    }
  }
  // Starts the sample as u, stopped at its error; its pid and its child's.
  void RunToTheError(TerminalSession& session, const std::string& arguments) {
    ASSERT_TRUE(session.TypeAtPrompt("run " + GetParam() + " " + arguments + " as u\n"))
        << session.Shown();
    ASSERT_TRUE(session.Shows("the debugger stops u")) << session.Shown();
    pid_ = PidIn(session.Shown(), "u: process 1 of [^ ]+ started, pid ([0-9]+)");
    ASSERT_NE(pid_, 0) << session.Shown();
    ASSERT_TRUE(session.TypeAtPrompt("show output u\n")) << session.Shown();
    ASSERT_TRUE(session.Shows("unruly: child ")) << session.Shown();
    child_ = PidIn(session.Shown(), "unruly: child ([0-9]+)");
    ASSERT_NE(child_, 0) << session.Shown();
  }
  // Lets it run on into its sleep.
  void Continue(TerminalSession& session, const char* command) {
    ASSERT_TRUE(session.TypeAtPrompt(command)) << session.Shown();
    ASSERT_TRUE(ThreadsBecome(pid_, Running)) << "it runs again";
  }

  pid_t pid_ = 0;
  pid_t child_ = 0;
};

// While the prompt waits for a running program, Ctrl-C stops it, every thread, and
// brings the prompt back; continue goes on from there, and Ctrl-C stops it again.
TEST_P(LivePrompt, CtrlCStopsTheProgramItWaitsForAndContinueGoesOn) {
  TemporaryHome home;
  TerminalSession session(home.Path());
  ASSERT_TRUE(session.Started());
  ASSERT_NO_FATAL_FAILURE(RunToTheError(session, "wait child"));
  for (const char* command : {"continue u\n", "continue\n"}) {
    SCOPED_TRACE(command);
    ASSERT_NO_FATAL_FAILURE(Continue(session, command));
    session.Type("\x03");
    ASSERT_TRUE(session.Shows("u: interrupted (Ctrl-C); the debugger stops u, every thread of it"))
        << session.Shown();
    EXPECT_TRUE(ThreadsBecome(pid_, Stopped)) << "every thread is stopped";
    ASSERT_TRUE(session.TypeAtPrompt("show processes\n")) << session.Shown();
    EXPECT_TRUE(session.Shows("u: process 1, stopped, current")) << session.Shown();
  }
  ASSERT_TRUE(session.TypeAtPrompt("end u\n")) << session.Shown();
  EXPECT_TRUE(session.Shows("u: process 1 ended by SIGKILL")) << session.Shown();
  EXPECT_TRUE(Ends(child_)) << "the child ends with its program";
  EXPECT_EQ(session.End(), 0) << session.Shown();
}

// SIGTERM and SIGHUP, at the prompt or while it waits for the running program: the IDE
// shuts down in order (the program and its child killed and reaped, the session's folder
// removed), and tobrane ends by the signal.
TEST_P(LivePrompt, SigtermAndSighupShutTheIdeDownInOrder) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    for (const bool running : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + (running ? ", running" : ", at the prompt"));
      TemporaryHome home;
      TerminalSession session(home.Path());
      ASSERT_TRUE(session.Started());
      ASSERT_NO_FATAL_FAILURE(RunToTheError(session, "wait child"));
      EXPECT_EQ(TobraneFolders(home.Path()).size(), 1u) << "the session's folder is there";
      if (running) {
        ASSERT_NO_FATAL_FAILURE(Continue(session, "continue u\n"));
      }
      session.Signal(signal);
      const int status = session.WaitForTheEnd();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
      EXPECT_NE(session.Shown().find(std::string(sigabbrev_np(signal)) + ": the IDE shuts down"),
                std::string::npos)
          << session.Shown();
      EXPECT_NE(session.Shown().find("processes still debugged end (u)"), std::string::npos)
          << session.Shown();
      EXPECT_TRUE(Ends(pid_)) << "the program";
      EXPECT_TRUE(Ends(child_)) << "its child";
      EXPECT_EQ(TobraneFolders(home.Path()), std::vector<std::string>{}) << "left behind";
    }
  }
}

// A Ctrl-C stops a script: the program it waits for is stopped, the script is read no
// further, the IDE shuts down in order and tobrane ends by SIGINT; with -i, the prompt
// follows instead.
TEST_P(LivePrompt, CtrlCStopsAScript) {
  for (const bool interactive : {false, true}) {
    SCOPED_TRACE(interactive ? "with -i" : "alone");
    TemporaryHome home;
    const fs::path script = home.Path() / "waits.session";
    std::ofstream(script) << "run " << GetParam() << " wait as u\ncontinue u\nsay not reached\n";
    std::vector<std::string> arguments{script.string()};
    if (interactive) arguments.insert(arguments.begin(), "-i");
    TerminalSession session(home.Path(), arguments);
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.Shows("> continue u")) << session.Shown();
    pid_ = PidIn(session.Shown(), "u: process 1 of [^ ]+ started, pid ([0-9]+)");
    ASSERT_NE(pid_, 0) << session.Shown();
    ASSERT_TRUE(ThreadsBecome(pid_, Running));
    session.Type("\x03");
    ASSERT_TRUE(session.Shows("interrupted (Ctrl-C); the script is read no further"))
        << session.Shown();
    if (interactive) {
      ASSERT_TRUE(session.TypeAtPrompt("show processes\n")) << session.Shown();
      EXPECT_TRUE(session.Shows("u: process 1, stopped, current")) << session.Shown();
      EXPECT_EQ(session.End(), 0) << session.Shown();
    } else {
      const int status = session.WaitForTheEnd();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    }
    EXPECT_EQ(session.Shown().find("not reached"), std::string::npos) << session.Shown();
    EXPECT_NE(session.Shown().find("processes still debugged end (u)"), std::string::npos)
        << session.Shown();
    EXPECT_TRUE(Ends(pid_));
    EXPECT_EQ(TobraneFolders(home.Path()), std::vector<std::string>{}) << "left behind";
  }
}

// A build without the live back end has no samples, and no live prompt to try.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LivePrompt);
INSTANTIATE_TEST_SUITE_P(Samples, LivePrompt, testing::ValuesIn(UnrulySamples()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param.substr(std::string("mvsample-unruly-").size());
                         });

}  // namespace
