// A module's symbols, by address and by name, built once from its symbol table, so that
// describing an address is a binary search and not a walk through every symbol.
//
// The symbol that describes an address is, among the symbols with a size that cover it,
// the one that starts nearest below it; at one start the stronger binding wins (global,
// then weak, then local), then the smaller size, then the one listed first.  Where no
// symbol with a size covers the address, a symbol without one (a label of hand-written
// assembly) that lies outside every sized symbol covers the code from it up to the next
// symbol or the end of its section.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tracer {

enum class SymbolBinding { Local, Weak, Global };  // from the weakest claim to the strongest

struct SymbolEntry {
  std::string_view name;
  std::uint64_t address = 0;
  std::uint64_t size = 0;  // 0: a label
  SymbolBinding binding = SymbolBinding::Global;
  // A thread-local symbol's value is an offset in every thread's block, no address: it is
  // found by name only.
  bool threadLocal = false;
  // Where the symbol's section ends: how far a label reaches at most.  0: unknown, and a
  // label then covers its own address only.
  std::uint64_t sectionEnd = 0;
};

class SymbolTable {
 public:
  // The entries in the order of the module's symbol table, every one defined (no
  // undefined, section or file symbols); the names are copied.
  explicit SymbolTable(const std::vector<SymbolEntry>& entries);
  // Its lookups hold views into its own copy of the names.
  SymbolTable(const SymbolTable&) = delete;
  SymbolTable& operator=(const SymbolTable&) = delete;

  struct Found {
    std::string_view name;
    std::uint64_t start = 0;  // the symbol's address: the description's offset is from it
  };
  std::optional<Found> At(std::uint64_t address) const;
  // The address of the first symbol of that name in the table's order.
  std::optional<std::uint64_t> AddressOf(std::string_view name) const;

 private:
  struct Symbol {
    std::uint64_t address;
    std::size_t nameOffset;
    std::size_t nameLength;
  };
  struct Segment {
    std::uint64_t begin;
    std::uint64_t end;
    std::size_t symbol;
  };
  std::string_view NameOf(const Symbol& symbol) const {
    return std::string_view(names_).substr(symbol.nameOffset, symbol.nameLength);
  }

  std::string names_;
  std::vector<Symbol> symbols_;
  std::vector<Segment> segments_;                                       // disjoint, by address
  mutable std::unordered_map<std::string_view, std::uint64_t> byName_;  // views into names_
};

}  // namespace tracer
