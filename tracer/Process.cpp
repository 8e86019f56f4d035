#include "tracer/Process.h"

#include <dirent.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tracer/Launch.h"
#include "tracer/LiveError.h"
#include "tracer/RuntimeTrap.h"

namespace tracer {

namespace {

// EXITKILL: the program does not outlive its debugger.  TRACECLONE: threads are followed.
// TRACEEXEC: an exec stops cleanly instead of raising SIGTRAP.  TRACEEXIT: a thread
// announces its exit while it can still be seen, so that stopping all threads never
// waits for one that will not stop again (a main thread that has exited before the
// others stays a zombie that no interrupt reaches).
constexpr long kTraceOptions =
    PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_TRACEEXIT;

// How long Kill waits for the threads of a killed program to be reaped.
constexpr auto kKillTimeout = std::chrono::seconds(10);
// How often a long wait looks for threads it has not been told of.
constexpr auto kThreadScanInterval = std::chrono::milliseconds(50);

// Waiting looks at every thread without blocking, and sleeps until SIGCHLD says that
// one has changed (ChildWaiter): waitpid can wait for one thread, or for any child of
// the debugger (which would take the statuses of children that are not ours), but not
// for a set.

// Whether descriptor is readable now.
bool Readable(int descriptor) {
  pollfd watched{descriptor, POLLIN, 0};
  return ::poll(&watched, 1, 0) > 0;
}

bool IsBreakpointTrap(const siginfo_t& info) {
  // An int3 raises SIGTRAP with SI_KERNEL on x86; a SIGTRAP sent by kill or raise has a
  // code of its own and is an ordinary signal.
  return info.si_code == SI_KERNEL || info.si_code == TRAP_BRKPT;
}

// Whether a signal's default action ends the program (with a core dump or without).
bool EndsByDefault(int signal) {
  switch (signal) {
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
      return false;
    default:
      return true;
  }
}

// A signal mask of the thread's from /proc ("SigCgt:\t0000000000004a02"); 0 when it
// cannot be read.
std::uint64_t SignalMask(const std::string& status, const char* field) {
  const std::size_t at = status.find(std::string("\n") + field + ":");
  if (at == std::string::npos) return 0;
  return std::strtoull(status.c_str() + at + std::strlen(field) + 2, nullptr, 16);
}

// Whether the signal the thread is about to be given ends the program: it has no
// handler for it, does not ignore it, and its default action ends a program.  (A fault
// the program blocks or ignores is made fatal by the kernel before the debugger sees
// it, and shows here as neither.)
bool EndsTheProgram(pid_t pid, pid_t tid, int signal) {
  if (!EndsByDefault(signal) || signal > 64) return false;
  std::FILE* file = std::fopen(
      ("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/status").c_str(), "r");
  if (!file) return false;
  std::string status = "\n";
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    status.append(buffer, got);
  std::fclose(file);
  const std::uint64_t bit = std::uint64_t{1} << (signal - 1);
  return !(SignalMask(status, "SigCgt") & bit) && !(SignalMask(status, "SigIgn") & bit);
}

// The address whose access faulted, for a fault the kernel raised.
std::optional<std::uint64_t> FaultAddress(int signal, const siginfo_t& info) {
  const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE;
  if (!fault || info.si_code <= 0) return std::nullopt;  // sent, not raised by a fault
  return reinterpret_cast<std::uintptr_t>(info.si_addr);
}

// The kernel's thread ids of a process, from /proc; empty when it has gone.
std::vector<pid_t> TasksOf(pid_t pid) {
  std::vector<pid_t> tasks;
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return tasks;
  while (dirent* entry = ::readdir(d)) {
    char* end = nullptr;
    long tid = std::strtol(entry->d_name, &end, 10);
    if (end != entry->d_name && *end == '\0' && tid > 0) tasks.push_back(static_cast<pid_t>(tid));
  }
  ::closedir(d);
  return tasks;
}

// Whether a thread has finished exiting: a zombie, dead, or gone from /proc.  A main
// thread that exits before the others stays a zombie that no wait reports until they
// have gone, so its end is seen here rather than waited for.
bool HasDied(pid_t pid, pid_t tid) {
  const char state = ThreadState(pid, tid);
  return state == 0 || state == 'Z' || state == 'X';
}

}  // namespace

char ThreadState(pid_t pid, pid_t tid) {
  std::FILE* file = std::fopen(
      ("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat").c_str(), "r");
  if (!file) return 0;
  char stat[512];
  std::size_t size = std::fread(stat, 1, sizeof stat - 1, file);
  std::fclose(file);
  stat[size] = '\0';
  // "tid (comm) S ...": the state follows the last ')', as comm may hold any character.
  const char* close = std::strrchr(stat, ')');
  if (!close || close[1] != ' ') return 0;
  return close[2];
}

std::map<pid_t, char> ThreadStates(pid_t pid) {
  std::map<pid_t, char> states;
  for (pid_t tid : TasksOf(pid))
    if (const char state = ThreadState(pid, tid)) states[tid] = state;
  return states;
}

std::unique_ptr<Process> Process::Start(const StartOptions& options) {
  LaunchedProgram launched = LaunchSeized(options, kTraceOptions);
  return std::unique_ptr<Process>(new Process(launched.pid, launched.width, options.quietSignals));
}

Process::Process(pid_t pid, Width width, std::vector<int> quietSignals)
    : pid_(pid), width_(width), quietSignals_(std::move(quietSignals)) {
  threads_[pid_].stopped = true;
}

Process::~Process() {
  try {
    Kill();
  } catch (const LiveError&) {
    // Nothing more can be done for it here; EXITKILL ends it with the debugger at the
    // latest.
  }
}

std::vector<pid_t> Process::Threads() const {
  std::vector<pid_t> ids;
  if (threads_.count(pid_)) ids.push_back(pid_);
  for (const auto& [tid, thread] : threads_) {
    if (tid != pid_) ids.push_back(tid);
  }
  return ids;
}

void Process::Continue() {
  if (state_ != ProcessState::Stopped) {
    throw LiveError("process " + std::to_string(pid_) + " is not stopped; it cannot be continued");
  }
  state_ = ProcessState::Running;
  // A queued event is the next one; the program stays stopped until it has been taken.
  if (!pending_.empty()) return;
  for (auto& [tid, thread] : threads_) {
    if (thread.stopped) Resume(tid);
  }
}

ProcessEvent Process::WaitForEvent(Clock::time_point deadline, int interruption) {
  if (end_) return *end_;
  if (state_ == ProcessState::Stopped) {
    throw LiveError("process " + std::to_string(pid_) + " is stopped; continue it before waiting");
  }
  if (!pending_.empty()) {
    ProcessEvent event = std::move(pending_.front());
    pending_.pop_front();
    state_ = ProcessState::Stopped;
    return event;
  }
  auto lastScan = Clock::now();
  for (;;) {
    waiter_.Forget();
    std::vector<Report> reports = CollectReports();
    std::optional<ProcessEvent> found;
    for (const Report& report : reports) {
      // After the first event the process is being stopped: later statuses of this
      // round belong to that.
      std::optional<ProcessEvent> event = Handle(report, found.has_value());
      if (end_) return *end_;
      if (!event) continue;
      if (found) {
        pending_.push_back(std::move(*event));
      } else {
        found = std::move(event);
      }
    }
    if (found) {
      if (!StopAll()) return *end_;
      state_ = ProcessState::Stopped;
      return *found;
    }
    auto now = Clock::now();
    const bool interrupted = interruption >= 0 && Readable(interruption);
    if (now >= deadline || interrupted) {
      if (!StopAll()) return *end_;
      state_ = ProcessState::Stopped;
      ProcessEvent event;
      event.kind = interrupted ? EventKind::Interrupted : EventKind::Deadline;
      return event;
    }
    // A thread found in this round (a clone's child) may have its first stop ready.
    if (!reports.empty()) continue;
    if (now - lastScan >= kThreadScanInterval) {
      AdoptUnknownThreads();
      lastScan = now;
      continue;
    }
    waiter_.Sleep(std::min(deadline, lastScan + kThreadScanInterval), interruption);
  }
}

ProcessEvent Process::Pause() {
  if (end_) return *end_;
  ProcessEvent paused;
  paused.kind = EventKind::Paused;
  if (state_ == ProcessState::Stopped || !pending_.empty()) {
    state_ = ProcessState::Stopped;
    return paused;
  }
  if (!StopAll()) return *end_;
  state_ = ProcessState::Stopped;
  return paused;
}

ProcessEvent Process::Kill() {
  if (end_) return *end_;
  // The rest of its process group goes at its end (End).
  ::kill(pid_, SIGKILL);
  // A thread stopped at its exit is past the reach of SIGKILL: it goes on only when it
  // is continued.  Every other stop ends with the kill.
  for (const auto& [tid, thread] : threads_) {
    if (thread.stopped) ::ptrace(PTRACE_CONT, tid, nullptr, 0);
  }
  // Every thread is a child of the debugger that must be reaped, and the main thread is
  // reaped only after all the others; threads it has not been told of yet are found in
  // /proc.
  auto giveUp = Clock::now() + kKillTimeout;
  while (!end_) {
    waiter_.Forget();
    AdoptUnknownThreads();
    for (const auto& [tid, thread] : std::map<pid_t, Thread>(threads_)) {
      int status = 0;
      pid_t got = ::waitpid(tid, &status, WNOHANG | __WALL);
      if (got == tid && WIFSTOPPED(status)) {
        ::ptrace(PTRACE_CONT, tid, nullptr, 0);
      } else if (got == tid && (WIFEXITED(status) || WIFSIGNALED(status))) {
        if (tid == pid_) {
          End(EndEvent(status));
        } else {
          threads_.erase(tid);
        }
      } else if (got < 0 && errno == ECHILD) {
        if (tid == pid_) {
          ProcessEvent killed;
          killed.kind = EventKind::Killed;
          killed.signal = SIGKILL;
          End(killed);
        } else {
          threads_.erase(tid);
        }
      }
    }
    if (end_) break;
    if (Clock::now() >= giveUp) {
      throw LiveError("process " + std::to_string(pid_) + " was killed but has not ended");
    }
    waiter_.Sleep(giveUp);
  }
  return *end_;
}

std::optional<Registers> Process::ThreadRegisters(pid_t thread) const {
  if (state_ != ProcessState::Stopped) return std::nullopt;
  auto found = threads_.find(thread);
  if (found == threads_.end() || !found->second.stopped) return std::nullopt;
  return ReadRegisters(thread);
}

MemoryResult Process::Read(std::uint64_t address, void* buffer, std::size_t count) const {
  if (end_) return {MemoryStatus::ProcessGone, 0};
  return ReadMemory(pid_, address, buffer, count);
}

MemoryResult Process::Write(std::uint64_t address, const void* buffer, std::size_t count) {
  if (end_) return {MemoryStatus::ProcessGone, 0};
  return WriteMemory(pid_, address, buffer, count);
}

std::vector<Process::Report> Process::CollectReports() {
  std::vector<Report> reports;
  std::vector<pid_t> gone;
  for (const auto& [tid, thread] : threads_) {
    if (thread.stopped) continue;
    int status = 0;
    pid_t got = ::waitpid(tid, &status, WNOHANG | __WALL);
    if (got == tid) {
      reports.push_back({tid, status});
    } else if (got < 0 && errno == ECHILD) {
      gone.push_back(tid);
    } else if (got < 0 && errno != EINTR) {
      throw LiveError(SystemErrorText("cannot wait for thread " + std::to_string(tid), errno));
    }
  }
  // A thread that is no child of the debugger any more has been reaped elsewhere (a
  // debugger that ignores SIGCHLD has its children reaped by the kernel): it is gone,
  // and its status with it.
  for (pid_t tid : gone) {
    if (tid == pid_) {
      ProcessEvent exited;
      exited.kind = EventKind::Exited;
      exited.problem = "its exit status was taken before the debugger could see it";
      End(exited);
    }
    threads_.erase(tid);
  }
  return reports;
}

std::optional<ProcessEvent> Process::Handle(const Report& report, bool stopping) {
  if (WIFEXITED(report.status) || WIFSIGNALED(report.status)) {
    threads_.erase(report.thread);
    if (report.thread == pid_) End(EndEvent(report.status));
    return std::nullopt;
  }
  if (!WIFSTOPPED(report.status)) return std::nullopt;
  return HandleStop(report.thread, report.status, stopping);
}

std::optional<ProcessEvent> Process::HandleStop(pid_t tid, int status, bool stopping) {
  Thread& thread = threads_[tid];
  thread.stopped = true;
  thread.starting = false;
  int signal = WSTOPSIG(status);
  switch (status >> 16) {
    case PTRACE_EVENT_CLONE: {
      unsigned long child = 0;
      if (::ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &child) == 0 && child > 0) {
        // Its first stop may have been seen already by a scan of /proc.
        auto [entry, added] = threads_.try_emplace(static_cast<pid_t>(child));
        if (added) entry->second.starting = true;
      }
      break;
    }
    case PTRACE_EVENT_EXEC: {
      // Every other thread has gone with the old image; the one that exec'd now has the
      // main thread's id.
      threads_.clear();
      threads_[pid_].stopped = true;
      ++imageGeneration_;
      try {
        // The kernel has started it, so it is a program, whatever its headers say (the
        // dynamic loader run as a program names no interpreter of its own).
        width_ = ReadElfFile("/proc/" + std::to_string(pid_) + "/exe").width;
      } catch (const LiveError&) {
        // The new image's width cannot be told; the old one is the best guess.
      }
      if (!stopping) Resume(pid_);
      return std::nullopt;
    }
    case PTRACE_EVENT_EXIT:
      thread.exiting = true;
      break;
    case PTRACE_EVENT_STOP:
      // An interrupt, a new thread's first stop, or a job-control stop, which a traced
      // program does not keep: its stop signal has already been reported as an event.
      break;
    case 0: {
      siginfo_t info{};
      const bool known = ::ptrace(PTRACE_GETSIGINFO, tid, nullptr, &info) == 0;
      if (signal == SIGTRAP && known && IsBreakpointTrap(info)) return TrapEvent(tid);
      thread.signalToDeliver = signal;
      if (!Quiet(signal)) {
        ProcessEvent event;
        event.kind = EventKind::Signal;
        event.thread = tid;
        event.signal = signal;
        event.registers = ReadRegisters(tid).value_or(Registers{});
        event.fatal = EndsTheProgram(pid_, tid, signal);
        if (known) event.faultAddress = FaultAddress(signal, info);
        return event;
      }
      break;
    }
    default:
      break;
  }
  if (!stopping) Resume(tid);
  return std::nullopt;
}

