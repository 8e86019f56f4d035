// What the debug kernel knows of the program a process runs, whoever serves it: the
// simulated program (SimProcess, over a SimProgram) or a real one (the live back end,
// host/live/, over a traced Linux process).  The kernel's objects and the process's
// TProcess calls ask these questions and shape the answers with the process's injected
// faults, so a fault means the same on either kind of process.
//
// Addresses are the debugger's 32-bit ones, kept in std::int32_t.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/Debugger.h"

namespace sim {

// One entry of the line table: the code of source line `line` of file `fileIndex` of
// link unit `unitId` occupies [start, start + length).
struct LineRange {
  std::int32_t start = 0;
  std::int32_t length = 0;
  std::int32_t unitId = 0;
  std::int32_t fileIndex = 0;
  std::int32_t line = 0;
  friend bool operator==(const LineRange&, const LineRange&) = default;
};

// What a memory access did: its result and the bytes moved from the start of the range.
struct MemoryMove {
  TDbkRet result = TDbkRet::Ok;
  int done = 0;
};

class DebuggedProgram {
 public:
  // The unit's files (index 1 first), or null when there is no such unit.  The vector
  // stays valid for as long as the process lives.
  virtual const std::vector<std::string>* FindUnit(std::int32_t unitId) = 0;
  // The line-table entry holding address; nothing when it has no source position.
  virtual std::optional<LineRange> FindLine(std::int32_t address) = 0;
  // The kernel's description of the address; null when there is none.  The text stays
  // valid until the next call.
  virtual const std::string* FindAddressText(std::int32_t address) = 0;
  // The address code at address is mapped to; 0 when it is not mapped.
  virtual std::int32_t MappedAddress(std::int32_t address) = 0;
  // 0 when there is no such symbol.
  virtual std::int32_t SymbolAddress(std::string_view name) = 0;
  // count bytes at address; buffer is not null when count is above 0, and count is not
  // below 0.
  virtual MemoryMove ReadBytes(std::int32_t address, void* buffer, int count) = 0;
  virtual MemoryMove WriteBytes(std::int32_t address, const void* buffer, int count) = 0;

 protected:
  ~DebuggedProgram() = default;
};

}  // namespace sim
