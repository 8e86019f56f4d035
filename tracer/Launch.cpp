#include "tracer/Launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "tracer/ChildEnvironment.h"
#include "tracer/LiveError.h"
#include "tracer/Process.h"

namespace tracer {

namespace {

// What the child tells through its report pipe when a step before the program fails.
struct ChildFailure {
  int step;
  int error;
};

enum ChildStep { kStepProcessGroup, kStepPersonality, kStepRedirect, kStepExec };

const char* StepName(int step) {
  switch (step) {
    case kStepProcessGroup:
      return "cannot give it a process group of its own";
    case kStepPersonality:
      return "cannot turn address-space randomisation off";
    case kStepRedirect:
      return "cannot redirect its input and output";
    default:
      return "cannot execute it";
  }
}

// A file descriptor closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  ~Fd() { Reset(); }
  int Get() const { return fd_; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

Pipe MakePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw LiveError(SystemErrorText("cannot make a pipe", errno));
  return {Fd(fds[0]), Fd(fds[1])};
}

Fd OpenOrThrow(const std::string& path, int flags, const char* purpose) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0)
    throw LiveError(SystemErrorText(std::string("cannot open ") + purpose + " " + path, errno));
  return Fd(fd);
}

void CheckRunnable(const std::string& program) {
  if (program.empty()) throw LiveError("no program named");
  if (::access(program.c_str(), F_OK) != 0) {
    throw LiveError(SystemErrorText("cannot start " + program, errno));
  }
  if (::access(program.c_str(), X_OK) != 0) {
    throw LiveError(SystemErrorText("cannot start " + program + " (not executable)", errno));
  }
}

// NUL-terminated pointer arrays over strings that outlive them, built before the fork
// because the child may not allocate.
std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings)
    pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

struct ChildSetup {
  const char* program;
  char* const* argv;
  char* const* envp;
  int goRead;
  int reportWrite;
  int input;
  int output;  // -1: keep the debugger's
};

[[noreturn]] void FailInChild(int reportWrite, int step) {
  ChildFailure failure{step, errno};
  ssize_t ignored = ::write(reportWrite, &failure, sizeof failure);
  (void)ignored;
  ::_exit(127);
}

// Between fork and exec only async-signal-safe calls: the debugger may have threads.
[[noreturn]] void RunChild(const ChildSetup& setup) {
  char go;
  if (::read(setup.goRead, &go, 1) != 1) ::_exit(127);  // the debugger gave up
  // Dispositions the debugger ignores and signals it blocks would otherwise pass to the
  // program through exec.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) sigaction(signal, &dfl, nullptr);
  }
  if (::setpgid(0, 0) != 0) FailInChild(setup.reportWrite, kStepProcessGroup);
  int persona = ::personality(0xffffffff);
  if (persona == -1 ||
      ::personality(static_cast<unsigned long>(persona) | ADDR_NO_RANDOMIZE) == -1) {
    FailInChild(setup.reportWrite, kStepPersonality);
  }
  if (::dup2(setup.input, STDIN_FILENO) < 0) FailInChild(setup.reportWrite, kStepRedirect);
  if (setup.output >= 0 &&
      (::dup2(setup.output, STDOUT_FILENO) < 0 || ::dup2(setup.output, STDERR_FILENO) < 0)) {
    FailInChild(setup.reportWrite, kStepRedirect);
  }
  ::execve(setup.program, setup.argv, setup.envp);
  FailInChild(setup.reportWrite, kStepExec);
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, __WALL) < 0) {
    if (errno != EINTR) throw LiveError(SystemErrorText("cannot wait for the program", errno));
  }
  return status;
}

// Kills the child and reaps it, for the paths where starting has failed.  A child that
// is already exiting stops at its exit, where SIGKILL does not reach it, and must be
// continued.
void Discard(pid_t pid) {
  ::kill(pid, SIGKILL);
  for (;;) {
    int status = 0;
    pid_t got = ::waitpid(pid, &status, __WALL);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || WIFEXITED(status) || WIFSIGNALED(status)) return;
    ::ptrace(PTRACE_CONT, pid, nullptr, 0);
  }
}

std::string StatusText(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// Reads the child's report: nothing when it reached exec (the pipe closes with it).
std::optional<ChildFailure> ReadChildReport(int reportRead) {
  ChildFailure failure{};
  ssize_t got;
  do {
    got = ::read(reportRead, &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof failure)) return failure;
  return std::nullopt;
}

// Lets the seized child run to the stop at its exec, passing on any signal it meets.
void RunToExec(pid_t pid, const std::string& program) {
  for (;;) {
    int status = WaitFor(pid);
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      throw LiveError(program + " ended before it started (" + StatusText(status) + ")");
    }
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) return;
    int event = status >> 16;
    int signal = event == 0 ? WSTOPSIG(status) : 0;
    if (::ptrace(PTRACE_CONT, pid, nullptr, signal) != 0) {
      Discard(pid);
      throw LiveError(SystemErrorText("cannot continue " + program + " to its exec", errno));
    }
  }
}

}  // namespace

LaunchedProgram LaunchSeized(const StartOptions& options, long ptraceOptions) {
  CheckRunnable(options.program);
  Width width = ReadExecutableWidth(options.program);

  std::vector<std::string> argvStrings{options.program};
  argvStrings.insert(argvStrings.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> envStrings =
      ChildEnvironment(CurrentEnvironment(), options.environment, options.preload);
  std::vector<char*> argv = PointersTo(argvStrings);
  std::vector<char*> envp = PointersTo(envStrings);

  Fd input = OpenOrThrow("/dev/null", O_RDONLY, "the input");
  Fd output;
  if (!options.outputFile.empty()) {
    output = OpenOrThrow(options.outputFile, O_WRONLY | O_CREAT | O_TRUNC, "the output file");
  }
  Pipe go = MakePipe();
  Pipe report = MakePipe();

  pid_t pid = ::fork();
  if (pid < 0) throw LiveError(SystemErrorText("cannot fork to start " + options.program, errno));
  if (pid == 0) {
    ::close(go.write.Get());
    ::close(report.read.Get());
    RunChild({options.program.c_str(), argv.data(), envp.data(), go.read.Get(), report.write.Get(),
              input.Get(), output.Get()});
  }
  go.read.Reset();
  report.write.Reset();
  input.Reset();
  output.Reset();
  // Either side may set the group first; the other's call then finds it done.
  ::setpgid(pid, pid);

  if (::ptrace(PTRACE_SEIZE, pid, nullptr, ptraceOptions) != 0) {
    int err = errno;
    Discard(pid);
    throw LiveError(SystemErrorText("cannot trace " + options.program, err));
  }
  char goByte = 1;
  if (::write(go.write.Get(), &goByte, 1) != 1) {
    int err = errno;
    Discard(pid);
    throw LiveError(SystemErrorText("cannot start " + options.program, err));
  }
  go.write.Reset();

  if (std::optional<ChildFailure> failure = ReadChildReport(report.read.Get())) {
    Discard(pid);
    throw LiveError(SystemErrorText(
        std::string("cannot start ") + options.program + ": " + StepName(failure->step),
        failure->error));
  }
  RunToExec(pid, options.program);
  return {pid, width};
}

}  // namespace tracer
