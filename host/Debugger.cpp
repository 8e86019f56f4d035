// The debugger's free functions and global, served by the host environment that is up
// (host/sim/HostEnvironment.h).  Without one there is no program to ask: symbols are
// absent, views open nowhere, and internal errors go to the standard error stream.
#include "host/Debugger.h"

#include <cstdio>

#include "host/sim/HostEnvironment.h"

TDebugger* Debugger = nullptr;

std::int32_t SilentGetSymbolAddress(const AnsiString& name) {
  sim::HostEnvironment* host = sim::HostEnvironment::Current();
  return host ? host->Debugger().SymbolAddress(name.view()) : 0;
}

void ShowDisassemblyView(std::int32_t address, TCustomForm* form) {
  if (sim::HostEnvironment* host = sim::HostEnvironment::Current())
    host->Debugger().ShowDisassembly(address, form);
}

void InternalError(const char* condition, const char* file, int line) {
  sim::InternalErrorReport report{condition ? condition : "", file ? file : "", line};
  if (sim::HostEnvironment* host = sim::HostEnvironment::Current())
    host->InternalErrors().Add(std::move(report));
  else
    std::fprintf(stderr, "internal error: %s at %s:%d\n", report.condition.c_str(),
                 report.file.c_str(), report.line);
}
