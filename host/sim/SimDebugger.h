// The stand-in debugger: the TDebugger the package sees, and the driving face that
// makes things happen to its processes the way a real debugged program would.  Its
// processes are simulated (SimProcess, started here) or real (the live back end's,
// host/live/, which starts them through StartProcess and drives them through this face).
//
//   SimProcess& p = debugger.StartProgram(program);   // EvProcessCreated
//   debugger.Notify(p);                                // p's EvProcessNotify
//   debugger.RaiseError(p, 0x401010, ReportText({"Error", " 0x401010 in main"}));
//   debugger.Continue(p);                              // after a stop
//   debugger.EndProcess(p);                            // EvProcessDestroyed
//
// Choices made here:
//   - A started process becomes the current one.  A process that stops on an error
//     becomes (and stays) current; a notification makes its process current only
//     while it is sent; an error that does not stop leaves the current process as it was.
//   - GetProcessState is ProcessState::NoProcess (0) without a current process.
//   - EvStateChanged (Sender: the debugger) is sent when a process stops or continues,
//     and at no other time.
//   - A process that ends still counts in GetProcessCount while EvProcessDestroyed is
//     sent; then the kernel lets go of what it held and the process is destroyed.  When
//     the current process ends, the most recently started remaining one becomes current.
//   - LogBreakpointMessages is on until set otherwise.
//   - Misuse of the driving face (a process that is not being debugged, continuing a
//     process that is not stopped, raising an error in a stopped one, ending a process
//     from inside a kernel callback of its own) raises EInvalidOperation naming it.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/Debugger.h"
#include "host/sim/DebuggedProcess.h"
#include "host/sim/HostServices.h"
#include "host/sim/InjectedFaults.h"
#include "host/sim/SimProcess.h"
#include "host/sim/SimProgram.h"

namespace sim {

// A report as the checker's run-time writes it: every line ended by CR LF.
std::string ReportText(std::initializer_list<std::string_view> lines);

struct EventLogLine {
  std::string text;
  int processId = 0;  // 0 when the line names no process of this debugger
  friend bool operator==(const EventLogLine&, const EventLogLine&) = default;
  friend std::ostream& operator<<(std::ostream& out, const EventLogLine& l) {
    return out << "[" << l.processId << "] " << l.text;
  }
};

struct DisassemblyRequest {
  std::int32_t address = 0;
  TCustomForm* form = nullptr;
  friend bool operator==(const DisassemblyRequest&, const DisassemblyRequest&) = default;
};

struct ErrorOutcome {
  int clientsCalled = 0;  // breakpoint clients whose Hit was called
  bool stopped = false;
};

// Takes the debugger slot of the host's services while it lives.
class SimDebugger final : public TDebugger, public DebuggerService {
 public:
  SimDebugger();
  // Ends every process still being debugged, as EndProcess does.
  ~SimDebugger() override;

  // A new process of program; it counts in GetProcessCount and is current before
  // EvProcessCreated is sent (never, or twice, as its faults say).  The process lives until
  // EndProcess (the reference is dangling if a handler of EvProcessCreated ended it).
  SimProcess& StartProgram(const SimProgram& program, const InjectedFaults& faults = {});
  // The same for a process of any kind (the live back end's among them): make receives
  // the new process's id and returns the process, which the debugger owns from then on;
  // a process that make raises for is never listed nor announced.
  using ProcessMaker = std::function<DebuggedProcess*(int id)>;
  DebuggedProcess& StartProcess(const ProcessMaker& make);
  // Sends process's EvProcessNotify with process as the current process.
  void Notify(DebuggedProcess& process);
  // The checker in process reports an error at address: the kernel calls Hit on the
  // client of each of the process's error-event breakpoints with the report current.
  // When a client asks to stop, the process stops (becomes current, state Stopped)
  // and EvStateChanged is sent.
  // thread is the id of the thread the error happened in; 0 for the process's own id.
  ErrorOutcome RaiseError(DebuggedProcess& process, std::int32_t address, std::string_view report,
                          std::int32_t thread = 0);
  // The user pauses a running process: it becomes current and stops; EvStateChanged.
  void Stop(DebuggedProcess& process);
  // A stopped process runs on; EvStateChanged.
  void Continue(DebuggedProcess& process);
  // EvProcessDestroyed is sent (then, as the process's faults say, EvProcessNotify once
  // more and the events due to clients of removed breakpoints), then the process and
  // the kernel's objects for it go.  Ending a process that is already ending does
  // nothing.
  void EndProcess(DebuggedProcess& process);
  void EndAllProcesses();
  // Back to how it was made, for another session in the same host: every process ends,
  // the event log and the disassembly view are empty, the settings are their first
  // values, and process ids start from 1 again.
  void Reset();

  DebuggedProcess* FindProcess(int id) const;
  const std::vector<DebuggedProcess*>& Processes() const { return processes_; }
  DebuggedProcess* CurrentProcess() const { return current_; }
  // Selects the current process without sending anything (null: none).
  void SetCurrentProcess(DebuggedProcess* process);

  const std::vector<EventLogLine>& EventLog() const { return eventLog_; }
  void SetLogBreakpointMessages(bool on) { logBreakpointMessages_ = on; }
  // While a message is set, AddLogStrPID raises EInvalidOperation with it and logs
  // nothing (the event log's window could not take the line); nullopt makes it work.
  void SetEventLogFailure(std::optional<std::string> message) {
    eventLogFailure_ = std::move(message);
  }

  // The IDE's source path: every process started from now on begins with it as its
  // SourcePath, given before EvProcessCreated is sent.  Empty until set; processes
  // already running keep theirs.
  void SetSourcePath(std::string path) { sourcePath_ = std::move(path); }
  const std::string& SourcePath() const { return sourcePath_; }

  // What SilentGetSymbolAddress answers: the symbol in the current process's program.
  std::int32_t SymbolAddress(std::string_view name) const override;

  // The disassembly view: ShowDisassemblyView lands here.
  void ShowDisassembly(std::int32_t address, TCustomForm* form) override;
  std::optional<DisassemblyRequest> LastDisassemblyView() const { return lastDisassembly_; }
  int DisassemblyViewCount() const { return disassemblyCount_; }

  // TDebugger
  int GetProcessCount() const override { return static_cast<int>(processes_.size()); }
  int GetProcessState() const override;
  void AddLogStrPID(const AnsiString& text, TProcess* process) override;
  bool LogBreakpointMessages() const override { return logBreakpointMessages_; }

 private:
  DebuggedProcess& Check(DebuggedProcess& process, const char* operation) const;
  bool IsDebugged(const DebuggedProcess* process) const;
  void SendStateChanged();

  std::vector<DebuggedProcess*> processes_;  // owned, in order of start
  // The same, found by id and by address without a walk: every command a user gives a
  // process finds it.
  std::unordered_map<int, DebuggedProcess*> byId_;
  std::unordered_map<const TProcess*, DebuggedProcess*> byAddress_;
  DebuggedProcess* current_ = nullptr;
  int nextId_ = 1;
  std::vector<EventLogLine> eventLog_;
  bool logBreakpointMessages_ = true;
  std::string sourcePath_;
  std::optional<std::string> eventLogFailure_;
  std::optional<DisassemblyRequest> lastDisassembly_;
  int disassemblyCount_ = 0;
  ServiceSlot<DebuggerService> slot_{&HostServices::debugger, this};
};

}  // namespace sim