ProcessEvent Process::TrapEvent(pid_t tid) {
  ProcessEvent event;
  event.thread = tid;
  event.kind = EventKind::Breakpoint;
  std::optional<Registers> registers = ReadRegisters(tid);
  if (!registers) {
    event.problem = "the thread's registers cannot be read";
    return event;
  }
  event.registers = *registers;
  RuntimeTrapRead read = ReadRuntimeTrap(pid_, registers->accumulator);
  if (read.event) {
    event.kind = EventKind::RuntimeTrap;
    event.runtime = *read.event;
  } else {
    event.problem = std::move(read.problem);
  }
  return event;
}

ProcessEvent Process::EndEvent(int status) {
  ProcessEvent end;
  if (WIFEXITED(status)) {
    end.kind = EventKind::Exited;
    end.exitStatus = WEXITSTATUS(status);
  } else {
    end.kind = EventKind::Killed;
    end.signal = WTERMSIG(status);
  }
  return end;
}

void Process::End(const ProcessEvent& end) {
  // Children of the program left in its process group end with it, however it ended:
  // they would otherwise outlive it.  The group's number stays the group's while any of
  // them lives, so no other group can be hit.
  ::kill(-pid_, SIGKILL);
  end_ = end;
  state_ = ProcessState::Ended;
  threads_.clear();
  pending_.clear();
}

