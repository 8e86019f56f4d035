// The tables read from one file's debugging information and symbols (DebugInfo.h), kept
// for every process of one debugger that loads the file: a program debugged again, and
// the C library every program loads, are read once for the debugger's life and not
// again for each process.
//
// What is kept is the file's own: addresses are the file's (before a process's load
// bias), units are named by the offset of their entry.  A file is known by its identity
// on disk, with that of its separate debug file: a program rebuilt, or a debug file
// installed since, is read anew.
//
// Tables are built when first needed, by whichever process needs them first, and never
// change once built; the mutex of a file's tables is held while they are looked up or
// built, as the processes of one debugger read ahead on threads of their own.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tracer/InlineTable.h"
#include "tracer/LineTable.h"
#include "tracer/SymbolTable.h"

namespace tracer {

// Where a unit's code lies, at the addresses of the file's debugging information.
struct CuRange {
  std::uint64_t low;
  std::uint64_t high;
  std::uint64_t cuOffset;
};

// Where a function's code lies: one entry for each of its ranges.
struct FunctionRange {
  std::uint64_t low;
  std::uint64_t high;
  std::uint64_t function;  // the offset of its entry
};

// A unit's line table (none where its program cannot be read), its functions by address,
// and the calls inlined in each, read when an address in it is first asked about (a walk
// through the function's entries; most functions' code is never in a report).
struct UnitTables {
  std::optional<LineTable> lines;
  std::vector<FunctionRange> functions;
  std::unordered_map<std::uint64_t, InlineTable> inlines;
};

struct FileTables {
  std::mutex mutex;
  // The units' own address ranges (gcc writes an address-range table, clang 14 none, and
  // a table of ranges may cover a unit only in part: the units say what they hold).
  std::optional<std::vector<CuRange>> cuRanges;
  std::unique_ptr<SymbolTable> symbols;  // at the file's addresses
  std::unordered_map<std::uint64_t, UnitTables> units;
  // The addresses of the debugging information less the file's own: 0 but for a file
  // whose debug file was made before the file was prelinked.  Known once the debugging
  // information has been opened.
  std::optional<std::int64_t> debugShift;
};

// A file as it is on disk, with its separate debug file as found by build id.
struct FileIdentity {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified = 0;  // nanoseconds
  std::string buildId;        // hex; empty without one
  // The debug file's own identity: all 0 where there is none.
  dev_t debugDevice = 0;
  ino_t debugInode = 0;
  off_t debugSize = 0;
  std::int64_t debugModified = 0;

  auto operator<=>(const FileIdentity&) const = default;
};

// nullopt where the file cannot be found (the kernel's object has none).
std::optional<FileIdentity> IdentifyFile(const std::string& path, const std::string& buildId);

// The files read by one debugger, shared by its processes.  The tables of files no
// process uses any more stay for the files met most recently.
class FileTablesCache {
 public:
  // The tables of that file: those read before where it has not changed, else new ones.
  std::shared_ptr<FileTables> Get(const FileIdentity& file);

  static constexpr std::size_t kKeptFiles = 32;

 private:
  struct Entry {
    std::shared_ptr<FileTables> tables;
    std::uint64_t lastUse = 0;
  };
  std::mutex mutex_;
  std::map<FileIdentity, Entry> entries_;
  std::uint64_t uses_ = 0;
};

}  // namespace tracer
