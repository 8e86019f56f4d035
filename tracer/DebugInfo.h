// The debug information of a traced process, read with libdw: its modules, the source
// line of a code address, a description of an address by module and symbol, and the
// address of a symbol by name.
//
// A link unit is one compilation unit of one module, numbered from 1 in the order the
// debugger first meets it; its files are numbered from 1 in its own list.
#pragma once

#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "tracer/AddressCache.h"

namespace tracer {

struct Module {
  std::string path;         // as the process maps it; "[vdso]" for the kernel's
  std::uint64_t start = 0;  // its first mapped byte
  std::uint64_t end = 0;    // past its last loaded byte, its .bss included
};

struct LinePosition {
  int unitId = 0;
  int fileIndex = 0;  // from 1, in the unit's list
  int line = 0;
  std::uint64_t lineStart = 0;  // the code of the line around the address
  std::uint64_t lineLength = 0;
};

class LinkUnit {
 public:
  int Id() const { return id_; }
  const std::string& ModulePath() const { return modulePath_; }
  int FileCount() const { return static_cast<int>(files_.size()); }
  // The absolute name of the file with that index; empty when the unit has none.
  const std::string& FileName(int index) const;

 private:
  friend class DebugInfo;
  LinkUnit(int id, std::string modulePath) : id_(id), modulePath_(std::move(modulePath)) {}
  // libdw's index of a file of the unit's line table to the unit's own; 0 for none.
  int FromDwarfIndex(std::size_t index) const;

  int id_;
  std::string modulePath_;
  std::vector<std::string> files_;
  std::vector<int> fromDwarf_;
};

class DebugInfo {
 public:
  // Reads the process's modules.  Throws LiveError when libdw cannot be set up.
  explicit DebugInfo(pid_t pid);
  ~DebugInfo();
  DebugInfo(const DebugInfo&) = delete;
  DebugInfo& operator=(const DebugInfo&) = delete;

  // Reads the modules again, as after the dynamic loader has run or a library was
  // loaded.  True when the modules changed.  A process that can no longer be read keeps
  // what was known of it.
  bool Refresh();
  // Lets the next lookup of an address outside every known module read the modules
  // again first, once.  The debugger allows it at every stop of the program.  A page
  // that was outside every module when the modules were last read does not ask again
  // until they change: reports lead lines with stack and heap addresses, and reading
  // the modules costs some 50 microseconds.
  void AllowRefreshOnMiss() { refreshOnMiss_ = true; }
  void SetCaching(bool enabled);
  // Reads ahead, on a thread of its own, the debugging information and the symbols of
  // each module not read yet, as a debugger does when modules load.  Otherwise the first
  // lookup in a module pays for reading it (libc's debugging information alone takes
  // some 40 ms to decompress), and the program's first error waits for it.  The caller
  // lets the program run meanwhile; every other call that reads modules first stops the
  // reading after the module at hand, and what was not read is read when first needed.
  void StartReadingAhead();

  // Counts the changes of the modules present, so that whoever keeps something per
  // module can tell when to look again.
  int Generation() const { return generation_; }
  // The modules present, in the order the debugger first saw them.
  const std::vector<Module>& Modules() const { return present_; }
  const Module* ModuleAt(std::uint64_t address);

  // nullopt when the address has no source line.
  std::optional<LinePosition> SourcePosition(std::uint64_t address);
  // "module: symbol + 0xOFF", or "module + 0xOFF" from the module's start where no
  // symbol covers the address; nullopt outside every module.
  std::optional<std::string> Describe(std::uint64_t address);
  // The address of a defined symbol, code or data, searched in load order.
  std::optional<std::uint64_t> SymbolAddress(std::string_view name);
  // null when no unit has that id.
  const LinkUnit* FindLinkUnit(int id) const;

 private:
  struct CuRange {
    std::uint64_t low;
    std::uint64_t high;
    std::uint64_t cuOffset;
  };
  struct ModuleData {
    Module module;
    Dwfl_Module* dwfl = nullptr;
    bool present = false;
    // The units' own address ranges, for compilers that write no address-range table;
    // read at the first lookup that needs them.
    mutable std::optional<std::vector<CuRange>> cuRanges;
    bool readAhead = false;  // given to the reader, or read already
  };
  using ModuleKey = std::pair<std::string, std::uint64_t>;
  using UnitKey = std::tuple<std::string, std::uint64_t, std::uint64_t>;

  const ModuleData* DataAt(std::uint64_t address);
  const ModuleData* FindData(std::uint64_t address) const;
  std::optional<LinePosition> LookUpLine(const ModuleData& data, std::uint64_t address);
  Dwarf_Die* CuByRanges(const ModuleData& data, std::uint64_t address, Dwarf_Die* storage,
                        std::uint64_t* bias);
  std::vector<CuRange> ReadCuRanges(Dwfl_Module* module);
  LinkUnit& UnitOf(const ModuleData& data, Dwarf_Die* cu);
  std::string DescribeIn(const ModuleData& data, std::uint64_t address);
  void StopReadingAhead();

  pid_t pid_;
  Dwfl* dwfl_ = nullptr;
  std::map<ModuleKey, ModuleData> modules_;
  std::vector<ModuleKey> order_;              // present, in first-seen order
  std::vector<Module> present_;               // the same modules
  std::vector<const ModuleData*> byAddress_;  // present, by start
  std::map<UnitKey, int> unitIds_;
  std::vector<std::unique_ptr<LinkUnit>> units_;  // id - 1
  bool refreshOnMiss_ = true;
  std::unordered_set<std::uint64_t> missedPages_;  // since the modules last changed
  int generation_ = 0;
  AddressCache<std::optional<LinePosition>> lines_;
  AddressCache<std::optional<std::string>> descriptions_;
  // The reader and the modules it was given, in order; it has read the first readCount_.
  // While it runs, only it touches libdw.
  std::thread reader_;
  std::vector<ModuleData*> reading_;
  std::atomic<bool> stopReading_{false};
  std::atomic<std::size_t> readCount_{0};
};

}  // namespace tracer
