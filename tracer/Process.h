// A program started under ptrace: its threads, its events and its memory.
//
// Every thread is traced (new threads are followed from their creation); children the
// program forks are not: they run untraced, and their environment makes the run-time see
// no debugger in them.  They belong to the program's process group all the same, and
// what is left of the group when the program ends is ended with it.  While the process
// is stopped, all its threads are stopped; continuing resumes them all.  A Process is
// used from the thread that started it, as ptrace requires.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tracer/ChildWaiter.h"
#include "tracer/ExecutableWidth.h"
#include "tracer/Memory.h"
#include "tracer/ProcessEvent.h"
#include "tracer/Registers.h"

namespace tracer {

struct StartOptions {
  std::string program;                   // a path; no search of PATH
  std::vector<std::string> arguments;    // after the program's name
  std::string outputFile;                // receives stdout and stderr; empty: the debugger's
  std::vector<std::string> environment;  // NAME=value over the debugger's environment
  std::string preload;                   // put in front of the user's LD_PRELOAD; empty: none
  // Passed on to the program without stopping it or making an event.
  std::vector<int> quietSignals = {SIGCHLD, SIGWINCH};
};

enum class ProcessState { Stopped, Running, Ended };

// The scheduler's state letter of a thread of the process, from /proc ('t': stopped by
// the debugger, 'Z': exited and waiting to be reaped), or 0 when it has gone.
char ThreadState(pid_t pid, pid_t tid);
// The same for each of the process's threads; empty when the process has gone.
std::map<pid_t, char> ThreadStates(pid_t pid);

class Process {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts the program stopped at its first instruction, before the dynamic loader has
  // run, with address-space randomisation off, in a process group of its own and with
  // standard input from /dev/null.  Throws LiveError when it cannot be started (a
  // missing or non-executable program, an output file that cannot be made, a failed
  // exec, ptrace refused), after reaping whatever it forked.
  static std::unique_ptr<Process> Start(const StartOptions& options);
  // Kills and reaps a program still alive.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t Pid() const { return pid_; }
  Width GetWidth() const { return width_; }
  ProcessState State() const { return state_; }
  // The threads known now, the main thread first.
  std::vector<pid_t> Threads() const;
  // Counts the program's execs after its start (each replaces its image and modules).
  int ImageGeneration() const { return imageGeneration_; }

  // Resumes every thread, each with the signal it stopped at unless that was a trap.
  // Throws LiveError unless the process is stopped.
  void Continue();
  // The next event: a stop (the process is then stopped), the end, or the deadline,
  // after which the debugger has stopped the process.  An event that another thread
  // had ready while the process was being stopped comes next, without running the
  // program.  After the end it gives the end again.  Throws LiveError when the process
  // is stopped (continue it first) or when waiting fails.
  //
  // The wait sleeps while the program runs (ChildWaiter.h).  When interruption is a
  // descriptor, its becoming readable ends the wait too: the debugger stops every thread
  // and gives Interrupted (an event the program had ready first comes first).  The
  // descriptor is only watched, never read: what it says is its owner's.
  ProcessEvent WaitForEvent(Clock::time_point deadline, int interruption = -1);
  ProcessEvent WaitForEvent(std::chrono::milliseconds timeout) {
    return WaitForEvent(Clock::now() + timeout);
  }
  // Stops every thread: Paused, or the end when the program ended meanwhile.
  ProcessEvent Pause();
  // Ends the program in any state, with its process group, and reaps every thread:
  // Killed by SIGKILL, or the end it had reached before.
  ProcessEvent Kill();

  // The registers of a thread while the process is stopped; nullopt otherwise.
  std::optional<Registers> ThreadRegisters(pid_t thread) const;
  // The program's memory at its own addresses.  ProcessGone once it has ended (its id
  // may belong to another process by then).
  MemoryResult Read(std::uint64_t address, void* buffer, std::size_t count) const;
  MemoryResult Write(std::uint64_t address, const void* buffer, std::size_t count);

 private:
  struct Thread {
    bool stopped = false;   // in a ptrace stop that has been seen and not resumed
    bool starting = false;  // created, its first stop not seen yet: it has run no code
    bool exiting = false;   // past its exit stop: it runs no more of the program's code
    int signalToDeliver = 0;
  };
  struct Report {
    pid_t thread;
    int status;
  };

  Process(pid_t pid, Width width, std::vector<int> quietSignals);

  // Every wait status ready from threads that are not stopped.
  std::vector<Report> CollectReports();
  // What a status means: the event to report, if any.  Unless stopping, a thread whose
  // stop makes no event is resumed at once.
  std::optional<ProcessEvent> Handle(const Report& report, bool stopping);
  std::optional<ProcessEvent> HandleStop(pid_t thread, int status, bool stopping);
  ProcessEvent TrapEvent(pid_t thread);
  ProcessEvent EndEvent(int status);
  void Resume(pid_t thread);
  // Interrupts every running thread and waits until each is stopped; events found on
  // the way are queued.  False when the program ended meanwhile.
  bool StopAll();
  void AdoptUnknownThreads();
  bool Quiet(int signal) const;
  void End(const ProcessEvent& end);

  pid_t pid_;
  Width width_;
  std::vector<int> quietSignals_;
  ProcessState state_ = ProcessState::Stopped;
  std::map<pid_t, Thread> threads_;
  std::deque<ProcessEvent> pending_;
  std::optional<ProcessEvent> end_;
  int imageGeneration_ = 0;
  ChildWaiter waiter_;
};

}  // namespace tracer
