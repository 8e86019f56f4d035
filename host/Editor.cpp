// The editor's free functions and events, served by the host environment that is up
// (host/sim/HostEnvironment.h).  Without one no file is open and nothing is shown.
#include "host/Editor.h"

#include "host/sim/HostEnvironment.h"

TEvent* EvEditBufferCreated = nullptr;
TEvent* EvEditBufferDestroyed = nullptr;

TEditBuffer* FindEditBuffer(const AnsiString& fileName) {
  sim::HostEnvironment* host = sim::HostEnvironment::Current();
  return host ? host->Editor().Find(fileName) : nullptr;
}

void ShowError(const AnsiString& file, std::int32_t line, std::int32_t column, std::int32_t arg,
               TShowModes modes, TCustomForm* form) {
  if (sim::HostEnvironment* host = sim::HostEnvironment::Current())
    host->Editor().ShowError(file, line, column, arg, modes, form);
}
