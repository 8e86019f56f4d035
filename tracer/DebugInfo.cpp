#include "tracer/DebugInfo.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <gelf.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "tracer/AddressCache.h"
#include "tracer/FileTables.h"
#include "tracer/InlineTable.h"
#include "tracer/LineTable.h"
#include "tracer/LiveError.h"
#include "tracer/LoadedImages.h"
#include "tracer/SymbolTable.h"

namespace tracer {

namespace {

// libdw's default places for separate debug files.
char* gDebuginfoPath = nullptr;

// Separate debug files are looked for by build id in the places above only.  libdw's
// standard search goes on to debuginfod, which loads its client and the client's network
// libraries at the first module without local debug information and, where
// DEBUGINFOD_URLS is set, fetches from the network: waits at a stopped program's event
// that nobody asked for.

const Dwfl_Callbacks kProcessCallbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_build_id_find_debuginfo,
    nullptr,
    &gDebuginfoPath,
};

constexpr std::uint64_t kPageSize = 4096;
constexpr std::size_t kMaxMissedPages = 4096;
// Deeper nests of inlined calls are cut here; nobody reads a report that deep.
constexpr int kMaxFrameCount = 64;

std::string ModulePathOf(const char* name) {
  // libdw names the kernel's virtual object after the process ("[vdso: 1234]").
  if (std::strncmp(name, "[vdso", 5) == 0) return "[vdso]";
  return name;
}

// The system's libraries (Debian's folders for them), and the kernel's object.
bool IsSystemLibrary(const std::string& path) {
  for (const char* folder :
       {"/lib/", "/lib32/", "/lib64/", "/usr/lib/", "/usr/lib32/", "/usr/lib64/"})
    if (path.starts_with(folder)) return true;
  return path.starts_with("[");
}

std::string Basename(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The C library, where every thread's stack begins, and so every stack of a report.
bool IsTheCLibrary(const std::string& path) {
  return Basename(path).starts_with("libc.so.");
}

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// While it lives, threads the calling thread starts take none of the signals sent to
// the debugger as a whole: those are for the thread that waits (a signal a reading
// thread took would not interrupt the wait, nor the IDE's prompt).  Faults stay
// unblocked, so that a thread's own fault is still reported where it happens.
class AsyncSignalsBlocked {
 public:
  AsyncSignalsBlocked() {
    sigset_t async;
    sigemptyset(&async);
    for (int signal :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGWINCH, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2})
      sigaddset(&async, signal);
    ::pthread_sigmask(SIG_BLOCK, &async, &before_);
  }
  ~AsyncSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  AsyncSignalsBlocked(const AsyncSignalsBlocked&) = delete;
  AsyncSignalsBlocked& operator=(const AsyncSignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

// A frame's key in the per-address memos: user-space addresses lie below 2^57, so the
// depth (below kMaxFrameCount) fits above them.
std::uint64_t FrameKey(std::uint64_t address, int depth) {
  return address | static_cast<std::uint64_t>(depth) << 57;
}

// The end of the module's loaded segments: the process maps the part of .bss beyond the
// file anonymously, and libdw's module ends with the segment's bytes, short of the page
// a debugger reads there.
std::uint64_t LoadedEnd(Dwfl_Module* module, std::uint64_t mappedEnd) {
  GElf_Addr bias = 0;
  Elf* elf = dwfl_module_getelf(module, &bias);
  std::size_t count = 0;
  if (!elf || elf_getphdrnum(elf, &count) != 0) return mappedEnd;
  std::uint64_t end = mappedEnd;
  for (std::size_t i = 0; i < count; ++i) {
    GElf_Phdr header;
    if (!gelf_getphdr(elf, static_cast<int>(i), &header) || header.p_type != PT_LOAD) continue;
    std::uint64_t segmentEnd = bias + header.p_vaddr + header.p_memsz;
    end = std::max(end, (segmentEnd + kPageSize - 1) / kPageSize * kPageSize);
  }
  return end;
}

// The bytes of the sections a unit's line program reads, as libdw has them (it has
// decompressed what it opened compressed).
LineSections SectionsOf(Dwarf* dwarf) {
  LineSections sections;
  Elf* elf = dwarf ? dwarf_getelf(dwarf) : nullptr;
  std::size_t names = 0;
  if (!elf || elf_getshdrstrndx(elf, &names) != 0) return sections;
  for (Elf_Scn* scn = nullptr; (scn = elf_nextscn(elf, scn)) != nullptr;) {
    GElf_Shdr header;
    const char* name =
        gelf_getshdr(scn, &header) ? elf_strptr(elf, names, header.sh_name) : nullptr;
    if (!name) continue;
    std::string_view* into = nullptr;
    const std::string_view section(name);
    if (section == ".debug_line" || section == ".zdebug_line") into = &sections.line;
    if (section == ".debug_line_str" || section == ".zdebug_line_str") into = &sections.lineStr;
    if (section == ".debug_str" || section == ".zdebug_str") into = &sections.str;
    if (!into) continue;
    if ((header.sh_flags & SHF_COMPRESSED) && elf_compress(scn, 0, 0) < 0) continue;
    if (Elf_Data* data = elf_getdata(scn, nullptr); data && data->d_buf)
      *into = std::string_view(static_cast<const char*>(data->d_buf), data->d_size);
  }
  return sections;
}

const char* CompDir(Dwarf_Die* cu) {
  Dwarf_Attribute attribute;
  return dwarf_formstring(dwarf_attr(cu, DW_AT_comp_dir, &attribute));
}

SymbolBinding BindingOf(const GElf_Sym& symbol) {
  switch (GELF_ST_BIND(symbol.st_info)) {
    case STB_GLOBAL:
      return SymbolBinding::Global;
    case STB_WEAK:
      return SymbolBinding::Weak;
    default:
      return SymbolBinding::Local;
  }
}

// At the file's addresses: less the bias of the module's file.
std::unique_ptr<SymbolTable> ReadSymbolTable(Dwfl_Module* module, std::uint64_t fileBias) {
  std::vector<SymbolEntry> entries;
  const int count = dwfl_module_getsymtab(module);
  if (count > 0) entries.reserve(static_cast<std::size_t>(count));
  // Many symbols share a section: its end is looked up once.
  std::map<std::pair<Elf*, GElf_Word>, std::uint64_t> sectionEnds;
  for (int i = 1; i < count; ++i) {
    GElf_Sym symbol;
    GElf_Addr address = 0;
    GElf_Word section = 0;
    Elf* elf = nullptr;
    Dwarf_Addr bias = 0;
    const char* name = dwfl_module_getsym_info(module, i, &symbol, &address, &section, &elf, &bias);
    if (!name || section == SHN_UNDEF) continue;
    const int type = GELF_ST_TYPE(symbol.st_info);
    if (type == STT_SECTION || type == STT_FILE) continue;
    SymbolEntry entry{name, address - fileBias, symbol.st_size, BindingOf(symbol), type == STT_TLS,
                      0};
    if (symbol.st_size == 0 && elf && section < SHN_LORESERVE) {
      auto [known, added] = sectionEnds.try_emplace({elf, section}, 0);
      if (added) {
        GElf_Shdr header;
        Elf_Scn* scn = elf_getscn(elf, section);
        if (scn && gelf_getshdr(scn, &header) && (header.sh_flags & SHF_ALLOC))
          known->second = bias + header.sh_addr + header.sh_size - fileBias;
      }
      entry.sectionEnd = known->second;
    }
    entries.push_back(entry);
  }
  return std::make_unique<SymbolTable>(entries);
}

// A function's name as its symbol would give it: the linkage name where it has one (C++),
// else its own.
std::string FunctionName(Dwarf_Die* die) {
  Dwarf_Attribute attribute;
  for (int name : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
    if (const char* linkage = dwarf_formstring(dwarf_attr_integrate(die, name, &attribute)))
      return linkage;
  }
  const char* own = dwarf_diename(die);
  return own ? own : "?";
}

}  // namespace

// Everything a DebugInfo knows, and the libdw handles behind it.
struct DebugInfoState {
  struct ModuleData {
    Module module;
    Dwfl_Module* dwfl = nullptr;
    bool present = false;
    bool readAhead = false;      // given to the reader, or read already
    std::uint64_t fileBias = 0;  // what the process adds to the file's addresses
    // What is read of the module's file, built at the first lookup that needs it or by
    // the reader, and shared with the debugger's other processes that load the file.
    std::shared_ptr<FileTables> file;
    // The module's debugging information, opened when a table is first built from it,
    // with the bytes the units' line programs read.
    Dwarf* dwarf = nullptr;
    bool dwarfOpened = false;
    std::optional<LineSections> sections;
  };
  // The unit holding an address, with the bias of the module's debugging information.
  struct CodeAt {
    ModuleData* data;
    std::uint64_t cuOffset;
    std::uint64_t bias;
  };
  using ModuleKey = std::pair<std::string, std::uint64_t>;
  using UnitKey = std::tuple<std::string, std::uint64_t, std::uint64_t>;

  DebugInfoState(pid_t pid, Width width, int firstUnitId, std::shared_ptr<FileTablesCache> cache)
      : pid(pid), width(width), firstUnitId(firstUnitId), cache(std::move(cache)) {}

  bool Refresh();
  void StartReadingAhead();
  void ReadUnitsAhead(ModuleData& data);
  void StopReadingAhead();
  std::shared_ptr<FileTables> TablesFor(Dwfl_Module* module, const std::string& path);
  ModuleData* FindData(std::uint64_t address) const;
  ModuleData* DataAt(std::uint64_t address);
  // The debugging information's bias, opening it if need be; nullopt without any.  The
  // caller holds the file's mutex.
  std::optional<std::uint64_t> DebugBias(ModuleData& data);
  Dwarf* DwarfOf(ModuleData& data);
  // The callers of these hold the file's mutex.
  const std::vector<CuRange>& CuRangesOf(ModuleData& data);
  std::optional<CodeAt> UnitAt(ModuleData& data, std::uint64_t address);
  UnitTables* TablesOf(ModuleData& data, std::uint64_t cuOffset);
  std::vector<InlineTable::Frame> InlinedAt(CodeAt& code, std::uint64_t address);
  std::optional<LinePosition> LookUpLine(CodeAt& code, std::uint64_t address);
  std::optional<LinePosition> LookUpCall(CodeAt& code, std::uint64_t address, int depth);
  std::optional<std::string> DescribeFrame(ModuleData& data, std::uint64_t address, int depth);
  std::string DescribeBySymbol(ModuleData& data, std::uint64_t address);
  const SymbolTable& SymbolsOf(ModuleData& data);
  LinkUnit& UnitOf(ModuleData& data, std::uint64_t cuOffset);

  pid_t pid;
  Width width;
  int firstUnitId;
  std::shared_ptr<FileTablesCache> cache;  // null: each module's tables are its own
  Dwfl* dwfl = nullptr;
  std::map<ModuleKey, ModuleData> modules;
  std::vector<ModuleKey> order;        // present, in first-seen order
  std::vector<Module> present;         // the same modules
  std::vector<ModuleData*> byAddress;  // present, by start
  // Where each image reported before lies, so that reporting it again opens nothing.
  std::map<std::pair<std::string, std::uint64_t>, std::pair<Dwarf_Addr, Dwarf_Addr>> reported;
  std::map<UnitKey, int> unitIds;
  std::vector<std::unique_ptr<LinkUnit>> units;  // id - firstUnitId
  bool refreshOnMiss = true;
  std::unordered_set<std::uint64_t> missedPages;  // since the modules last changed
  int generation = 0;
  AddressCache<std::optional<LinePosition>> lines;
  AddressCache<std::optional<std::string>> descriptions;
  AddressCache<int> frameCounts;
  // The reader and the modules it was given, in order; it has read the first readCount.
  // While it runs, only it touches libdw and those modules' own state; the files' tables,
  // which other processes' readers may be building too, under each file's mutex.
  std::thread reader;
  std::vector<ModuleData*> reading;
  std::atomic<bool> stopReading{false};
  std::atomic<std::size_t> readCount{0};
};

namespace {

std::vector<CuRange> ReadCuRanges(Dwarf* dwarf) {
  std::vector<CuRange> ranges;
  if (!dwarf) return ranges;
  Dwarf_CU* unit = nullptr;
  Dwarf_Half version = 0;
  std::uint8_t unitType = 0;
  Dwarf_Die cu;
  while (dwarf_get_units(dwarf, unit, &unit, &version, &unitType, &cu, nullptr) == 0) {
    if (unitType != DW_UT_compile && unitType != DW_UT_partial) continue;
    Dwarf_Addr base = 0;
    Dwarf_Addr low = 0;
    Dwarf_Addr high = 0;
    for (ptrdiff_t offset = 0; (offset = dwarf_ranges(&cu, offset, &base, &low, &high)) > 0;) {
      if (high > low) ranges.push_back({low, high, dwarf_dieoffset(&cu)});
    }
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const auto& a, const auto& b) { return a.low < b.low; });
  return ranges;
}

// The functions of a unit with code, by address: the unit's own and those of its
// namespaces (a function's entries hold the functions defined inside it, whose code is
// apart and seldom inlined into).
std::vector<FunctionRange> ReadFunctions(Dwarf_Die* cu) {
  std::vector<FunctionRange> functions;
  const auto walk = [&](auto& self, Dwarf_Die* die) -> void {
    Dwarf_Die child;
    if (dwarf_child(die, &child) != 0) return;
    do {
      const int tag = dwarf_tag(&child);
      if (tag == DW_TAG_namespace) {
        self(self, &child);
      } else if (tag == DW_TAG_subprogram) {
        Dwarf_Addr base = 0;
        Dwarf_Addr low = 0;
        Dwarf_Addr high = 0;
        for (ptrdiff_t offset = 0;
             (offset = dwarf_ranges(&child, offset, &base, &low, &high)) > 0;) {
          if (high > low) functions.push_back({low, high, dwarf_dieoffset(&child)});
        }
      }
    } while (dwarf_siblingof(&child, &child) == 0);
  };
  walk(walk, cu);
  std::sort(functions.begin(), functions.end(),
            [](const auto& a, const auto& b) { return a.low < b.low; });
  return functions;
}

// The calls inlined in a function's code.
InlineTable ReadInlinedCalls(Dwarf_Die* function) {
  std::vector<InlinedCall> calls;
  // Inlined calls sit in the code of functions, their blocks and the calls they inline;
  // a function inside a function (GNU C) has code of its own.
  const auto walk = [&](auto& self, Dwarf_Die* die, int parent) -> void {
    Dwarf_Die child;
    if (dwarf_child(die, &child) != 0) return;
    do {
      switch (dwarf_tag(&child)) {
        case DW_TAG_inlined_subroutine: {
          InlinedCall call;
          call.function = FunctionName(&child);
          call.parent = parent;
          Dwarf_Attribute attribute;
          Dwarf_Word value = 0;
          if (dwarf_formudata(dwarf_attr(&child, DW_AT_call_file, &attribute), &value) == 0)
            call.callFile = static_cast<long>(value);
          if (dwarf_formudata(dwarf_attr(&child, DW_AT_call_line, &attribute), &value) == 0)
            call.callLine = static_cast<int>(value);
          Dwarf_Addr base = 0;
          Dwarf_Addr low = 0;
          Dwarf_Addr high = 0;
          for (ptrdiff_t offset = 0;
               (offset = dwarf_ranges(&child, offset, &base, &low, &high)) > 0;)
            call.ranges.emplace_back(low, high);
          const int index = static_cast<int>(calls.size());
          calls.push_back(std::move(call));
          self(self, &child, index);
          break;
        }
        case DW_TAG_subprogram:
          self(self, &child, -1);
          break;
        case DW_TAG_lexical_block:
        case DW_TAG_try_block:
        case DW_TAG_catch_block:
        case DW_TAG_namespace:
          self(self, &child, parent);
          break;
        default:
          break;
      }
    } while (dwarf_siblingof(&child, &child) == 0);
  };
  walk(walk, function, -1);
  return InlineTable(std::move(calls));
}

}  // namespace

const std::string& LinkUnit::FileName(int index) const {
  static const std::string kNone;
  if (index < 1 || index > FileCount()) return kNone;
  return files_[static_cast<std::size_t>(index - 1)];
}

int LinkUnit::FromDwarfIndex(std::size_t index) const {
  return index < fromDwarf_.size() ? fromDwarf_[index] : 0;
}

DebugInfo::DebugInfo(pid_t pid, Width width, int firstUnitId,
                     std::shared_ptr<FileTablesCache> cache)
    : state_(std::make_unique<DebugInfoState>(pid, width, std::max(1, firstUnitId),
                                              std::move(cache))) {
  state_->dwfl = dwfl_begin(&kProcessCallbacks);
  if (!state_->dwfl) throw LiveError(std::string("cannot set up libdw: ") + dwfl_errmsg(-1));
  state_->Refresh();
}

DebugInfo::~DebugInfo() {
  state_->StopReadingAhead();
  dwfl_end(state_->dwfl);
}

void DebugInfo::AllowRefreshOnMiss() {
  state_->refreshOnMiss = true;
}

int DebugInfo::Generation() const {
  return state_->generation;
}

const std::vector<Module>& DebugInfo::Modules() const {
  return state_->present;
}

int DebugInfo::NextUnitId() const {
  return state_->firstUnitId + static_cast<int>(state_->units.size());
}

void DebugInfo::StartReadingAhead() {
  state_->StartReadingAhead();
}

void DebugInfoState::StartReadingAhead() {
  if (reader.joinable()) return;
  reading.clear();
  for (const ModuleKey& key : order) {
    ModuleData& data = modules.at(key);
    if (data.readAhead || !data.dwfl) continue;
    data.readAhead = true;
    reading.push_back(&data);
  }
  if (reading.empty()) return;
  stopReading = false;
  readCount = 0;
  try {
    AsyncSignalsBlocked forTheReader;
    reader = std::thread([this, modules = reading] {
      // Every module's symbols, and the units of the program's own modules and of the
      // C library, first (every report has frames in the C library), then the units'
      // tables of the program's own.  The debugging information of the system's other
      // libraries, whose frames reports seldom have, is opened when first needed: the
      // C library's takes some 30 ms, the mathematics library's 8.  What the
      // debugger's other processes read of the same files is there already.
      for (ModuleData* data : modules) {
        if (stopReading) return;
        {
          std::lock_guard<std::mutex> lock(data->file->mutex);
          SymbolsOf(*data);
          if (!IsSystemLibrary(data->module.path) || IsTheCLibrary(data->module.path))
            CuRangesOf(*data);
        }
        ++readCount;
      }
      for (ModuleData* data : modules) {
        if (!IsSystemLibrary(data->module.path)) ReadUnitsAhead(*data);
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: each module is read when first needed, as without reading ahead.
    for (ModuleData* data : reading)
      data->readAhead = false;
    reading.clear();
  }
}

// Each unit's line table and functions, for the program's own modules, where its errors
// lie: the first error in a unit would otherwise wait for them (some 0.6 ms for a unit
// of 1,000 functions built with the checker).  A library of the system's has a few
// frames in a report, read when first met.
void DebugInfoState::ReadUnitsAhead(ModuleData& data) {
  const std::vector<CuRange>* ranges = nullptr;
  {
    std::lock_guard<std::mutex> lock(data.file->mutex);
    ranges = &CuRangesOf(data);
  }
  // Built tables never change: the ranges can be read without the mutex.
  for (const CuRange& range : *ranges) {
    if (stopReading) return;
    std::lock_guard<std::mutex> lock(data.file->mutex);
    TablesOf(data, range.cuOffset);
  }
}

void DebugInfoState::StopReadingAhead() {
  if (!reader.joinable()) return;
  stopReading = true;
  reader.join();
  for (std::size_t i = readCount; i < reading.size(); ++i)
    reading[i]->readAhead = false;
  reading.clear();
}

void DebugInfo::SetCaching(bool enabled) {
  state_->lines.SetEnabled(enabled);
  state_->descriptions.SetEnabled(enabled);
  state_->frameCounts.SetEnabled(enabled);
}

bool DebugInfo::Refresh() {
  return state_->Refresh();
}

std::shared_ptr<FileTables> DebugInfoState::TablesFor(Dwfl_Module* module,
                                                      const std::string& path) {
  if (cache) {
    const unsigned char* bits = nullptr;
    GElf_Addr at = 0;
    const int length = dwfl_module_build_id(module, &bits, &at);
    std::string buildId;
    for (int i = 0; i < length; ++i) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", bits[i]);
      buildId += hex;
    }
    if (std::optional<FileIdentity> file = IdentifyFile(path, buildId)) return cache->Get(*file);
  }
  return std::make_shared<FileTables>();
}

bool DebugInfoState::Refresh() {
  StopReadingAhead();
  // A process that can no longer be read keeps what was known of it, and libdw the
  // modules it had.
  const std::vector<LoadedImage> images = ReadLoadedImages(pid, width);
  if (images.empty()) return false;
  dwfl_report_begin(dwfl);
  for (const LoadedImage& image : images) {
    if (image.path.empty()) {
      const std::string name = "[vdso: " + std::to_string(pid) + "]";
      dwfl_report_module(dwfl, name.c_str(), image.vdsoStart, image.vdsoEnd);
      continue;
    }
    auto known = reported.find({image.path, image.bias});
    if (known != reported.end()) {
      dwfl_report_module(dwfl, image.path.c_str(), known->second.first, known->second.second);
      continue;
    }
    Dwfl_Module* module =
        dwfl_report_elf(dwfl, image.path.c_str(), image.path.c_str(), -1, image.bias, true);
    Dwarf_Addr low = 0;
    Dwarf_Addr high = 0;
    if (module &&
        dwfl_module_info(module, nullptr, &low, &high, nullptr, nullptr, nullptr, nullptr))
      reported[{image.path, image.bias}] = {low, high};
  }
  dwfl_report_end(dwfl, nullptr, nullptr);

  struct Collection {
    DebugInfoState* self;
    std::vector<ModuleKey> seen;
  } collection{this, {}};
  dwfl_getmodules(
      dwfl,
      [](Dwfl_Module* module, void**, const char* name, Dwarf_Addr, void* arg) -> int {
        auto* collection = static_cast<Collection*>(arg);
        Dwarf_Addr start = 0;
        Dwarf_Addr end = 0;
        dwfl_module_info(module, nullptr, &start, &end, nullptr, nullptr, nullptr, nullptr);
        ModuleKey key{ModulePathOf(name), start};
        ModuleData& data = collection->self->modules[key];
        if (data.dwfl != module) {
          // A file met for the first time, or loaded again at the same place: what was
          // read of it is found by its identity, and its debugging information is
          // opened anew.
          data.file = collection->self->TablesFor(module, key.first);
          data.dwarf = nullptr;
          data.dwarfOpened = false;
          data.sections.reset();
          data.readAhead = false;
        }
        GElf_Addr bias = 0;
        data.fileBias = dwfl_module_getelf(module, &bias) ? bias : start;
        data.module = {key.first, start, LoadedEnd(module, end)};
        data.dwfl = module;
        collection->seen.push_back(std::move(key));
        return DWARF_CB_OK;
      },
      &collection, 0);
  std::vector<ModuleKey>& seen = collection.seen;

  bool changed = false;
  for (auto& [key, data] : modules) {
    bool isPresent = std::find(seen.begin(), seen.end(), key) != seen.end();
    if (!isPresent) data.dwfl = nullptr;
    changed = changed || data.present != isPresent;
    data.present = isPresent;
  }
  // Modules met for the first time follow those already known, in address order.
  std::vector<ModuleKey> nextOrder;
  for (const ModuleKey& key : order) {
    if (modules.at(key).present) nextOrder.push_back(key);
  }
  std::sort(seen.begin(), seen.end(),
            [](const ModuleKey& a, const ModuleKey& b) { return a.second < b.second; });
  for (const ModuleKey& key : seen) {
    if (std::find(nextOrder.begin(), nextOrder.end(), key) == nextOrder.end())
      nextOrder.push_back(key);
  }
  order = std::move(nextOrder);
  present.clear();
  for (const ModuleKey& key : order)
    present.push_back(modules.at(key).module);

  byAddress.clear();
  for (auto& [key, data] : modules) {
    if (data.present) byAddress.push_back(&data);
  }
  std::sort(byAddress.begin(), byAddress.end(), [](const ModuleData* a, const ModuleData* b) {
    return a->module.start < b->module.start;
  });
  if (changed) {
    ++generation;
    missedPages.clear();
    lines.Clear();
    descriptions.Clear();
    frameCounts.Clear();
  }
  return changed;
}

const Module* DebugInfo::ModuleAt(std::uint64_t address) {
  state_->StopReadingAhead();
  const DebugInfoState::ModuleData* data = state_->DataAt(address);
  return data ? &data->module : nullptr;
}

DebugInfoState::ModuleData* DebugInfoState::FindData(std::uint64_t address) const {
  auto after = std::upper_bound(
      byAddress.begin(), byAddress.end(), address,
      [](std::uint64_t a, const ModuleData* data) { return a < data->module.start; });
  if (after == byAddress.begin()) return nullptr;
  ModuleData* data = *std::prev(after);
  return address < data->module.end ? data : nullptr;
}

DebugInfoState::ModuleData* DebugInfoState::DataAt(std::uint64_t address) {
  ModuleData* data = FindData(address);
  if (data) return data;
  std::uint64_t page = address / kPageSize;
  if (refreshOnMiss && !missedPages.count(page)) {
    refreshOnMiss = false;
    Refresh();
    data = FindData(address);
  }
  if (!data) {
    if (missedPages.size() >= kMaxMissedPages) missedPages.clear();
    missedPages.insert(page);
  }
  return data;
}

Dwarf* DebugInfoState::DwarfOf(ModuleData& data) {
  if (!data.dwarfOpened) {
    data.dwarfOpened = true;
    Dwarf_Addr bias = 0;
    data.dwarf = dwfl_module_getdwarf(data.dwfl, &bias);
    if (data.dwarf && !data.file->debugShift)
      data.file->debugShift = static_cast<std::int64_t>(bias - data.fileBias);
  }
  return data.dwarf;
}

std::optional<std::uint64_t> DebugInfoState::DebugBias(ModuleData& data) {
  if (!data.file->debugShift) DwarfOf(data);
  if (!data.file->debugShift) return std::nullopt;
  return data.fileBias + static_cast<std::uint64_t>(*data.file->debugShift);
}

const std::vector<CuRange>& DebugInfoState::CuRangesOf(ModuleData& data) {
  FileTables& file = *data.file;
  if (!file.cuRanges) file.cuRanges = ReadCuRanges(DwarfOf(data));
  return *file.cuRanges;
}

std::optional<DebugInfoState::CodeAt> DebugInfoState::UnitAt(ModuleData& data,
                                                             std::uint64_t address) {
  const std::vector<CuRange>& ranges = CuRangesOf(data);
  if (ranges.empty()) return std::nullopt;
  const std::optional<std::uint64_t> bias = DebugBias(data);
  if (!bias) return std::nullopt;
  const std::uint64_t relative = address - *bias;
  auto after = std::upper_bound(ranges.begin(), ranges.end(), relative,
                                [](std::uint64_t a, const CuRange& r) { return a < r.low; });
  if (after == ranges.begin()) return std::nullopt;
  const CuRange& range = *std::prev(after);
  if (relative >= range.high) return std::nullopt;
  return CodeAt{&data, range.cuOffset, *bias};
}

UnitTables* DebugInfoState::TablesOf(ModuleData& data, std::uint64_t cuOffset) {
  std::unordered_map<std::uint64_t, UnitTables>& units = data.file->units;
  auto known = units.find(cuOffset);
  if (known != units.end()) return &known->second;
  Dwarf* dwarf = DwarfOf(data);
  Dwarf_Die cu;
  if (!dwarf || !dwarf_offdie(dwarf, cuOffset, &cu)) return nullptr;
  if (!data.sections) data.sections = SectionsOf(dwarf);
  UnitTables tables;
  Dwarf_Attribute attribute;
  Dwarf_Word program = 0;
  if (dwarf_formudata(dwarf_attr(&cu, DW_AT_stmt_list, &attribute), &program) == 0) {
    const char* compDir = CompDir(&cu);
    tables.lines = LineTable::Decode(*data.sections, program, compDir ? compDir : "");
  }
  tables.functions = ReadFunctions(&cu);
  return &units.emplace(cuOffset, std::move(tables)).first->second;
}

std::vector<InlineTable::Frame> DebugInfoState::InlinedAt(CodeAt& code, std::uint64_t address) {
  UnitTables* tables = TablesOf(*code.data, code.cuOffset);
  if (!tables) return {};
  const std::vector<FunctionRange>& functions = tables->functions;
  const std::uint64_t relative = address - code.bias;
  auto after = std::upper_bound(functions.begin(), functions.end(), relative,
                                [](std::uint64_t a, const FunctionRange& f) { return a < f.low; });
  if (after == functions.begin()) return {};
  const FunctionRange& function = *std::prev(after);
  if (relative >= function.high) return {};
  auto known = tables->inlines.find(function.function);
  if (known == tables->inlines.end()) {
    Dwarf* dwarf = DwarfOf(*code.data);
    Dwarf_Die die;
    if (!dwarf || !dwarf_offdie(dwarf, function.function, &die)) return {};
    known = tables->inlines.emplace(function.function, ReadInlinedCalls(&die)).first;
  }
  return known->second.At(relative);
}

int DebugInfo::FrameCount(std::uint64_t address) {
  DebugInfoState& s = *state_;
  s.StopReadingAhead();
  if (const int* cached = s.frameCounts.Find(address)) return *cached;
  int count = 1;
  if (DebugInfoState::ModuleData* data = s.DataAt(address)) {
    std::lock_guard<std::mutex> lock(data->file->mutex);
    if (std::optional<DebugInfoState::CodeAt> code = s.UnitAt(*data, address))
      count = std::min(kMaxFrameCount, 1 + static_cast<int>(s.InlinedAt(*code, address).size()));
  }
  s.frameCounts.Store(address, count);
  return count;
}

std::optional<LinePosition> DebugInfo::SourcePosition(std::uint64_t address, int depth) {
  DebugInfoState& s = *state_;
  s.StopReadingAhead();
  if (depth < 0 || depth >= kMaxFrameCount) return std::nullopt;
  const std::uint64_t key = FrameKey(address, depth);
  if (const std::optional<LinePosition>* cached = s.lines.Find(key)) return *cached;
  std::optional<LinePosition> position;
  if (DebugInfoState::ModuleData* data = s.DataAt(address)) {
    std::lock_guard<std::mutex> lock(data->file->mutex);
    if (std::optional<DebugInfoState::CodeAt> code = s.UnitAt(*data, address)) {
      position = depth == 0 ? s.LookUpLine(*code, address) : s.LookUpCall(*code, address, depth);
    }
  }
  s.lines.Store(key, position);
  return position;
}

std::optional<LinePosition> DebugInfoState::LookUpLine(CodeAt& code, std::uint64_t address) {
  const UnitTables* tables = TablesOf(*code.data, code.cuOffset);
  if (!tables || !tables->lines) return std::nullopt;
  const std::optional<LineTable::Found> row = tables->lines->At(address - code.bias);
  if (!row) return std::nullopt;
  LinkUnit& unit = UnitOf(*code.data, code.cuOffset);
  const int fileIndex = unit.FromDwarfIndex(row->file);
  if (fileIndex == 0) return std::nullopt;
  return LinePosition{unit.Id(), fileIndex, static_cast<int>(row->line), row->lineStart + code.bias,
                      row->lineLength};
}

// The line of the frame depth calls out from the innermost: the call of the function
// inlined one deeper.
std::optional<LinePosition> DebugInfoState::LookUpCall(CodeAt& code, std::uint64_t address,
                                                       int depth) {
  const std::vector<InlineTable::Frame> inlined = InlinedAt(code, address);
  if (static_cast<std::size_t>(depth) > inlined.size()) return std::nullopt;
  const InlinedCall& call = *inlined[static_cast<std::size_t>(depth - 1)].call;
  if (call.callFile < 0 || call.callLine <= 0) return std::nullopt;
  const LinkUnit& unit = UnitOf(*code.data, code.cuOffset);
  const int fileIndex = unit.FromDwarfIndex(static_cast<std::size_t>(call.callFile));
  if (fileIndex == 0) return std::nullopt;
  return LinePosition{unit.Id(), fileIndex, call.callLine, address, 0};
}

LinkUnit& DebugInfoState::UnitOf(ModuleData& data, std::uint64_t cuOffset) {
  UnitKey key{data.module.path, data.module.start, cuOffset};
  auto found = unitIds.find(key);
  if (found != unitIds.end()) return *units[static_cast<std::size_t>(found->second - firstUnitId)];

  int id = firstUnitId + static_cast<int>(units.size());
  units.push_back(std::unique_ptr<LinkUnit>(new LinkUnit(id, data.module.path)));
  unitIds.emplace(key, id);
  LinkUnit& unit = *units.back();
  const UnitTables* tables = TablesOf(data, cuOffset);
  if (!tables || !tables->lines) return unit;
  // DWARF 5 numbers the unit's primary file 0 and usually lists it again as 1; before
  // DWARF 5 index 0 is none.  The unit's own list holds each name once.
  const std::vector<std::string>& files = tables->lines->Files();
  unit.fromDwarf_.assign(files.size(), 0);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].empty()) continue;
    auto same = std::find(unit.files_.begin(), unit.files_.end(), files[i]);
    if (same == unit.files_.end()) {
      unit.files_.push_back(files[i]);
      same = std::prev(unit.files_.end());
    }
    unit.fromDwarf_[i] = static_cast<int>(same - unit.files_.begin()) + 1;
  }
  return unit;
}

