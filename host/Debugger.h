// The IDE's debugger, as the package sees it: the debugger, its debugged processes and
// their link units.  The driving face (starting programs, raising checker errors,
// stopping and ending processes) is in host/sim/.
#pragma once

#include <cstdint>

#include "host/DebugKernel.h"
#include "host/Event.h"
#include "vcl/AnsiString.h"
#include "vcl/System.h"

class TCustomForm;
class TProcess;

// The result of a memory access through the debugger.
enum class TDbkRet : std::int32_t {
  Ok = 0,
  AccessDenied,  // the address is not readable or writable
  ProcessGone,   // the process ended
  Busy,          // the process is running and cannot be accessed now
};
inline bool IsOk(TDbkRet result) {
  return result == TDbkRet::Ok;
}

// One module of the debugged program with its source files, numbered from 1.
class TLinkUnit : public TObject {
 public:
  // The source file with that index, or the empty string when the unit has none.
  virtual AnsiString GetFileName(int fileIndex) const = 0;
};

class TProcess : public TObject {
 public:
  // Sent any number of times while the process lives; Sender is the process.
  TEvent* EvProcessNotify = nullptr;
  // The source path the IDE uses for the process.
  AnsiString SourcePath;

  // A fresh counted reference to the kernel's view of the process at every call.
  virtual TComPtr<IDbkProc> GetDbkProcess() = 0;
  virtual TLinkUnit* FindLinkUnit(std::int32_t unitId) = 0;
  // Read and write the program's memory; done receives the number of bytes moved.
  virtual TDbkRet GetBytes(std::int32_t address, int count, void* buffer, int* done) = 0;
  virtual TDbkRet SetBytes(std::int32_t address, int count, const void* buffer, int* done) = 0;

 protected:
  TProcess() = default;
  ~TProcess() override = default;
};

inline constexpr int kProcessStateStopped = 4;

class TDebugger : public TObject {
 public:
  // Sender: the new process, which already counts in GetProcessCount.
  TEvent* EvProcessCreated = nullptr;
  // Sender: the process that goes away, still valid while the event is sent.
  TEvent* EvProcessDestroyed = nullptr;
  TEvent* EvStateChanged = nullptr;

  virtual int GetProcessCount() const = 0;
  // State of the debugger's current process; kProcessStateStopped (4) when stopped.
  virtual int GetProcessState() const = 0;
  // One line in the event log, belonging to process.
  virtual void AddLogStrPID(const AnsiString& text, TProcess* process) = 0;
  // The debugger's setting: write breakpoint messages to the event log.
  virtual bool LogBreakpointMessages() const = 0;

 protected:
  TDebugger() = default;
  ~TDebugger() override = default;
};

extern TDebugger* Debugger;

// The address of a symbol of the current debugged program; 0, and no message to the
// user, when there is no such symbol.
std::int32_t SilentGetSymbolAddress(const AnsiString& name);

// Opens the disassembly view at address, owned by form when one is given.
void ShowDisassemblyView(std::int32_t address, TCustomForm* form);

// The host's report of an internal error of an IDE component: the condition that did
// not hold and where.  The IDE keeps running.
void InternalError(const char* condition, const char* file, int line);
