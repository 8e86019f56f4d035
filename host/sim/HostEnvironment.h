// The host stood up in one line: the debugger, the editor and their events, for a test
// fixture or the IDE program.
//
//   sim::HostEnvironment host;
//   host.Editor().AddFile("main.cpp", {...});
//   sim::SimProcess& p = host.Debugger().StartProgram(program);
//
// The constructor creates the internal-error log, EvEditBufferCreated and
// EvEditBufferDestroyed, the editor and the debugger, sets the globals (Debugger, the
// two events) that the package reads, then the component library's Application and
// Screen, the desktop and the IDE's services (TobraneIDE, MainFormCreated, MainKBD,
// MVInstalled and the options dialog's page classes; Ide().CreateMainForm makes the
// main window), and registers the host's component classes.  The destructor takes them
// down in the opposite order: first Application destroys its components, the last
// created first (the IDE's windows and data modules, the package's among them), then
// the IDE's services go, then the desktop, then every process ends (EvProcessDestroyed
// is sent and the kernel lets go of what it held), then every edit buffer closes
// (EvEditBufferDestroyed), then the events go and the globals are null again.  Anything
// that subscribed to these events must be gone, or have unsubscribed, before that.
//
// One environment at a time: constructing a second while one is up raises
// EInvalidOperation.
#pragma once

#include <memory>

#include "host/Event.h"
#include "host/sim/Desktop.h"
#include "host/sim/Ide.h"
#include "host/sim/InternalErrors.h"
#include "host/sim/SimDebugger.h"
#include "host/sim/SimEditor.h"

namespace sim {

class HostEnvironment {
 public:
  HostEnvironment();
  ~HostEnvironment();
  HostEnvironment(const HostEnvironment&) = delete;
  HostEnvironment& operator=(const HostEnvironment&) = delete;

  // The environment that is up, or null.
  static HostEnvironment* Current();

  SimDebugger& Debugger() { return *debugger_; }
  SimEditor& Editor() { return *editor_; }
  InternalErrorLog& InternalErrors() { return *internalErrors_; }
  sim::Desktop& Desktop() { return *desktop_; }
  sim::Ide& Ide() { return *ide_; }

 private:
  std::unique_ptr<InternalErrorLog> internalErrors_;
  std::unique_ptr<TEvent> editBufferCreated_;
  std::unique_ptr<TEvent> editBufferDestroyed_;
  std::unique_ptr<SimEditor> editor_;
  std::unique_ptr<SimDebugger> debugger_;
  std::unique_ptr<sim::Desktop> desktop_;
  std::unique_ptr<sim::Ide> ide_;
};

}  // namespace sim
