// The stand-in debugger's live back end: real programs built with the address checker,
// started under ptrace and run as the IDE's debugger runs them, their processes served to
// the package through the same debugger (sim::SimDebugger) and kernel as simulated ones.
//
//   hostlive::LiveDebugger live(host.Debugger(), binFolder);
//   LiveProcess& p = live.Start({.program = "/path/prog", .outputFile = "/tmp/out"});
//   LiveStop stop = live.Run(p);        // to the next stop or the end
//   live.Kill(p);                       // the process's end
//
// What the package sees, and when:
//   - Start: the program is started stopped at its first instruction, with the run-time
//     preloaded in the program's width when it was built with the checker but without
//     the run-time (mvrt::PlanPreload); then EvProcessCreated.  The process counts as
//     running from then on, as a process the debugger has just started does.
//   - The run-time's announcement, when it has been loaded: EvProcessNotify, with the
//     program stopped, the process current, and __MV_DBG_SRCPATH where the announcement
//     says.  Then the program runs on.  (A real IDE notifies when a module has been
//     loaded and its symbols are known; the run-time's arrival is that moment for the
//     package, and the program's start is too early: nothing of it is loaded then.)
//   - Each error the run-time traps: the kernel calls Hit on the process's breakpoint
//     clients with the error current, in the thread that trapped, exactly as for a
//     simulated error.  A client that asks to stop keeps the program stopped (every
//     thread of it) and EvStateChanged is sent; otherwise the program runs on.
//   - A signal that will end the program (it has no handler for it and does not ignore
//     it: a fault with the checker's own handler off, an abort, a kill): the debugger
//     stops the program there, before the signal reaches it, says where (the thread,
//     its instruction, its source line and the address that faulted) and sends
//     EvStateChanged.  Running it on passes the signal on, which ends it.
//   - Any other signal, and a trap that is not the run-time's, is passed on to the
//     program (the observer hears of it), which runs on.
//   - The deadline: a run that has not stopped within the timeout (10 s unless set) is
//     stopped by the debugger, and EvStateChanged is sent.
//   - The interruption: when the descriptor SetInterruption names becomes readable (the
//     user pressed Ctrl-C, say), a run waiting for the program stops it, every thread,
//     and EvStateChanged is sent, as at the user's pause.
//   - The program's end, by its exit, a signal or a kill: EvProcessDestroyed, then the
//     kernel lets go of what it held and the process is gone.
// The debugger, the kernel and the program are all driven from the calling thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/live/LiveProcess.h"
#include "host/sim/InjectedFaults.h"
#include "host/sim/SimDebugger.h"

namespace hostlive {

// What a live back end cannot do, said so that the user can act on it: the program is
// missing or is no program, it was not built with the checker, tracing is refused, the
// process is not in a state for the request.
class LiveDebugError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LiveStart {
  std::string program;  // a path; no search of PATH
  std::vector<std::string> arguments;
  // Receives the program's standard output and error; empty: the debugger's own.
  std::string outputFile;
  // NAME=value entries over the debugger's environment.
  std::vector<std::string> environment;
  sim::InjectedFaults faults;
};

// Why a run ended.
enum class StopKind {
  Error,        // a breakpoint client asked to stop at an error
  Paused,       // the user paused the program
  Deadline,     // the timeout passed; the debugger stopped the program
  Interrupted,  // the interruption came; the debugger stopped the program
  Signal,       // a signal would end the program; the debugger stopped it first
  Exited,       // the program exited: the process has ended
  Killed,       // a signal or a kill ended the program: the process has ended
};

struct LiveStop {
  StopKind kind = StopKind::Paused;
  // Error: the error's address; Signal: the instruction's (0 without a 32-bit window).
  std::int32_t address = 0;
  std::int32_t thread = 0;  // Error: the thread that trapped; Signal: the one signalled
  int exitStatus = 0;       // Exited
  int signal = 0;           // Killed, Signal
  // Signal: the instruction as the kernel describes an address ("module: symbol +
  // 0xOFF"), its source file and line (empty and 0 without one), and for a fault the
  // address whose access faulted, as the program has it.
  std::string description = {};
  std::string file = {};
  int line = 0;
  std::optional<std::uint64_t> faultAddress = {};
  bool Ended() const { return kind == StopKind::Exited || kind == StopKind::Killed; }
};

// What happened on the way to a stop, for whoever shows the debugger's doings.
struct LiveNote {
  enum Kind {
    Notified,        // the run-time announced itself; EvProcessNotify was sent
    ErrorRanOn,      // an error was delivered and no client asked to stop
    ErrorStopped,    // an error was delivered and the program is stopped at it
    SignalPassedOn,  // a signal reached the program, which runs on with it
    ForeignTrap,     // a trap that is not the run-time's; the program runs on past it
  };
  Kind kind = Notified;
  int processId = 0;
  std::int32_t address = 0;  // errors: the error's address
  std::int32_t thread = 0;   // errors and signals: the thread
  int signal = 0;            // SignalPassedOn
  int clientsCalled = 0;     // errors
  std::string detail = {};   // the report's title for errors; the reason for ForeignTrap
  // Errors: when the debugger saw the trap, and when the kernel's Hit calls had returned.
  std::chrono::steady_clock::time_point seen = {};
  std::chrono::steady_clock::time_point answered = {};
};

class LiveDebugger {
 public:
  using Observer = std::function<void(const LiveNote&)>;

