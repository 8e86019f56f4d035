#include "host/sim/HostEnvironment.h"

#include <cstdio>
#include <exception>

#include "host/Debugger.h"
#include "host/Desktop.h"
#include "host/Editor.h"
#include "host/PropertySheets.h"
#include "vcl/Application.h"
#include "vcl/ClassRegistry.h"

namespace sim {

namespace {
constinit HostEnvironment* current = nullptr;

// A handler that throws while the host goes down must not keep the rest from going.
template <class Step>
void Guarded(const char* what, Step step) {
  try {
    step();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "host: %s at shutdown failed: %s\n", what, e.what());
  }
}
}  // namespace

HostEnvironment* HostEnvironment::Current() {
  return current;
}

HostEnvironment::HostEnvironment() {
  if (current) throw EInvalidOperation("HostEnvironment: a host environment is up already");
  internalErrors_ = std::make_unique<InternalErrorLog>();
  editBufferCreated_ = std::make_unique<TEvent>();
  editBufferDestroyed_ = std::make_unique<TEvent>();
  EvEditBufferCreated = editBufferCreated_.get();
  EvEditBufferDestroyed = editBufferDestroyed_.get();
  editor_ = std::make_unique<SimEditor>();
  debugger_ = std::make_unique<SimDebugger>();
  ::Debugger = debugger_.get();
  RegisterClass(TCommandButton::StaticClass());
  RegisterClass(TPropertySheet::StaticClass());
  CreateApplication();
  desktop_ = std::make_unique<sim::Desktop>();
  ide_ = std::make_unique<sim::Ide>();
  current = this;
}

HostEnvironment::~HostEnvironment() {
  // Handlers run while the processes end and the buffers close, and may call into the
  // host: every service stays up until its own turn.
  Guarded("destroying the application's components", [&] { DestroyApplication(); });
  ide_.reset();
  desktop_.reset();
  Guarded("ending the debugged processes", [&] { debugger_->EndAllProcesses(); });
  ::Debugger = nullptr;
  debugger_.reset();
  Guarded("closing the edit buffers", [&] { editor_->CloseAll(); });
  editor_.reset();
  EvEditBufferCreated = nullptr;
  EvEditBufferDestroyed = nullptr;
  editBufferCreated_.reset();
  editBufferDestroyed_.reset();
  current = nullptr;
  internalErrors_.reset();
}

}  // namespace sim
