// A debugged program as data: what the debugger and its kernel know of it.
//
//   - link units: unit id -> source files, numbered from 1;
//   - a line table: code address ranges -> (unit, file index, line);
//   - the kernel's descriptions of addresses ("module!symbol+offset" and the like);
//   - the addresses the kernel maps code to;
//   - symbols: name -> address;
//   - memory: blocks of bytes, among them the program's variables.
//
// A test builds one in a few lines:
//
//   SimProgram program;
//   program.Unit(1, {"main.cpp", "util.h"})
//       .Line(0x401000, 0x20, 1, 1, 12)
//       .AddressText(0x401010, "main.exe!main+0x10")
//       .Variable("__MV_DBG_SRCPATH", 0x500000, 4096, "C:\\lib");
//
// Addresses are 32-bit values kept in std::int32_t; ranges and blocks are ordered as
// unsigned addresses, so one at 0x80000000 or above sorts above 0x7FFFFFFF.
// Malformed data (an empty or wrapping range, overlapping ranges or blocks, a variable
// whose initial value does not fit) raises EInvalidOperation naming the item.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/sim/DebuggedProgram.h"

namespace sim {

class SimProgram {
 public:
  SimProgram& Unit(std::int32_t unitId, std::vector<std::string> files);
  SimProgram& Line(std::int32_t start, std::int32_t length, std::int32_t unitId,
                   std::int32_t fileIndex, std::int32_t line);
  // The kernel's description of exactly this address.  An address without one gets
  // status 0 and an empty text from GetAddressText; there is no made-up default.
  SimProgram& AddressText(std::int32_t address, std::string text);
  SimProgram& Map(std::int32_t address, std::int32_t mapped);
  SimProgram& Symbol(std::string name, std::int32_t address);
  SimProgram& Memory(std::int32_t address, std::vector<std::uint8_t> bytes);
  // A symbol and a zero-filled block of size bytes starting with initial, which is
  // NUL-terminated when it is shorter than the block.
  SimProgram& Variable(std::string name, std::int32_t address, std::int32_t size,
                       std::string_view initial = {});

  // The unit's files (index 1 first), or null when there is no such unit.
  const std::vector<std::string>* FindUnit(std::int32_t unitId) const;
  // The range holding address, or nothing when the address has no source position.
  std::optional<LineRange> FindLine(std::int32_t address) const;
  const std::string* FindAddressText(std::int32_t address) const;
  // 0 when the address is not mapped.
  std::int32_t MappedAddress(std::int32_t address) const;
  // 0 when there is no such symbol.
  std::int32_t SymbolAddress(std::string_view name) const;
  // The bytes of every memory block.
  std::size_t MemoryBytes() const { return memoryBytes_; }
  // The memory blocks by unsigned start address, given away: a process takes its copy
  // of the program's memory this way, so that it holds the bytes once.
  std::map<std::uint32_t, std::vector<std::uint8_t>> TakeMemory();

 private:
  std::map<std::int32_t, std::vector<std::string>> units_;
  std::map<std::uint32_t, LineRange> lines_;
  std::unordered_map<std::int32_t, std::string> addressTexts_;
  std::map<std::int32_t, std::int32_t> mapped_;
  // The line table and the mappings as the kernel searches them, for every line of
  // every report: sorted keys in contiguous arrays, made at the first lookup after a
  // change.  A copy starts without one and makes its own.
  struct Index {
    Index() = default;
    Index(const Index&) {}
    Index& operator=(const Index&) {
      stale = true;
      return *this;
    }
    bool stale = true;
    std::vector<std::uint32_t> lineStarts;  // unsigned, ascending
    std::vector<LineRange> lines;
    std::vector<std::int32_t> mapFrom;  // ascending
    std::vector<std::int32_t> mapTo;
  };
  const Index& Indexed() const;
  mutable Index index_;
  std::map<std::string, std::int32_t, std::less<>> symbols_;
  std::map<std::uint32_t, std::vector<std::uint8_t>> memory_;
  std::size_t memoryBytes_ = 0;
};

// The text of an address as messages write it, "0x0040100A".
std::string HexAddress(std::int32_t address);

}  // namespace sim