void Process::Resume(pid_t tid) {
  Thread& thread = threads_[tid];
  // ESRCH: the thread was killed meanwhile; its end is still to be collected.
  ::ptrace(PTRACE_CONT, tid, nullptr, thread.signalToDeliver);
  thread.stopped = false;
  thread.signalToDeliver = 0;
}

bool Process::StopAll() {
  for (const auto& [tid, thread] : threads_) {
    if (!thread.stopped && !thread.starting && !thread.exiting) {
      ::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr);
    }
  }
  // A thread that is starting stops by itself before it runs any code, and one that is
  // exiting runs no more of the program; neither is interrupted, but both are waited
  // for, so that no thread is left running even in the kernel: the first reaches its
  // first stop, the second its end.  Every other one stops soon, or ends.
  for (;;) {
    waiter_.Forget();
    bool waiting = std::any_of(threads_.begin(), threads_.end(), [this](const auto& entry) {
      const Thread& t = entry.second;
      if (t.stopped) return false;
      return !t.exiting || !HasDied(pid_, entry.first);
    });
    if (!waiting) return true;
    std::vector<Report> reports = CollectReports();
    if (end_) return false;
    for (const Report& report : reports) {
      std::optional<ProcessEvent> event = Handle(report, true);
      if (end_) return false;
      if (event) pending_.push_back(std::move(*event));
    }
    if (reports.empty()) waiter_.Sleep(Clock::now() + ChildWaiter::kLongestSleep);
  }
}

void Process::AdoptUnknownThreads() {
  for (pid_t tid : TasksOf(pid_))
    threads_.try_emplace(tid);
}

bool Process::Quiet(int signal) const {
  return std::find(quietSignals_.begin(), quietSignals_.end(), signal) != quietSignals_.end();
}

}  // namespace tracer
