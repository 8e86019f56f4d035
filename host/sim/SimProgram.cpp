/*
 * Builds the tables that describe a simulated program and answers lookups in them by address, unit
 * id or name. Each builder method stores into a map and returns the program, so that calls chain;
 * Line and Map also mark the search index stale. FindLine and MappedAddress go through Indexed,
 * which rebuilds its sorted arrays from the maps when they are stale, while the other lookups
 * search their maps directly. Line ranges and memory blocks are kept free of overlap on entry,
 * which lets FindLine look at a single candidate.
 */
#include "host/sim/SimProgram.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "vcl/System.h"

namespace sim {

namespace {
std::uint32_t Unsigned(std::int32_t address) {
  return static_cast<std::uint32_t>(address);
}

// Whether [start, start + length) and [otherStart, otherStart + otherLength) share an
// address; both are known not to wrap.
bool Overlap(std::uint32_t start, std::uint64_t length, std::uint32_t otherStart,
             std::uint64_t otherLength) {
  // The 64-bit lengths widen both sums, so a range ending at 0x100000000 does not wrap to 0.
  // Ranges that merely touch do not overlap: 0x20 bytes at 0x401000 leave 0x401020 free.
  return start < otherStart + otherLength && otherStart < start + length;
}

// The entry of a map by unsigned start address that could hold address: the one with
// the greatest start at or below it.
// How many of the ascending keys are at or below key.  Without branches on the
// comparisons: the kernel looks up an address for every report line, and report
// addresses come in no order a branch predictor could follow.
template <class Key>
std::size_t CountAtOrBelow(const std::vector<Key>& keys, Key key) {
  // The last key at or below key, if there is one, stays within the n keys from base. With keys
  // 10, 20, 30 and key 25, base moves to 20 (n = 2), stays there because 30 is greater (n = 1),
  // and the result is 1 + 1 = 2. The final comparison tells a key below the first one, which gives
  // 0.
  const Key* base = keys.data();
  std::size_t n = keys.size();
  if (n == 0) return 0;
  while (n > 1) {
    const std::size_t half = n / 2;
    base = base[half] <= key ? base + half : base;
    n -= half;
  }
  return static_cast<std::size_t>(base - keys.data()) + (*base <= key ? 1 : 0);
}

// Gives end() when every entry starts above address, so callers must test for it before using the
// iterator.
template <class Map>
auto AtOrBelow(const Map& map, std::uint32_t address) {
  auto it = map.upper_bound(address);
  return it == map.begin() ? map.end() : std::prev(it);
}
}  // namespace

std::string HexAddress(std::int32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", Unsigned(address));
  return text;
}

SimProgram& SimProgram::Unit(std::int32_t unitId, std::vector<std::string> files) {
  units_[unitId] = std::move(files);
  return *this;
}

// Stored ranges are disjoint and sorted, so a new one that overlaps anything also overlaps its
// nearest neighbour below or above; checking those two is enough. Nothing is stored until every
// check has passed.
SimProgram& SimProgram::Line(std::int32_t start, std::int32_t length, std::int32_t unitId,
                             std::int32_t fileIndex, std::int32_t line) {
  const std::string where = "SimProgram::Line: the range at " + HexAddress(start);
  if (length <= 0)
    throw EInvalidOperation(where + " has no length (" + std::to_string(length) + ")");
  const std::uint64_t end = std::uint64_t{Unsigned(start)} + static_cast<std::uint64_t>(length);
  // An end of exactly 0x100000000 is allowed: 0x10 bytes at 0xFFFFFFF0 fill the address space to
  // its last byte.
  if (end > 0x100000000ull)
    throw EInvalidOperation(where + " runs past the end of the address space");
  auto check = [&](auto it) {
    if (it != lines_.end() && Overlap(Unsigned(start), static_cast<std::uint64_t>(length),
                                      it->first, static_cast<std::uint64_t>(it->second.length)))
      throw EInvalidOperation(where + " overlaps the range at " + HexAddress(it->second.start));
  };
  check(AtOrBelow(lines_, Unsigned(start)));
  check(lines_.lower_bound(Unsigned(start)));
  lines_[Unsigned(start)] = LineRange{start, length, unitId, fileIndex, line};
  index_.stale = true;
  return *this;
}

SimProgram& SimProgram::AddressText(std::int32_t address, std::string text) {
  addressTexts_[address] = std::move(text);
  return *this;
}

// A second mapping of the same address replaces the first. The keys are ordered as signed values
// here, unlike the line table, and MappedAddress searches them in that same order.
SimProgram& SimProgram::Map(std::int32_t address, std::int32_t mapped) {
  mapped_[address] = mapped;
  index_.stale = true;
  return *this;
}

SimProgram& SimProgram::Symbol(std::string name, std::int32_t address) {
  symbols_[std::move(name)] = address;
  return *this;
}

SimProgram& SimProgram::Memory(std::int32_t address, std::vector<std::uint8_t> bytes) {
  const std::string where = "SimProgram::Memory: the block at " + HexAddress(address);
  if (bytes.empty()) throw EInvalidOperation(where + " is empty");
  const std::uint64_t end = std::uint64_t{Unsigned(address)} + bytes.size();
  if (end > 0x100000000ull)
    throw EInvalidOperation(where + " runs past the end of the address space");
  auto check = [&](auto it) {
    if (it != memory_.end() &&
        Overlap(Unsigned(address), bytes.size(), it->first, it->second.size()))
      throw EInvalidOperation(where + " overlaps the block at " +
                              HexAddress(static_cast<std::int32_t>(it->first)));
  };
  check(AtOrBelow(memory_, Unsigned(address)));
  check(memory_.lower_bound(Unsigned(address)));
  // Taken before the move below, which leaves bytes without its contents.
  const std::size_t size = bytes.size();
  memory_[Unsigned(address)] = std::move(bytes);
  memoryBytes_ += size;
  return *this;
}

std::map<std::uint32_t, std::vector<std::uint8_t>> SimProgram::TakeMemory() {
  memoryBytes_ = 0;
  return std::exchange(memory_, {});
}

// Memory runs before Symbol, so a block that is refused leaves no symbol behind. An initial value
// as long as the block fits, but then no zero byte follows it.
SimProgram& SimProgram::Variable(std::string name, std::int32_t address, std::int32_t size,
                                 std::string_view initial) {
  if (size <= 0 || initial.size() > static_cast<std::size_t>(size))
    throw EInvalidOperation("SimProgram::Variable: the initial value of " + name + " (" +
                            std::to_string(initial.size()) + " characters) does not fit in " +
                            std::to_string(size) + " bytes");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size), 0);
  std::copy(initial.begin(), initial.end(), bytes.begin());
  Memory(address, std::move(bytes));
  return Symbol(std::move(name), address);
}

