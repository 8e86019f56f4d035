// The debug information of a traced process, read with libdw: its modules, the source
// line of a code address, a description of an address by module and symbol, and the
// address of a symbol by name.
//
// A link unit is one compilation unit of one module, numbered in the order the debugger
// first meets it, from the number it is told to start at; its files are numbered from 1
// in its own list.
//
// Optimised code runs several functions at one address (see InlineTable.h): the code at
// an address stands for FrameCount of a report's frames, and the line and the
// description of each are asked for by its depth, 0 the innermost function, whose line
// is the line table's.
//
// Each lookup is a binary search in a table built once: a module's symbols by address,
// its units by address range, a unit's line table (LineTable.h) and functions, a
// function's inlined calls.  The tables of a file are the file's, whichever process
// loads it (FileTables.h).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tracer/ExecutableWidth.h"
#include "tracer/FileTables.h"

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
  // The code of the line around the address; for a call inlined there (depth above 0),
  // which has no code of its own, the address and 0.
  std::uint64_t lineStart = 0;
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
  friend struct DebugInfoState;
  LinkUnit(int id, std::string modulePath) : id_(id), modulePath_(std::move(modulePath)) {}
  // libdw's index of a file of the unit's line table to the unit's own; 0 for none.
  int FromDwarfIndex(std::size_t index) const;

  int id_;
  std::string modulePath_;
  std::vector<std::string> files_;
  std::vector<int> fromDwarf_;
};

struct DebugInfoState;

class DebugInfo {
 public:
  // Reads the process's modules; its units are numbered from firstUnitId.  What is read
  // of a module's file is kept in cache, where the debugger's other processes find it;
  // without one, it goes with the DebugInfo.  Throws LiveError when libdw cannot be set
  // up.
  DebugInfo(pid_t pid, Width width, int firstUnitId = 1,
            std::shared_ptr<FileTablesCache> cache = nullptr);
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
  void AllowRefreshOnMiss();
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
  int Generation() const;
  // The modules present, each loaded image once, in the order the debugger first saw
  // them.
  const std::vector<Module>& Modules() const;
  const Module* ModuleAt(std::uint64_t address);

  // How many of a report's frames the code at address stands for: 1, and one more for
  // each call inlined there.  1 outside every module.
  int FrameCount(std::uint64_t address);
  // nullopt when the frame has no source line, and for a depth of FrameCount or more.
  std::optional<LinePosition> SourcePosition(std::uint64_t address, int depth = 0);
  // "module: function + 0xOFF": the frame's own function, inlined or not, and the offset
  // from its symbol or from the start of its inlined code; "module + 0xOFF" from the
  // module's start where nothing names the code.  nullopt outside every module and for
  // a depth of FrameCount or more.
  std::optional<std::string> Describe(std::uint64_t address, int depth = 0);
  // The address of a defined symbol, code or data, searched in load order.
  std::optional<std::uint64_t> SymbolAddress(std::string_view name);
  // null when no unit has that id.
  const LinkUnit* FindLinkUnit(int id) const;
  // The id the next unit met would get.
  int NextUnitId() const;

 private:
  std::unique_ptr<DebugInfoState> state_;
};

}  // namespace tracer