  // runtimeFolder holds the run-time's shared libraries, libmarvoltrt32.so and
  // libmarvoltrt64.so, for programs that need them preloaded.  What is read of the
  // programs' files (their symbols, line tables and units, the C library's) is kept for
  // the debugger's life, for each later program that loads the same files.
  LiveDebugger(sim::SimDebugger& debugger, std::string runtimeFolder);
  LiveDebugger(const LiveDebugger&) = delete;
  LiveDebugger& operator=(const LiveDebugger&) = delete;

  static constexpr std::chrono::milliseconds kDefaultTimeout{10000};
  void SetTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
  std::chrono::milliseconds Timeout() const { return timeout_; }
  void SetObserver(Observer observer) { observer_ = std::move(observer); }
  // A descriptor whose becoming readable interrupts a run (see above), or -1 for none.
  // It is only watched, never read: its owner says what it means and takes it back.
  void SetInterruption(int descriptor) { interruption_ = descriptor; }

  // Starts the program and announces its process.  Raises LiveDebugError saying what is
  // wrong; nothing is announced then and nothing is left running.
  LiveProcess& Start(const LiveStart& start);
  // Runs the process until it stops or ends (see above), from wherever it is: a process
  // stopped by the debugger runs on (EvStateChanged) first.  After an end the process is
  // gone.  Raises LiveDebugError for a process that is running already.
  LiveStop Run(LiveProcess& process);
  // The same in two steps: the program runs on, and the debugger waits for its next stop.
  void Resume(LiveProcess& process);
  LiveStop WaitForStop(LiveProcess& process);
  // The user pauses a running program: every thread stops, EvStateChanged.  The end,
  // when the program ended meanwhile.  Raises LiveDebugError when it is stopped already.
  LiveStop Pause(LiveProcess& process);
  // The user sends the process's notification: the program is held for it, and runs on
  // afterwards if it was running.
  void Notify(LiveProcess& process);
  // Ends the program in whatever state it is, and the process with it.
  LiveStop Kill(LiveProcess& process);

  // The live process of that id, when one is being debugged.
  LiveProcess* Find(int id) const;

 private:
  LiveStop End(LiveProcess& process, const tracer::ProcessEvent& end);
  void Tell(const LiveNote& note) {
    if (observer_) observer_(note);
  }

  sim::SimDebugger& debugger_;
  std::string runtimeFolder_;
  std::shared_ptr<tracer::FileTablesCache> tables_;
  std::chrono::milliseconds timeout_ = kDefaultTimeout;
  Observer observer_;
  int interruption_ = -1;
};

// "heap-buffer-overflow ..." and the like: a stop or a note in words, for messages.
std::string Describe(const LiveStop& stop);

}  // namespace hostlive
