#include "tracer/Launch.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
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
  int goWrite;  // the debugger's ends, which the child closes
  int reportRead;
  int reportWrite;
  int input;
  int output;  // -1: keep the debugger's
};

// The child shares the debugger's memory until its exec (clone with CLONE_VM, as the C
// library's posix_spawn does).  A fork would copy the debugger's page tables, and every
// page the debugger then writes before the child's exec: a start that grows with the
// debugger, by several milliseconds for one of 100 MB.  Sharing the memory, the child
// shares the thread it was cloned from too (its errno, its cancellation state, the
// locks it may hold), so it calls nothing of the C library: it makes raw system calls,
// on a stack of its own, and knows their errors by their results.
static_assert(sizeof(void*) == 8, "the child's system calls are x86-64's");

long RawSyscall(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
  long result;
  register long r10 asm("r10") = d;
  asm volatile("syscall"
               : "=a"(result)
               : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
               : "rcx", "r11", "memory");
  return result;
}

// The kernel's own struct sigaction (not the C library's).
struct KernelSigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  unsigned long mask;
};

[[noreturn]] void ExitChild() {
  for (;;)
    RawSyscall(SYS_exit_group, 127);
}

[[noreturn]] void FailInChild(int reportWrite, int step, long result) {
  ChildFailure failure{step, static_cast<int>(-result)};
  RawSyscall(SYS_write, reportWrite, reinterpret_cast<long>(&failure), sizeof failure);
  ExitChild();
}

// Sanitizers would keep their books in the debugger's thread, which the child shares.
__attribute__((no_sanitize("address", "undefined"))) int RunChild(void* argument) {
  const ChildSetup& setup = *static_cast<const ChildSetup*>(argument);
  RawSyscall(SYS_close, setup.goWrite);
  RawSyscall(SYS_close, setup.reportRead);
  char go;
  if (RawSyscall(SYS_read, setup.goRead, reinterpret_cast<long>(&go), 1) != 1)
    ExitChild();  // the debugger gave up
  // Dispositions the debugger ignores and signals it blocks would otherwise pass to the
  // program through exec.
  unsigned long none = 0;
  RawSyscall(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&none), 0, sizeof none);
  KernelSigaction dfl{SIG_DFL, 0, nullptr, 0};
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP)
      RawSyscall(SYS_rt_sigaction, signal, reinterpret_cast<long>(&dfl), 0, sizeof dfl.mask);
  }
  long result = RawSyscall(SYS_setpgid, 0, 0);
  if (result != 0) FailInChild(setup.reportWrite, kStepProcessGroup, result);
  const long persona = RawSyscall(SYS_personality, 0xffffffff);
  if (persona < 0) FailInChild(setup.reportWrite, kStepPersonality, persona);
  result = RawSyscall(SYS_personality, persona | ADDR_NO_RANDOMIZE);
  if (result < 0) FailInChild(setup.reportWrite, kStepPersonality, result);
  result = RawSyscall(SYS_dup2, setup.input, STDIN_FILENO);
  if (result < 0) FailInChild(setup.reportWrite, kStepRedirect, result);
  if (setup.output >= 0) {
    for (int target : {STDOUT_FILENO, STDERR_FILENO}) {
      result = RawSyscall(SYS_dup2, setup.output, target);
      if (result < 0) FailInChild(setup.reportWrite, kStepRedirect, result);
    }
  }
  result = RawSyscall(SYS_execve, reinterpret_cast<long>(setup.program),
                      reinterpret_cast<long>(setup.argv), reinterpret_cast<long>(setup.envp));
  FailInChild(setup.reportWrite, kStepExec, result);
}

// The child's stack, unmapped when the launch is over: by then the child has exec'd or
// has been reaped.
class ChildStack {
 public:
  static constexpr std::size_t kSize = 64 * 1024;
  ChildStack() {
    base_ = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                   -1, 0);
    if (base_ == MAP_FAILED) throw LiveError(SystemErrorText("cannot map a stack", errno));
  }
  ~ChildStack() { ::munmap(base_, kSize); }
  ChildStack(const ChildStack&) = delete;
  ChildStack& operator=(const ChildStack&) = delete;
  void* Top() const { return static_cast<char*>(base_) + kSize; }

 private:
  void* base_;
};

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

  // Declared before the child: it outlives every path on which the child may still run.
  ChildStack stack;
  ChildSetup setup{options.program.c_str(), argv.data(),    envp.data(),
                   go.read.Get(),           go.write.Get(), report.read.Get(),
                   report.write.Get(),      input.Get(),    output.Get()};
  pid_t pid = ::clone(RunChild, stack.Top(), CLONE_VM | SIGCHLD, &setup);
  if (pid < 0) throw LiveError(SystemErrorText("cannot start " + options.program, errno));
  // The child's copies of the pipes' other ends close with its exec.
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
