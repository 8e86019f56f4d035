// One debugged program as the host's debugger sees it: the process, its debug
// information and its 32-bit addresses, and the run-time trap it is stopped at with its
// report.  Every address that goes in or comes out is 32-bit (see AddressWindows.h).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tracer/AddressWindows.h"
#include "tracer/DebugInfo.h"
#include "tracer/Process.h"

namespace tracer {

// The longest report read from the program: the package files no more than this, and a
// wrong length must not make every event take gigabytes.
inline constexpr std::size_t kMaxReportLength = std::size_t{16} << 20;

struct DebuggeeOptions {
  StartOptions start;
  // Per-address memos of source lines and descriptions; off only to measure without.
  bool cacheLookups = true;
  // Each module's debugging information read while the program runs rather than at its
  // first lookup; off only to measure without, and to compare answers.
  bool readAhead = true;
  // Where what is read of the program's files is kept for the debugger's other
  // processes (FileTables.h); null: it goes with the program.
  std::shared_ptr<FileTablesCache> tables;
};

// The run-time trap the program is stopped at.
struct TrapInfo {
  std::uint32_t kind = 0;     // MV_EVENT_ANNOUNCE or MV_EVENT_ERROR
  pid_t thread = 0;           // the thread that trapped
  std::uint32_t address = 0;  // the error's code address; 0 without one or its window
  std::uint32_t srcpath = 0;  // where __MV_DBG_SRCPATH lies; 0 without a window
  std::uint32_t srcpathSize = 0;
};

struct SourcePos32 {
  std::int32_t fileIndex = 0;  // from 1, in the unit's list
  std::int32_t line = 0;
  std::int32_t unitId = 0;  // for FindLinkUnit
  std::uint32_t lineStart = 0;
  std::uint32_t lineLength = 0;
};

class Debuggee {
 public:
  // Starts the program (see Process::Start) and reads its first modules.  Throws
  // LiveError.
  static std::unique_ptr<Debuggee> Start(const DebuggeeOptions& options);

  Process& GetProcess() { return *process_; }
  DebugInfo& GetDebugInfo() { return *debugInfo_; }
  Width GetWidth() const { return process_->GetWidth(); }

  void Continue();
  // Process::WaitForEvent; at the first run-time trap, after the dynamic loader has run,
  // the modules are read again.
  ProcessEvent WaitForEvent(Process::Clock::time_point deadline, int interruption = -1);
  ProcessEvent WaitForEvent(std::chrono::milliseconds timeout) {
    return WaitForEvent(Process::Clock::now() + timeout);
  }
  ProcessEvent Pause();
  ProcessEvent Kill();

  // nullopt unless the program is stopped at a run-time trap.
  std::optional<TrapInfo> CurrentTrap();
  // The current error's report with its leading addresses made 32-bit, each frame of a
  // call inlined at a code address with an address of its own (AddressWindows.h), read
  // from the program at the first call; empty without one or when it cannot be read.
  const std::string& CurrentReport();

  // An inline frame's address gives its call's line, with the address and 0 for its code.
  std::optional<SourcePos32> SourcePos(std::uint32_t address);
  // A unit's id is its own for the process's life, across its execs.
  const LinkUnit* FindLinkUnit(std::int32_t unitId) const;
  // "module: function + 0xOFF", an inline frame's address its own function's; nullopt
  // outside every module.
  std::optional<std::string> AddressText(std::uint32_t address);
  // Memory at 32-bit addresses.  In a 64-bit program only the modules' windows reach
  // memory: a range leaving its window is refused from the window's end on.
  MemoryResult Read(std::uint32_t address, void* buffer, std::size_t count);
  MemoryResult Write(std::uint32_t address, const void* buffer, std::size_t count);
  // The 32-bit address of a code or data symbol; nullopt when there is none or it has no
  // window.
  std::optional<std::uint32_t> SymbolAddress(std::string_view name);

  std::optional<std::uint32_t> ToWindow(std::uint64_t real);
  std::optional<std::uint64_t> ToReal(std::uint32_t address) const;
  // The report's leading addresses as 32-bit ones: a 64-bit program's in their windows,
  // a 32-bit program's as they are; a frame of an inlined call at its own address.
  std::string Rewrite(std::string_view report);
  std::vector<ModuleWindow> ModuleListing();

 private:
  Debuggee(std::unique_ptr<Process> process, const DebuggeeOptions& options);
  void AfterStop(const ProcessEvent& event);
  void SyncWindows();
  std::optional<std::uint32_t> WindowOf(std::uint64_t real);
  // The 32-bit address of a report line's leading address; repeat: see
  // RewriteLeadingAddresses.
  std::optional<std::uint32_t> FrameAddress(std::uint64_t real, int repeat);
  // Read and Write: access(real address, count) within the window, refused past its end.
  template <class Access>
  MemoryResult InWindow(std::uint32_t address, std::size_t count, Access access);

  std::unique_ptr<Process> process_;
  bool cacheLookups_;
  bool readAhead_;
  std::shared_ptr<FileTablesCache> tables_;
  std::unique_ptr<DebugInfo> debugInfo_;
  AddressWindows windows_;
  int windowsGeneration_ = -1;
  int imageGeneration_ = 0;
  bool seenRuntimeTrap_ = false;
  std::optional<ProcessEvent> trap_;
  std::optional<std::string> report_;
};

}  // namespace tracer