const LinkUnit* DebugInfo::FindLinkUnit(int id) const {
  const int index = id - state_->firstUnitId;
  if (index < 0 || index >= static_cast<int>(state_->units.size())) return nullptr;
  return state_->units[static_cast<std::size_t>(index)].get();
}

std::optional<std::string> DebugInfo::Describe(std::uint64_t address, int depth) {
  DebugInfoState& s = *state_;
  s.StopReadingAhead();
  if (depth < 0 || depth >= kMaxFrameCount) return std::nullopt;
  const std::uint64_t key = FrameKey(address, depth);
  if (const std::optional<std::string>* cached = s.descriptions.Find(key)) return *cached;
  std::optional<std::string> description;
  if (DebugInfoState::ModuleData* data = s.DataAt(address)) {
    std::lock_guard<std::mutex> lock(data->file->mutex);
    description = s.DescribeFrame(*data, address, depth);
  }
  s.descriptions.Store(key, description);
  return description;
}

std::optional<std::string> DebugInfoState::DescribeFrame(ModuleData& data, std::uint64_t address,
                                                         int depth) {
  std::vector<InlineTable::Frame> inlined;
  std::optional<CodeAt> code = UnitAt(data, address);
  if (code) inlined = InlinedAt(*code, address);
  if (static_cast<std::size_t>(depth) > inlined.size()) return std::nullopt;
  if (static_cast<std::size_t>(depth) == inlined.size()) return DescribeBySymbol(data, address);
  const InlineTable::Frame& frame = inlined[static_cast<std::size_t>(depth)];
  return Basename(data.module.path) + ": " + frame.call->function + " + " +
         Hex(address - code->bias - frame.rangeStart);
}

