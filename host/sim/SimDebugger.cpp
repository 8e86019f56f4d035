/*
 * Keeps the processes being debugged and turns each driving call into a state change and the
 * events that announce it. StartProcess enters a process in the ordered list and both maps before
 * it is announced, and EndProcess announces the end before the process is removed and deleted. The
 * calls in between have Check confirm that the process is still listed. Event handlers run inside
 * these calls and may end processes themselves, so the code looks a process up again after sending
 * before it uses it.
 */
#include "host/sim/SimDebugger.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace sim {

std::string ReportText(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

SimDebugger::SimDebugger() {
  EvProcessCreated = new TEvent;
  EvProcessDestroyed = new TEvent;
  EvStateChanged = new TEvent;
}

SimDebugger::~SimDebugger() {
  // A handler that fails while the debugger goes away must not keep the rest from
  // ending; each process goes in any case (EndProcess).
  while (!processes_.empty()) {
    try {
      EndProcess(*processes_.back());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "debugger: ending a process at shutdown failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "debugger: ending a process at shutdown failed\n");
    }
  }
  // The events go last, because ending the processes above still sends through them.
  delete EvProcessCreated;
  delete EvProcessDestroyed;
  delete EvStateChanged;
  EvProcessCreated = EvProcessDestroyed = EvStateChanged = nullptr;
}

// Only the address is looked up and nothing in the process is read before it is found.
DebuggedProcess& SimDebugger::Check(DebuggedProcess& process, const char* operation) const {
  if (!byAddress_.contains(&process))
    throw EInvalidOperation(std::string("SimDebugger::") + operation +
                            ": the process is not being debugged");
  return process;
}

SimProcess& SimDebugger::StartProgram(const SimProgram& program, const InjectedFaults& faults) {
  SimProcess* made = nullptr;
  // The lambda keeps the pointer with its SimProcess type, which StartProcess returns only as a
  // DebuggedProcess.
  StartProcess(
      [&](int id) -> DebuggedProcess* { return made = new SimProcess(id, program, faults); });
  return *made;
}

DebuggedProcess& SimDebugger::StartProcess(const ProcessMaker& make) {
  // The id is used up only once make returns: if make raises, the next process gets the same
  // number.
  DebuggedProcess* process = make(nextId_);
  ++nextId_;
  try {
    process->SourcePath = sourcePath_;
    processes_.push_back(process);
    try {
      byId_.emplace(process->Id(), process);
      byAddress_.emplace(process, process);
    } catch (...) {
      // Undoes a partial entry. If the first insertion was the one that failed, this erase finds
      // nothing.
      byId_.erase(process->Id());
      processes_.pop_back();
      throw;
    }
  } catch (...) {
    delete process;  // never listed, never announced
    throw;
  }
  current_ = process;
  // Read before sending, because a handler may end the process and so delete it.
  const bool twice = process->faults_.createdTwice;
  if (!process->faults_.createdUnsent) {
    EvProcessCreated->Send(process);
    if (twice && IsDebugged(process)) EvProcessCreated->Send(process);
  }
  // A client that asked to stop from inside NewMVEvBkPt: the process stops as soon as
  // it has been announced.
  if (IsDebugged(process) && std::exchange(process->stopWhenAnnounced_, false)) {
    // A handler of the announcement may have made another process current.
    current_ = process;
    process->state_ = ProcessState::Stopped;
    SendStateChanged();
  }
  return *process;
}

bool SimDebugger::IsDebugged(const DebuggedProcess* process) const {
  return std::find(processes_.begin(), processes_.end(), process) != processes_.end();
}

void SimDebugger::Notify(DebuggedProcess& process) {
  Check(process, "Notify");
  DebuggedProcess* previous = current_;
  current_ = &process;
  // A destructor restores the current process, so it happens also when a handler raises.
  struct Restore {
    SimDebugger* d;
    DebuggedProcess* previous;
    ~Restore() {
      // The previous process may have ended under the notification.
      const auto& list = d->processes_;
      d->current_ = d->byAddress_.contains(previous) ? previous
                    : list.empty()                   ? nullptr
                                                     : list.back();
    }
  } restore{this, previous};
  process.EvProcessNotify->Send(&process);
}

ErrorOutcome SimDebugger::RaiseError(DebuggedProcess& process, std::int32_t address,
                                     std::string_view report, std::int32_t thread) {
  Check(process, "RaiseError");
  if (process.state_ == ProcessState::Stopped)
    throw EInvalidOperation("SimDebugger::RaiseError: process " + std::to_string(process.Id()) +
                            " is stopped and runs no code; continue it first");
  DebuggedProcess* previous = current_;
  current_ = &process;
  ErrorOutcome outcome;
  try {
    // A thread of 0 is replaced by the process's id, and whether a client asked to stop comes back
    // through outcome.stopped.
    outcome.clientsCalled = process.DeliverErrorEvent(
        address, std::string(report), thread ? thread : process.Id(), &outcome.stopped);
  } catch (...) {
    current_ = previous;
    throw;
  }
  if (!outcome.stopped) {
    current_ = previous;
    return outcome;
  }
  // The state changes before the event is sent, so a handler that asks GetProcessState already
  // sees the stop.
  process.state_ = ProcessState::Stopped;
  SendStateChanged();
  return outcome;
}

void SimDebugger::Stop(DebuggedProcess& process) {
  Check(process, "Stop");
  if (process.state_ == ProcessState::Stopped)
    throw EInvalidOperation("SimDebugger::Stop: process " + std::to_string(process.Id()) +
                            " is stopped already");
  current_ = &process;
  process.state_ = ProcessState::Stopped;
  SendStateChanged();
}

// Leaves current_ alone, so when another process is current, a handler that asks GetProcessState
// gets that other one's state.
void SimDebugger::Continue(DebuggedProcess& process) {
  Check(process, "Continue");
  if (process.state_ != ProcessState::Stopped)
    throw EInvalidOperation("SimDebugger::Continue: process " + std::to_string(process.Id()) +
                            " is not stopped");
  process.state_ = ProcessState::Running;
  SendStateChanged();
}

void SimDebugger::EndProcess(DebuggedProcess& process) {
  Check(process, "EndProcess");
  // A handler of EvProcessDestroyed that ends the same process again returns here, which keeps it
  // from being deleted twice.
  if (process.ending_) return;
  // Deleting the process now would take it away from under its own running callback.
  if (process.delivering_)
    throw EInvalidOperation("SimDebugger::EndProcess: process " + std::to_string(process.Id()) +
                            " is inside a kernel callback of its own");
  process.ending_ = true;
  // The process ends whatever a handler of its end does: one that throws passes its
  // exception on, but the process goes all the same, so that ending them all ends.
  struct End {
    SimDebugger* debugger;
    DebuggedProcess* process;
    ~End() {
      auto& list = debugger->processes_;
      // Processes end last started first more often than not.
      list.erase(std::find(list.rbegin(), list.rend(), process).base() - 1);
      debugger->byId_.erase(process->Id());
      debugger->byAddress_.erase(process);
      // The process has left the list by now, so back() is the most recently started of those that
      // remain.
      if (debugger->current_ == process) debugger->current_ = list.empty() ? nullptr : list.back();
      // The kernel lets go of the breakpoints and their clients while the process is
      // still whole, since a client's destruction may still look at it.
      process->ReleaseKernelObjects();
      delete process;
    }
  } end{this, &process};
  // The guard already exists here, so the process is still listed and found during these sends and
  // goes when the function is left, by return or by exception.
  EvProcessDestroyed->Send(&process);
  if (process.faults_.notifyAfterDestroyed) process.EvProcessNotify->Send(&process);
  process.DeliverLateEvents();
}

// An exception from a handler ends the loop: that process is gone, but those started before it
// remain. The destructor catches for each process instead and goes on.
void SimDebugger::EndAllProcesses() {
  while (!processes_.empty())
    EndProcess(*processes_.back());
}

// The processes end first, while the log and settings are still in place, so anything their
// handlers log is cleared too. The three event objects are kept, with whatever handlers they have.
void SimDebugger::Reset() {
  EndAllProcesses();
  current_ = nullptr;
  nextId_ = 1;
  eventLog_.clear();
  logBreakpointMessages_ = true;
  sourcePath_.clear();
  lastDisassembly_.reset();
  disassemblyCount_ = 0;
  eventLogFailure_.reset();
}

DebuggedProcess* SimDebugger::FindProcess(int id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

void SimDebugger::SetCurrentProcess(DebuggedProcess* process) {
  if (process) Check(*process, "SetCurrentProcess");
  current_ = process;
}

// Answers 0 without a current process, or when that process's faults say its symbols are absent.
std::int32_t SimDebugger::SymbolAddress(std::string_view name) const {
  if (!current_ || current_->faults_.symbolsAbsent) return 0;
  return current_->program_.SymbolAddress(name);
}

// Only the latest request is kept, while the count covers every one since construction or Reset.
void SimDebugger::ShowDisassembly(std::int32_t address, TCustomForm* form) {
  lastDisassembly_ = DisassemblyRequest{address, form};
  ++disassemblyCount_;
}

int SimDebugger::GetProcessState() const {
  return static_cast<int>(current_ ? current_->state_ : ProcessState::NoProcess);
}

void SimDebugger::AddLogStrPID(const AnsiString& text, TProcess* process) {
  if (eventLogFailure_) throw EInvalidOperation(*eventLogFailure_);
  // Found by address alone, so a null or unknown process is never read and its line gets id 0.
  auto it = byAddress_.find(process);
  eventLog_.push_back({text.str(), it == byAddress_.end() ? 0 : it->second->Id()});
}

void SimDebugger::SendStateChanged() {
  EvStateChanged->Send(this);
}

}  // namespace sim
