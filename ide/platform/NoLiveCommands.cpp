// Real programs in a build without the live back end (on Windows: no ptrace, no libdw).
// No process is ever live, "run" and "show output" say why, and the live demo gives way
// to the simulated one.
#include "ide/LiveCommands.h"
#include "ide/Session.h"

namespace ide {

namespace {
constexpr const char* kNoLiveBackEnd =
    "this build has no live back end: real programs are debugged by the Linux build only";
}  // namespace

std::optional<std::string> LiveDebuggingRefused() {
  return kNoLiveBackEnd;
}

void RunProgram(Session&, Arguments&) {
  throw SessionError(kNoLiveBackEnd);
}

void ShowOutput(Session&, Arguments&) {
  throw SessionError(kNoLiveBackEnd);
}

bool ContinueIfLive(Session&, sim::DebuggedProcess&) {
  return false;
}

bool PauseIfLive(Session&, sim::DebuggedProcess&) {
  return false;
}

bool EndIfLive(Session&, sim::DebuggedProcess&) {
  return false;
}

bool NotifyIfLive(Session&, sim::DebuggedProcess&) {
  return false;
}

std::string LiveProcessView(sim::DebuggedProcess&) {
  return {};
}

// The setting is kept, though no program is run here.
void Session::SetLiveTimeout(std::chrono::milliseconds timeout) {
  liveTimeout_ = timeout;
}

}  // namespace ide
