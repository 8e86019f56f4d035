// Real programs in a session: starting one under the debugger's live back end, and what
// the session says of what the debugger does with it.  The commands that act on any
// process (continue, pause, end, notify, show process) come here for a live one.
#pragma once

#include <string>

#include "host/live/LiveDebugger.h"

namespace ide {

class Session;

// One line for what the debugger did on the way to a stop ("p1: checker error at ...").
void ShowLiveNote(Session& session, const hostlive::LiveNote& note);
// One line for how a run of the process ended: where it stopped, or its end.
void ShowLiveStop(Session& session, const std::string& name, int processId,
                  const hostlive::LiveStop& stop);

// The commands of the same names, for a live process.
void ContinueLive(Session& session, hostlive::LiveProcess& process);
void PauseLive(Session& session, hostlive::LiveProcess& process);
void EndLive(Session& session, hostlive::LiveProcess& process);
void NotifyLive(Session& session, hostlive::LiveProcess& process);
// What "show process" adds for a live process: the real process, its modules and their
// 32-bit windows.
std::string DrawLiveProcess(hostlive::LiveProcess& process);

}  // namespace ide
