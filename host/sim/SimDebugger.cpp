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
  delete EvProcessCreated;
  delete EvProcessDestroyed;
  delete EvStateChanged;
  EvProcessCreated = EvProcessDestroyed = EvStateChanged = nullptr;
}

SimProcess& SimDebugger::Check(SimProcess& process, const char* operation) const {
  if (std::find(processes_.begin(), processes_.end(), &process) == processes_.end())
    throw EInvalidOperation(std::string("SimDebugger::") + operation +
                            ": the process is not being debugged");
  return process;
}

SimProcess& SimDebugger::StartProgram(const SimProgram& program, const InjectedFaults& faults) {
  auto* process = new SimProcess(nextId_++, program, faults);
  process->SourcePath = sourcePath_;
  processes_.push_back(process);
  current_ = process;
  EvProcessCreated->Send(process);
  return *process;
}

void SimDebugger::Notify(SimProcess& process) {
  Check(process, "Notify");
  SimProcess* previous = current_;
  current_ = &process;
  struct Restore {
    SimDebugger* d;
    SimProcess* previous;
    ~Restore() {
      // The previous process may have ended under the notification.
      const auto& list = d->processes_;
      d->current_ = std::find(list.begin(), list.end(), previous) != list.end() ? previous
                    : list.empty()                                              ? nullptr
                                                                                : list.back();
    }
  } restore{this, previous};
  process.EvProcessNotify->Send(&process);
}

ErrorOutcome SimDebugger::RaiseError(SimProcess& process, std::int32_t address,
                                     std::string_view report) {
  Check(process, "RaiseError");
  if (process.state_ == ProcessState::Stopped)
    throw EInvalidOperation("SimDebugger::RaiseError: process " + std::to_string(process.Id()) +
                            " is stopped and runs no code; continue it first");
  SimProcess* previous = current_;
  current_ = &process;
  ErrorOutcome outcome;
  try {
    outcome.clientsCalled =
        process.DeliverErrorEvent(address, std::string(report), &outcome.stopped);
  } catch (...) {
    current_ = previous;
    throw;
  }
  if (!outcome.stopped) {
    current_ = previous;
    return outcome;
  }
  process.state_ = ProcessState::Stopped;
  SendStateChanged();
  return outcome;
}

void SimDebugger::Stop(SimProcess& process) {
  Check(process, "Stop");
  if (process.state_ == ProcessState::Stopped)
    throw EInvalidOperation("SimDebugger::Stop: process " + std::to_string(process.Id()) +
                            " is stopped already");
  current_ = &process;
  process.state_ = ProcessState::Stopped;
  SendStateChanged();
}

void SimDebugger::Continue(SimProcess& process) {
  Check(process, "Continue");
  if (process.state_ != ProcessState::Stopped)
    throw EInvalidOperation("SimDebugger::Continue: process " + std::to_string(process.Id()) +
                            " is not stopped");
  process.state_ = ProcessState::Running;
  SendStateChanged();
}

void SimDebugger::EndProcess(SimProcess& process) {
  Check(process, "EndProcess");
  if (process.ending_) return;
  if (process.delivering_)
    throw EInvalidOperation("SimDebugger::EndProcess: process " + std::to_string(process.Id()) +
                            " is inside a kernel callback of its own");
  process.ending_ = true;
  // The process ends whatever a handler of its end does: one that throws passes its
  // exception on, but the process goes all the same, so that ending them all ends.
  struct End {
    SimDebugger* debugger;
    SimProcess* process;
    ~End() {
      auto& list = debugger->processes_;
      std::erase(list, process);
      if (debugger->current_ == process) debugger->current_ = list.empty() ? nullptr : list.back();
      // The kernel lets go of the breakpoints and their clients while the process is
      // still whole, since a client's destruction may still look at it.
      process->ReleaseKernelObjects();
      delete process;
    }
  } end{this, &process};
  EvProcessDestroyed->Send(&process);
}

void SimDebugger::EndAllProcesses() {
  while (!processes_.empty())
    EndProcess(*processes_.back());
}

void SimDebugger::Reset() {
  EndAllProcesses();
  current_ = nullptr;
  nextId_ = 1;
  eventLog_.clear();
  logBreakpointMessages_ = true;
  sourcePath_.clear();
  lastDisassembly_.reset();
  disassemblyCount_ = 0;
}

SimProcess* SimDebugger::FindProcess(int id) const {
  auto it = std::find_if(processes_.begin(), processes_.end(),
                         [&](const SimProcess* p) { return p->Id() == id; });
  return it == processes_.end() ? nullptr : *it;
}

void SimDebugger::SetCurrentProcess(SimProcess* process) {
  if (process) Check(*process, "SetCurrentProcess");
  current_ = process;
}

std::int32_t SimDebugger::SymbolAddress(std::string_view name) const {
  if (!current_ || current_->faults_.symbolsAbsent) return 0;
  return current_->program_.SymbolAddress(name);
}

void SimDebugger::ShowDisassembly(std::int32_t address, TCustomForm* form) {
  lastDisassembly_ = DisassemblyRequest{address, form};
  ++disassemblyCount_;
}

int SimDebugger::GetProcessState() const {
  return static_cast<int>(current_ ? current_->state_ : ProcessState::NoProcess);
}

void SimDebugger::AddLogStrPID(const AnsiString& text, TProcess* process) {
  auto it = std::find(processes_.begin(), processes_.end(), process);
  eventLog_.push_back({text.str(), it == processes_.end() ? 0 : (*it)->Id()});
}

void SimDebugger::SendStateChanged() {
  EvStateChanged->Send(this);
}

}  // namespace sim