const std::vector<std::string>* SimProgram::FindUnit(std::int32_t unitId) const {
  auto it = units_.find(unitId);
  return it == units_.end() ? nullptr : &it->second;
}

// Builds into a local index first: if an allocation throws, index_ stays stale and the next lookup
// tries again. Position i of lineStarts belongs to position i of lines, and likewise for mapFrom
// and mapTo.
const SimProgram::Index& SimProgram::Indexed() const {
  if (!index_.stale) return index_;
  Index fresh;
  fresh.lineStarts.reserve(lines_.size());
  fresh.lines.reserve(lines_.size());
  for (const auto& [start, range] : lines_) {
    fresh.lineStarts.push_back(start);
    fresh.lines.push_back(range);
  }
  fresh.mapFrom.reserve(mapped_.size());
  fresh.mapTo.reserve(mapped_.size());
  for (const auto& [from, to] : mapped_) {
    fresh.mapFrom.push_back(from);
    fresh.mapTo.push_back(to);
  }
  fresh.stale = false;
  index_.lineStarts = std::move(fresh.lineStarts);
  index_.lines = std::move(fresh.lines);
  index_.mapFrom = std::move(fresh.mapFrom);
  index_.mapTo = std::move(fresh.mapTo);
  index_.stale = false;
  return index_;
}

std::optional<LineRange> SimProgram::FindLine(std::int32_t address) const {
  const Index& index = Indexed();
  // The range with the greatest start at or below the address, if it reaches it.
  const std::size_t below = CountAtOrBelow(index.lineStarts, Unsigned(address));
  if (below == 0) return std::nullopt;
  const LineRange& range = index.lines[below - 1];
  // The subtraction cannot go below zero, since the range starts at or below address. For 0x20
  // bytes at 0x401000, address 0x40101F gives 0x1F and is inside, while 0x401020 gives 0x20 and is
  // not.
  if (Unsigned(address) - Unsigned(range.start) >= static_cast<std::uint32_t>(range.length))
    return std::nullopt;
  return range;
}

const std::string* SimProgram::FindAddressText(std::int32_t address) const {
  auto it = addressTexts_.find(address);
  return it == addressTexts_.end() ? nullptr : &it->second;
}

std::int32_t SimProgram::MappedAddress(std::int32_t address) const {
  const Index& index = Indexed();
  const std::size_t below = CountAtOrBelow(index.mapFrom, address);
  // The count finds the nearest key, but a mapping holds for its exact address alone. An address
  // mapped to 0 reads the same as one without a mapping.
  if (below == 0 || index.mapFrom[below - 1] != address) return 0;
  return index.mapTo[below - 1];
}

std::int32_t SimProgram::SymbolAddress(std::string_view name) const {
  auto it = symbols_.find(name);
  return it == symbols_.end() ? 0 : it->second;
}

}  // namespace sim
