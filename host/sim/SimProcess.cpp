/*
 * Serves reads and writes of a simulated process's memory, held as separate blocks keyed by start
 * address. Every access goes through BytesFrom, which finds the block holding an address, and a
 * range must lie within one block. ReadMemory, ReadString and WriteMemory raise an error for a bad
 * range, while ReadBytes and WriteBytes return AccessDenied with nothing moved.
 */
#include "host/sim/SimProcess.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "vcl/System.h"

namespace sim {

// The base gets this object before program_ and memory_ are constructed, so it must not use the
// memory yet. memory_ is taken from program_, which therefore has to be initialised first.
SimProcess::SimProcess(int id, SimProgram program, InjectedFaults faults)
    : DebuggedProcess(id, std::move(faults), *this),
      program_(std::move(program)),
      memory_(program_.TakeMemory()) {}

// ---- memory ----

const std::uint8_t* SimProcess::Bytes(std::int32_t address, int count) const {
  std::size_t available = 0;
  const std::uint8_t* bytes = BytesFrom(address, &available);
  return bytes && count >= 0 && static_cast<std::size_t>(count) <= available ? bytes : nullptr;
}

const std::uint8_t* SimProcess::BytesFrom(std::int32_t address, std::size_t* available) const {
  // Unsigned, so that addresses from 0x80000000 up sort after the lower ones.
  const auto start = static_cast<std::uint32_t>(address);
  // Steps back from the first block above the address to the last one starting at or below it. For
  // a block at 0x401000 of 0x100 bytes, 0x401010 gives offset 0x10 with 0xF0 bytes available, and
  // 0x401100 is just past the end and gives null.
  auto it = memory_.upper_bound(start);
  if (it == memory_.begin()) return nullptr;
  --it;
  const std::size_t offset = start - it->first;
  if (offset >= it->second.size()) return nullptr;
  *available = it->second.size() - offset;
  return it->second.data() + offset;
}

std::uint8_t* SimProcess::Bytes(std::int32_t address, int count) {
  return const_cast<std::uint8_t*>(std::as_const(*this).Bytes(address, count));
}

std::vector<std::uint8_t> SimProcess::ReadMemory(std::int32_t address, int count) const {
  const std::uint8_t* bytes = Bytes(address, count);
  if (!bytes)
    throw EInvalidOperation("SimProcess::ReadMemory: " + std::to_string(count) + " bytes at " +
                            HexAddress(address) + " are not memory of process " +
                            std::to_string(Id()));
  return std::vector<std::uint8_t>(bytes, bytes + count);
}

std::string SimProcess::ReadString(std::int32_t address, int maxLength) const {
  std::size_t available = 0;
  const std::uint8_t* bytes = BytesFrom(address, &available);
  // The same lookup fails in ReadMemory, which throws, so bytes is not null below.
  if (!bytes) ReadMemory(address, 1);  // raises the error naming the address
  // The text ends at the first zero byte, at maxLength or at the block's end, whichever comes
  // first; a negative maxLength gives an empty text.
  const std::size_t limit = std::min(available, static_cast<std::size_t>(std::max(0, maxLength)));
  const auto* chars = reinterpret_cast<const char*>(bytes);
  return std::string(chars, std::find(chars, chars + limit, '\0'));
}

void SimProcess::WriteMemory(std::int32_t address, std::string_view bytes) {
  std::uint8_t* target = Bytes(address, static_cast<int>(bytes.size()));
  if (!target)
    throw EInvalidOperation("SimProcess::WriteMemory: " + std::to_string(bytes.size()) +
                            " bytes at " + HexAddress(address) + " are not memory of process " +
                            std::to_string(Id()));
  std::memcpy(target, bytes.data(), bytes.size());
}

MemoryMove SimProcess::ReadBytes(std::int32_t address, void* buffer, int count) {
  const std::uint8_t* source = Bytes(address, count);
  if (!source) return {TDbkRet::AccessDenied, 0};
  // With a count of 0 the copy is skipped, so buffer may be null.
  if (count) std::memcpy(buffer, source, static_cast<std::size_t>(count));
  return {TDbkRet::Ok, count};
}

MemoryMove SimProcess::WriteBytes(std::int32_t address, const void* buffer, int count) {
  std::uint8_t* target = Bytes(address, count);
  if (!target) return {TDbkRet::AccessDenied, 0};
  if (count) std::memcpy(target, buffer, static_cast<std::size_t>(count));
  return {TDbkRet::Ok, count};
}

}  // namespace sim
