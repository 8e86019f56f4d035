/*
 * Turns the events of a traced program into calls on the simulated debugger, so that its clients
 * see a live process like its own. Resume lets the program go, and WaitForStop handles tracer
 * events until one is a stop or the end. Two states run side by side: the tracer's, whether the
 * program really runs, and the debugger's, what its clients go by. They differ right after Start,
 * when the program is held but its process counts as running. Every end passes through End, after
 * which the LiveProcess must not be used.
 */
#include "host/live/LiveDebugger.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "runtime/Preload.h"
#include "tracer/ChildEnvironment.h"
#include "tracer/LiveError.h"
#include "tracer/ProcessEvent.h"

namespace hostlive {

namespace {

using Clock = std::chrono::steady_clock;

// The report's first line: what the error is, for whoever is told of it.
std::string Title(const std::string& report) {
  // For a report of one line find_first_of gives npos, and substr then returns all of it.
  return report.substr(0, report.find_first_of("\r\n"));
}

// Where a signal that would end the program stopped it.
LiveStop FatalSignalStop(tracer::Debuggee& debuggee, const tracer::ProcessEvent& event) {
  LiveStop stop{.kind = StopKind::Signal,
                .thread = static_cast<std::int32_t>(event.thread),
                .signal = event.signal,
                .faultAddress = event.faultAddress};
  // An instruction pointer outside the 32-bit window has no address here: the stop then carries
  // just the thread, the signal and the faulting address.
  const std::optional<std::uint32_t> address =
      debuggee.ToWindow(event.registers.instructionPointer);
  if (!address) return stop;
  stop.address = static_cast<std::int32_t>(*address);
  stop.description = debuggee.AddressText(*address).value_or("");
  if (const std::optional<tracer::SourcePos32> pos = debuggee.SourcePos(*address)) {
    const tracer::LinkUnit* unit = debuggee.FindLinkUnit(pos->unitId);
    if (unit && pos->fileIndex > 0 && pos->fileIndex <= unit->FileCount()) {
      stop.file = unit->FileName(pos->fileIndex);
      stop.line = pos->line;
    }
  }
  return stop;
}

}  // namespace

std::string Describe(const LiveStop& stop) {
  switch (stop.kind) {
    case StopKind::Error:
      return "stopped at the error at " + sim::HexAddress(stop.address) + " in thread " +
             std::to_string(stop.thread);
    case StopKind::Paused:
      return "paused by the user";
    case StopKind::Deadline:
      return "still running at the deadline; the debugger stopped it";
    case StopKind::Signal:
      return "stopped at " + tracer::SignalName(stop.signal) + " in thread " +
             std::to_string(stop.thread) + ", which would end it";
    case StopKind::Interrupted:
      return "interrupted; the debugger stopped it";
    case StopKind::Exited:
      return "exited with status " + std::to_string(stop.exitStatus);
    case StopKind::Killed:
      return "ended by " + tracer::SignalName(stop.signal);
  }
  return "stopped";
}

LiveDebugger::LiveDebugger(sim::SimDebugger& debugger, std::string runtimeFolder)
    : debugger_(debugger),
      runtimeFolder_(std::move(runtimeFolder)),
      tables_(std::make_shared<tracer::FileTablesCache>()) {}

LiveProcess& LiveDebugger::Start(const LiveStart& start) {
  if (start.program.empty()) throw LiveDebugError("no program named");
  if (::access(start.program.c_str(), F_OK) != 0)
    throw LiveDebugError(tracer::SystemErrorText("cannot start " + start.program, errno));
  int width = 0;
  try {
    width = static_cast<int>(tracer::ReadExecutableWidth(start.program));
  } catch (const tracer::LiveError& e) {
    throw LiveDebugError(std::string("cannot debug it: ") + e.what());
  }
  // A program built with the checker but without the run-time has it preloaded; one
  // built without the checker has nothing to report.
  const mvrt::PreloadPlan plan = mvrt::PlanPreload(start.program, width, runtimeFolder_);
  if (!plan.ok) throw LiveDebugError("cannot debug it: " + plan.error);

  tracer::DebuggeeOptions options;
  options.start.program = start.program;
  options.start.arguments = start.arguments;
  options.start.outputFile = start.outputFile;
  options.start.environment = start.environment;
  options.start.preload = plan.value;
  options.tables = tables_;
  std::unique_ptr<tracer::Debuggee> debuggee;
  try {
    debuggee = tracer::Debuggee::Start(options);
  } catch (const tracer::LiveError& e) {
    throw LiveDebugError(e.what());
  }
  // The debugger hands out the id, so the LiveProcess is built inside the callback; made keeps its
  // real type for the return. The checker settings are filled in before the debugger gets the
  // process.
  LiveProcess* made = nullptr;
  debugger_.StartProcess([&](int id) -> sim::DebuggedProcess* {
    made = new LiveProcess(id, std::move(debuggee), start.program, start.outputFile, plan.value,
                           start.faults);
    made->asanSettings_ = tracer::AsanSettingsMet(
        tracer::EnvironmentValue(tracer::CurrentEnvironment(), start.environment, "ASAN_OPTIONS"));
    return made;
  });
  return *made;
}

LiveProcess* LiveDebugger::Find(int id) const {
  // The cast gives null for a simulated process, as it does when the id finds nothing.
  return dynamic_cast<LiveProcess*>(debugger_.FindProcess(id));
}

void LiveDebugger::Resume(LiveProcess& process) {
  tracer::Debuggee& debuggee = process.Debuggee();
  // The tracer's state decides, not the debugger's, which already says running after Start.
  // Throwing first leaves both states as they were.
  if (debuggee.GetProcess().State() != tracer::ProcessState::Stopped)
    throw LiveDebugError("process " + std::to_string(process.Id()) + " is running already");
  // Skipped on the first run, when the debugger already counts the process as running. Otherwise
  // it comes before the program moves, so memory can still be read during the call; afterwards
  // reads answer Busy.
  if (process.State() == sim::ProcessState::Stopped) debugger_.Continue(process);
  debuggee.Continue();
}

LiveStop LiveDebugger::Run(LiveProcess& process) {
  Resume(process);
  return WaitForStop(process);
}

LiveStop LiveDebugger::WaitForStop(LiveProcess& process) {
  tracer::Debuggee& debuggee = process.Debuggee();
  if (debuggee.GetProcess().State() != tracer::ProcessState::Running)
    throw LiveDebugError("process " + std::to_string(process.Id()) +
                         " is not running: resume it first");
  // One deadline covers the whole wait, and events that run on do not renew it: with the 10 s
  // default, an error passed after 4 s leaves 6 s for the rest.
  const Clock::time_point deadline = Clock::now() + timeout_;
  for (;;) {
    const tracer::ProcessEvent event = debuggee.WaitForEvent(deadline, interruption_);
    // Taken before the report is read, so the time from seen to answered covers that as well as
    // the Hit calls.
    const Clock::time_point seen = Clock::now();
    switch (event.kind) {
      case tracer::EventKind::RuntimeTrap: {
        const std::optional<tracer::TrapInfo> trap = debuggee.CurrentTrap();
        if (trap && trap->kind == MV_EVENT_ANNOUNCE) {
          // Set before Notify, so that a client looking up __MV_DBG_SRCPATH during the
          // notification gets this address from SymbolAddress.
          process.announcedSourcePath_ = static_cast<std::int32_t>(trap->srcpath);
          debugger_.Notify(process);
          Tell({.kind = LiveNote::Notified, .processId = process.Id()});
          debuggee.Continue();
          continue;
        }
        const std::string& report = debuggee.CurrentReport();
        // Without trap details the error is still raised, at address 0 and in the thread the event
        // names.
        const auto address = static_cast<std::int32_t>(trap ? trap->address : 0);
        const auto thread = static_cast<std::int32_t>(trap ? trap->thread : event.thread);
        ++process.errors_;
        const sim::ErrorOutcome outcome = debugger_.RaiseError(process, address, report, thread);
        Tell({.kind = outcome.stopped ? LiveNote::ErrorStopped : LiveNote::ErrorRanOn,
              .processId = process.Id(),
              .address = address,
              .thread = thread,
              .clientsCalled = outcome.clientsCalled,
              .detail = Title(report),
              .seen = seen,
              .answered = Clock::now()});
        // RaiseError has dealt with the debugger's side of the stop, so Stop is not called here;
        // leaving out Continue is what holds the program.
        if (outcome.stopped) return {.kind = StopKind::Error, .address = address, .thread = thread};
        debuggee.Continue();
        continue;
      }
      case tracer::EventKind::Breakpoint:
        Tell({.kind = LiveNote::ForeignTrap,
              .processId = process.Id(),
              .thread = static_cast<std::int32_t>(event.thread),
              .detail = event.problem});
        debuggee.Continue();
        continue;
      case tracer::EventKind::Signal:
        if (event.fatal) {
          debugger_.Stop(process);
          return FatalSignalStop(debuggee, event);
        }
        Tell({.kind = LiveNote::SignalPassedOn,
              .processId = process.Id(),
              .thread = static_cast<std::int32_t>(event.thread),
              .signal = event.signal});
        debuggee.Continue();
        continue;
      case tracer::EventKind::Exited:
      case tracer::EventKind::Killed:
        return End(process, event);
      case tracer::EventKind::Deadline:
        debugger_.Stop(process);
        return {.kind = StopKind::Deadline};
      case tracer::EventKind::Paused:
        debugger_.Stop(process);
        return {.kind = StopKind::Paused};
      case tracer::EventKind::Interrupted:
        debugger_.Stop(process);
        return {.kind = StopKind::Interrupted};
    }
  }
}

LiveStop LiveDebugger::Pause(LiveProcess& process) {
  if (process.State() == sim::ProcessState::Stopped)
    throw LiveDebugError("process " + std::to_string(process.Id()) + " is stopped already");
  const tracer::ProcessEvent event = process.Debuggee().Pause();
  // The program can end before the pause takes hold, so callers need to check Ended before they
  // use the process again.
  if (tracer::IsEnd(event)) return End(process, event);
  debugger_.Stop(process);
  return {.kind = StopKind::Paused};
}

void LiveDebugger::Notify(LiveProcess& process) {
  tracer::Debuggee& debuggee = process.Debuggee();
  // Remembered before the pause changes it: a program that was stopped, at an error say, must stay
  // stopped afterwards.
  const bool running = debuggee.GetProcess().State() == tracer::ProcessState::Running;
  if (running) {
    // Holds the program through the tracer alone, not through this class's Pause, so the
    // debugger's state stays running and no stop is announced.
    const tracer::ProcessEvent held = debuggee.Pause();
    if (tracer::IsEnd(held)) {
      End(process, held);
      throw LiveDebugError("the program ended before it could be notified");
    }
  }
  debugger_.Notify(process);
  if (running) debuggee.Continue();
}

LiveStop LiveDebugger::Kill(LiveProcess& process) {
  return End(process, process.Debuggee().Kill());
}

// Fills the stop first, since the process is gone after EndProcess. Any event other than Exited is
// taken as Killed, so callers must pass an end event; Pause and Notify check that with IsEnd.
LiveStop LiveDebugger::End(LiveProcess& process, const tracer::ProcessEvent& end) {
  LiveStop stop;
  if (end.kind == tracer::EventKind::Exited) {
    stop.kind = StopKind::Exited;
    stop.exitStatus = end.exitStatus;
  } else {
    stop.kind = StopKind::Killed;
    stop.signal = end.signal;
  }
  debugger_.EndProcess(process);
  return stop;
}

}  // namespace hostlive
