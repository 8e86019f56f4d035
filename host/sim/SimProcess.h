// A debugged process of the simulated debugger: the program as data (SimProgram) and
// the memory it runs with.  Everything the package sees of a process, and the kernel's
// state for it, is the shared base's (DebuggedProcess.h); this side answers what the
// program is.  Created and ended by SimDebugger only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/sim/DebuggedProcess.h"
#include "host/sim/SimProgram.h"

namespace sim {

class SimProcess final : public DebuggedProcess, private DebuggedProgram {
 public:
  // The program the process runs, without its memory: the process took the memory of
  // its copy of the program over, and reads and writes its own (ReadMemory).
  const SimProgram& Program() const { return program_; }

  // The program's memory as a test or the IDE program looks at it, past any injected
  // fault.  Bytes outside the program's memory raise EInvalidOperation naming them.
  std::vector<std::uint8_t> ReadMemory(std::int32_t address, int count) const;
  // The NUL-terminated text at address, at most maxLength characters and never past
  // the end of the address's memory block.
  std::string ReadString(std::int32_t address, int maxLength) const override;
  void WriteMemory(std::int32_t address, std::string_view bytes);

 private:
  friend class SimDebugger;

  SimProcess(int id, SimProgram program, InjectedFaults faults);
  ~SimProcess() override = default;

  // DebuggedProgram: the program's data.  Memory accesses move all the bytes or none: a
  // range that is not wholly inside one memory block of the program gives AccessDenied
  // and 0 moved.
  const std::vector<std::string>* FindUnit(std::int32_t unitId) override {
    return program_.FindUnit(unitId);
  }
  std::optional<LineRange> FindLine(std::int32_t address) override {
    return program_.FindLine(address);
  }
  const std::string* FindAddressText(std::int32_t address) override {
    return program_.FindAddressText(address);
  }
  std::int32_t MappedAddress(std::int32_t address) override {
    return program_.MappedAddress(address);
  }
  std::int32_t SymbolAddress(std::string_view name) override {
    return program_.SymbolAddress(name);
  }
  MemoryMove ReadBytes(std::int32_t address, void* buffer, int count) override;
  MemoryMove WriteBytes(std::int32_t address, const void* buffer, int count) override;

  std::uint8_t* Bytes(std::int32_t address, int count);
  const std::uint8_t* Bytes(std::int32_t address, int count) const;
  // The bytes from address to the end of its memory block, or null.
  const std::uint8_t* BytesFrom(std::int32_t address, std::size_t* available) const;

  SimProgram program_;
  std::map<std::uint32_t, std::vector<std::uint8_t>> memory_;
};

}  // namespace sim
