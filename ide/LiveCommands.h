// Real programs in a session: the commands "run" and "show output", and what the
// debugger's other commands (continue, pause, end, notify, show process) do for a live
// process.  The live back end is Linux's (ptrace, libdw): LiveCommands.cpp serves these
// where the build has it, platform/NoLiveCommands.cpp where it has not, and there no
// process is live and "run" says why.
#pragma once

#include <optional>
#include <string>

namespace hostlive {
struct LiveNote;
struct LiveStop;
}  // namespace hostlive

namespace sim {
class DebuggedProcess;
}  // namespace sim

namespace ide {

class Arguments;
class Session;

// Whether this build, on this machine, can debug a real program: nothing, or why not.
std::optional<std::string> LiveDebuggingRefused();

// The commands of those names.
void RunProgram(Session& session, Arguments& args);
void ShowOutput(Session& session, Arguments& args);

// One line for what the debugger did on the way to a stop ("p1: checker error at ...").
void ShowLiveNote(Session& session, const hostlive::LiveNote& note);
// One line for how a run of the process ended: where it stopped, or its end.
void ShowLiveStop(Session& session, const std::string& name, int processId,
                  const hostlive::LiveStop& stop);

// The commands of the same names for a live process; false, having done nothing, for a
// simulated one.
bool ContinueIfLive(Session& session, sim::DebuggedProcess& process);
bool PauseIfLive(Session& session, sim::DebuggedProcess& process);
bool EndIfLive(Session& session, sim::DebuggedProcess& process);
bool NotifyIfLive(Session& session, sim::DebuggedProcess& process);
// What "show process" adds for a live process (the real process, its modules and their
// 32-bit windows); empty for a simulated one.
std::string LiveProcessView(sim::DebuggedProcess& process);

}  // namespace ide