const SymbolTable& DebugInfoState::SymbolsOf(ModuleData& data) {
  if (!data.file->symbols) data.file->symbols = ReadSymbolTable(data.dwfl, data.fileBias);
  return *data.file->symbols;
}

std::string DebugInfoState::DescribeBySymbol(ModuleData& data, std::uint64_t address) {
  std::string module = Basename(data.module.path);
  std::optional<SymbolTable::Found> symbol = SymbolsOf(data).At(address - data.fileBias);
  if (!symbol) return module + " + " + Hex(address - data.module.start);
  return module + ": " + std::string(symbol->name) + " + " +
         Hex(address - data.fileBias - symbol->start);
}

std::optional<std::uint64_t> DebugInfo::SymbolAddress(std::string_view name) {
  DebugInfoState& s = *state_;
  s.StopReadingAhead();
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (const DebugInfoState::ModuleKey& key : s.order) {
      DebugInfoState::ModuleData& data = s.modules.at(key);
      std::lock_guard<std::mutex> lock(data.file->mutex);
      if (std::optional<std::uint64_t> address = s.SymbolsOf(data).AddressOf(name))
        return *address + data.fileBias;
    }
    // The symbol may be in a library loaded since the modules were last read.
    if (attempt > 0 || !s.refreshOnMiss) break;
    s.refreshOnMiss = false;
    s.Refresh();
  }
  return std::nullopt;
}

}  // namespace tracer
