// A real program under the stand-in debugger: a process of the host like a simulated one
// (the shared base, host/sim/DebuggedProcess.h, keeps the kernel's state and applies the
// injected faults), whose program's answers come from the traced Linux process through
// the live core (tracer::Debuggee), in the debugger's 32-bit addresses:
//
//   source positions, link units, file names   the program's debug information (libdw)
//   descriptions of addresses                  "module: symbol + 0xOFF" inside a module
//   mapped addresses                           none: every answer is 0
//   symbols                                    the program's; __MV_DBG_SRCPATH where the
//                                              run-time's announcement put it
//   memory                                     process_vm_readv/writev while the program
//                                              is stopped; Busy while it runs, as the
//                                              IDE's debugger reaches no running program
//
// Made, driven and ended by LiveDebugger only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/sim/DebuggedProcess.h"
#include "tracer/ChildEnvironment.h"
#include "tracer/Debuggee.h"

namespace hostlive {

class LiveDebugger;

class LiveProcess final : public sim::DebuggedProcess, private sim::DebuggedProgram {
 public:
  tracer::Debuggee& Debuggee() { return *debuggee_; }
  pid_t Pid() const { return pid_; }
  int Width() const { return static_cast<int>(debuggee_->GetWidth()); }
  const std::string& ProgramPath() const { return program_; }
  const std::string& OutputFile() const { return outputFile_; }
  // What was preloaded into the program for it to report to the debugger; empty when it
  // holds the run-time itself.
  const std::string& Preloaded() const { return preload_; }
  // Where the run-time's announcement said __MV_DBG_SRCPATH lies; 0 before it.
  std::int32_t AnnouncedSourcePath() const { return announcedSourcePath_; }
  // The errors the run-time has handed over so far.
  int ErrorCount() const { return errors_; }
  // The user's own checker options that the debugger's settings met at the start: those
  // it overrode, and its defaults the user's values replaced (tracer::AsanSettingsMet).
  const std::vector<tracer::AsanSetting>& AsanSettings() const { return asanSettings_; }

  // What a person sees of the program's memory: what can be read of it, to its first
  // NUL or maxLength characters; empty where nothing can be read.
  std::string ReadString(std::int32_t address, int maxLength) const override;

 private:
  friend class LiveDebugger;

  LiveProcess(int id, std::unique_ptr<tracer::Debuggee> debuggee, std::string program,
              std::string outputFile, std::string preload, sim::InjectedFaults faults);
  ~LiveProcess() override = default;

  // DebuggedProgram over the debuggee.
  const std::vector<std::string>* FindUnit(std::int32_t unitId) override;
  std::optional<sim::LineRange> FindLine(std::int32_t address) override;
  const std::string* FindAddressText(std::int32_t address) override;
  std::int32_t MappedAddress(std::int32_t) override { return 0; }
  std::int32_t SymbolAddress(std::string_view name) override;
  sim::MemoryMove ReadBytes(std::int32_t address, void* buffer, int count) override;
  sim::MemoryMove WriteBytes(std::int32_t address, const void* buffer, int count) override;
  // Busy while the program runs, ProcessGone once it has ended; nothing otherwise.
  std::optional<TDbkRet> Unreachable() const;

  std::unique_ptr<tracer::Debuggee> debuggee_;
  pid_t pid_;
  std::string program_;
  std::string outputFile_;
  std::string preload_;
  std::int32_t announcedSourcePath_ = 0;
  int errors_ = 0;
  std::vector<tracer::AsanSetting> asanSettings_;
  std::map<std::int32_t, std::vector<std::string>> units_;
  std::string description_;  // the last description handed out
};

}  // namespace hostlive
