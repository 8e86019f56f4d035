#include "tracer/DebugInfo.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <gelf.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tracer/LiveError.h"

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

std::string ModulePathOf(const char* name) {
  // libdw names the kernel's virtual object after the process ("[vdso: 1234]").
  if (std::strncmp(name, "[vdso", 5) == 0) return "[vdso]";
  return name;
}

std::string Basename(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// The end of the module's loaded segments: the process maps the part of .bss beyond the
// file anonymously, and libdw's module ends with the file's last mapping, short of the
// data a debugger reads there.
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

std::string AbsoluteName(const char* name, const char* compDir) {
  std::filesystem::path path(name);
  if (path.is_relative() && compDir && *compDir) path = std::filesystem::path(compDir) / path;
  return path.lexically_normal().string();
}

const char* CompDir(Dwarf_Die* cu) {
  Dwarf_Attribute attribute;
  return dwarf_formstring(dwarf_attr(cu, DW_AT_comp_dir, &attribute));
}

bool ProcessReadable(pid_t pid) {
  std::string maps = "/proc/" + std::to_string(pid) + "/maps";
  int fd = ::open(maps.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char byte;
  bool readable = ::read(fd, &byte, 1) == 1;
  ::close(fd);
  return readable;
}

// The index of a row among the unit's rows, which libdw keeps sorted by address.
std::optional<std::size_t> RowIndex(Dwarf_Lines* lines, std::size_t count, Dwarf_Line* row) {
  Dwarf_Addr address;
  if (dwarf_lineaddr(row, &address) != 0) return std::nullopt;
  std::size_t low = 0;
  std::size_t high = count;
  while (low < high) {
    std::size_t middle = low + (high - low) / 2;
    Dwarf_Addr at;
    dwarf_lineaddr(dwarf_onesrcline(lines, middle), &at);
    if (at < address) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  for (std::size_t i = low; i < count; ++i) {
    Dwarf_Line* candidate = dwarf_onesrcline(lines, i);
    if (candidate == row) return i;
    Dwarf_Addr at;
    dwarf_lineaddr(candidate, &at);
    if (at != address) break;
  }
  return std::nullopt;
}

// The code of row's line: from row's address up to the first row after it that starts
// another line, another file or a gap.
std::pair<std::uint64_t, std::uint64_t> LineRange(Dwarf_Die* cu, Dwarf_Line* row) {
  Dwarf_Addr start = 0;
  dwarf_lineaddr(row, &start);
  Dwarf_Lines* lines = nullptr;
  std::size_t count = 0;
  if (dwarf_getsrclines(cu, &lines, &count) != 0) return {start, 0};
  std::optional<std::size_t> index = RowIndex(lines, count, row);
  if (!index) return {start, 0};
  int line = 0;
  dwarf_lineno(row, &line);
  const char* file = dwarf_linesrc(row, nullptr, nullptr);
  Dwarf_Addr end = start;
  for (std::size_t i = *index + 1; i < count; ++i) {
    Dwarf_Line* next = dwarf_onesrcline(lines, i);
    dwarf_lineaddr(next, &end);
    bool endOfSequence = false;
    dwarf_lineendsequence(next, &endOfSequence);
    int nextLine = 0;
    dwarf_lineno(next, &nextLine);
    const char* nextFile = dwarf_linesrc(next, nullptr, nullptr);
    if (endOfSequence || nextLine != line || nextFile != file) break;
  }
  return {start, end > start ? end - start : 0};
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

DebugInfo::DebugInfo(pid_t pid) : pid_(pid) {
  dwfl_ = dwfl_begin(&kProcessCallbacks);
  if (!dwfl_) throw LiveError(std::string("cannot set up libdw: ") + dwfl_errmsg(-1));
  Refresh();
}

DebugInfo::~DebugInfo() {
  StopReadingAhead();
  dwfl_end(dwfl_);
}

void DebugInfo::StartReadingAhead() {
  if (reader_.joinable()) return;
  reading_.clear();
  for (const ModuleKey& key : order_) {
    ModuleData& data = modules_.at(key);
    if (data.readAhead || !data.dwfl) continue;
    data.readAhead = true;
    reading_.push_back(&data);
  }
  if (reading_.empty()) return;
  stopReading_ = false;
  readCount_ = 0;
  std::vector<Dwfl_Module*> modules;
  for (const ModuleData* data : reading_)
    modules.push_back(data->dwfl);
  try {
    reader_ = std::thread([this, modules = std::move(modules)] {
      for (Dwfl_Module* module : modules) {
        if (stopReading_) return;
        Dwarf_Addr bias = 0;
        dwfl_module_getdwarf(module, &bias);
        dwfl_module_getsymtab(module);
        ++readCount_;
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: each module is read when first needed, as without reading ahead.
    for (ModuleData* data : reading_)
      data->readAhead = false;
    reading_.clear();
  }
}

void DebugInfo::StopReadingAhead() {
  if (!reader_.joinable()) return;
  stopReading_ = true;
  reader_.join();
  for (std::size_t i = readCount_; i < reading_.size(); ++i)
    reading_[i]->readAhead = false;
  reading_.clear();
}

void DebugInfo::SetCaching(bool enabled) {
  lines_.SetEnabled(enabled);
  descriptions_.SetEnabled(enabled);
}

bool DebugInfo::Refresh() {
  StopReadingAhead();
  // A report that fails half-way (the process ending meanwhile) leaves libdw with the
  // modules reported before the failure and none of the others; the tables below follow
  // what libdw has, as its modules' handles are gone with them.
  if (!ProcessReadable(pid_)) return false;
  dwfl_report_begin(dwfl_);
  dwfl_linux_proc_report(dwfl_, pid_);
  dwfl_report_end(dwfl_, nullptr, nullptr);

  struct Collection {
    DebugInfo* self;
    std::vector<ModuleKey> seen;
  } collection{this, {}};
  dwfl_getmodules(
      dwfl_,
      [](Dwfl_Module* module, void**, const char* name, Dwarf_Addr, void* arg) -> int {
        auto* collection = static_cast<Collection*>(arg);
        Dwarf_Addr start = 0;
        Dwarf_Addr end = 0;
        dwfl_module_info(module, nullptr, &start, &end, nullptr, nullptr, nullptr, nullptr);
        ModuleKey key{ModulePathOf(name), start};
        ModuleData& data = collection->self->modules_[key];
        data.module = {key.first, start, LoadedEnd(module, end)};
        data.dwfl = module;
        collection->seen.push_back(std::move(key));
        return DWARF_CB_OK;
      },
      &collection, 0);
  std::vector<ModuleKey>& seen = collection.seen;

  bool changed = false;
  for (auto& [key, data] : modules_) {
    bool present = std::find(seen.begin(), seen.end(), key) != seen.end();
    if (!present) data.dwfl = nullptr;
    changed = changed || data.present != present;
    data.present = present;
  }
  // Modules met for the first time follow those already known, in address order.
  std::vector<ModuleKey> order;
  for (const ModuleKey& key : order_) {
    if (modules_.at(key).present) order.push_back(key);
  }
  std::sort(seen.begin(), seen.end(),
            [](const ModuleKey& a, const ModuleKey& b) { return a.second < b.second; });
  for (const ModuleKey& key : seen) {
    if (std::find(order.begin(), order.end(), key) == order.end()) order.push_back(key);
  }
  order_ = std::move(order);
  present_.clear();
  for (const ModuleKey& key : order_)
    present_.push_back(modules_.at(key).module);

  byAddress_.clear();
  for (const auto& [key, data] : modules_) {
    if (data.present) byAddress_.push_back(&data);
  }
  std::sort(byAddress_.begin(), byAddress_.end(), [](const ModuleData* a, const ModuleData* b) {
    return a->module.start < b->module.start;
  });
  if (changed) {
    ++generation_;
    missedPages_.clear();
    lines_.Clear();
    descriptions_.Clear();
  }
  return changed;
}

const Module* DebugInfo::ModuleAt(std::uint64_t address) {
  StopReadingAhead();
  const ModuleData* data = DataAt(address);
  return data ? &data->module : nullptr;
}

const DebugInfo::ModuleData* DebugInfo::FindData(std::uint64_t address) const {
  auto after = std::upper_bound(
      byAddress_.begin(), byAddress_.end(), address,
      [](std::uint64_t a, const ModuleData* data) { return a < data->module.start; });
  if (after == byAddress_.begin()) return nullptr;
  const ModuleData* data = *std::prev(after);
  return address < data->module.end ? data : nullptr;
}

const DebugInfo::ModuleData* DebugInfo::DataAt(std::uint64_t address) {
  const ModuleData* data = FindData(address);
  if (data) return data;
  std::uint64_t page = address / kPageSize;
  if (refreshOnMiss_ && !missedPages_.count(page)) {
    refreshOnMiss_ = false;
    Refresh();
    data = FindData(address);
  }
  if (!data) {
    if (missedPages_.size() >= kMaxMissedPages) missedPages_.clear();
    missedPages_.insert(page);
  }
  return data;
}

std::optional<LinePosition> DebugInfo::SourcePosition(std::uint64_t address) {
  StopReadingAhead();
  if (const std::optional<LinePosition>* cached = lines_.Find(address)) return *cached;
  const ModuleData* data = DataAt(address);
  std::optional<LinePosition> position;
  if (data) position = LookUpLine(*data, address);
  lines_.Store(address, position);
  return position;
}

std::optional<LinePosition> DebugInfo::LookUpLine(const ModuleData& data, std::uint64_t address) {
  Dwarf_Addr bias = 0;
  Dwarf_Die storage;
  Dwarf_Die* cu = dwfl_module_addrdie(data.dwfl, address, &bias);
  // libdwfl answers with the unit of the nearest address-range entry below the address,
  // without looking at where that entry ends: in a module whose units only in part have
  // entries (gcc's objects linked into a clang program), an address of a unit without
  // one lands in the unit before it.  Such a unit is no answer.
  if (cu && dwarf_haspc(cu, address - bias) != 1) cu = nullptr;
  if (!cu) cu = CuByRanges(data, address, &storage, &bias);
  if (!cu) return std::nullopt;
  Dwarf_Line* row = dwarf_getsrc_die(cu, address - bias);
  if (!row) return std::nullopt;
  int line = 0;
  Dwarf_Files* files = nullptr;
  std::size_t dwarfIndex = 0;
  if (dwarf_lineno(row, &line) != 0 || dwarf_line_file(row, &files, &dwarfIndex) != 0) {
    return std::nullopt;
  }
  LinkUnit& unit = UnitOf(data, cu);
  int fileIndex = unit.FromDwarfIndex(dwarfIndex);
  if (fileIndex == 0) return std::nullopt;
  auto [start, length] = LineRange(cu, row);
  return LinePosition{unit.Id(), fileIndex, line, start + bias, length};
}

Dwarf_Die* DebugInfo::CuByRanges(const ModuleData& data, std::uint64_t address, Dwarf_Die* storage,
                                 std::uint64_t* bias) {
  if (!data.cuRanges) data.cuRanges = ReadCuRanges(data.dwfl);
  Dwarf_Addr dwarfBias = 0;
  Dwarf* dwarf = dwfl_module_getdwarf(data.dwfl, &dwarfBias);
  if (!dwarf) return nullptr;
  std::uint64_t relative = address - dwarfBias;
  const std::vector<CuRange>& ranges = *data.cuRanges;
  auto after = std::upper_bound(ranges.begin(), ranges.end(), relative,
                                [](std::uint64_t a, const CuRange& r) { return a < r.low; });
  if (after == ranges.begin()) return nullptr;
  const CuRange& range = *std::prev(after);
  if (relative >= range.high || !dwarf_offdie(dwarf, range.cuOffset, storage)) return nullptr;
  *bias = dwarfBias;
  return storage;
}

std::vector<DebugInfo::CuRange> DebugInfo::ReadCuRanges(Dwfl_Module* module) {
  std::vector<CuRange> ranges;
  Dwarf_Addr bias = 0;
  Dwarf* dwarf = dwfl_module_getdwarf(module, &bias);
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
            [](const CuRange& a, const CuRange& b) { return a.low < b.low; });
  return ranges;
}

LinkUnit& DebugInfo::UnitOf(const ModuleData& data, Dwarf_Die* cu) {
  UnitKey key{data.module.path, data.module.start, dwarf_dieoffset(cu)};
  auto found = unitIds_.find(key);
  if (found != unitIds_.end()) return *units_[static_cast<std::size_t>(found->second - 1)];

  int id = static_cast<int>(units_.size()) + 1;
  units_.push_back(std::unique_ptr<LinkUnit>(new LinkUnit(id, data.module.path)));
  unitIds_.emplace(key, id);
  LinkUnit& unit = *units_.back();
  Dwarf_Files* files = nullptr;
  std::size_t count = 0;
  if (dwarf_getsrcfiles(cu, &files, &count) != 0) return unit;
  const char* compDir = CompDir(cu);
  // DWARF 5 numbers the unit's primary file 0 and usually lists it again as 1; before
  // DWARF 5 libdw puts a placeholder at 0.  The unit's own list holds each name once.
  unit.fromDwarf_.assign(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const char* name = dwarf_filesrc(files, i, nullptr, nullptr);
    if (!name || !*name || std::strcmp(name, "???") == 0) continue;
    std::string absolute = AbsoluteName(name, compDir);
    auto same = std::find(unit.files_.begin(), unit.files_.end(), absolute);
    if (same == unit.files_.end()) {
      unit.files_.push_back(std::move(absolute));
      same = std::prev(unit.files_.end());
    }
    unit.fromDwarf_[i] = static_cast<int>(same - unit.files_.begin()) + 1;
  }
  return unit;
}

const LinkUnit* DebugInfo::FindLinkUnit(int id) const {
  if (id < 1 || id > static_cast<int>(units_.size())) return nullptr;
  return units_[static_cast<std::size_t>(id - 1)].get();
}

std::optional<std::string> DebugInfo::Describe(std::uint64_t address) {
  StopReadingAhead();
  if (const std::optional<std::string>* cached = descriptions_.Find(address)) return *cached;
  const ModuleData* data = DataAt(address);
  std::optional<std::string> description;
  if (data) description = DescribeIn(*data, address);
  descriptions_.Store(address, description);
  return description;
}

std::string DebugInfo::DescribeIn(const ModuleData& data, std::uint64_t address) {
  std::string module = Basename(data.module.path);
  GElf_Off offset = 0;
  GElf_Sym symbol;
  const char* name =
      dwfl_module_addrinfo(data.dwfl, address, &offset, &symbol, nullptr, nullptr, nullptr);
  if (!name || !*name) return module + " + " + Hex(address - data.module.start);
  return module + ": " + name + " + " + Hex(offset);
}

std::optional<std::uint64_t> DebugInfo::SymbolAddress(std::string_view name) {
  StopReadingAhead();
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (const ModuleKey& key : order_) {
      const ModuleData& data = modules_.at(key);
      int count = dwfl_module_getsymtab(data.dwfl);
      for (int i = 1; i < count; ++i) {
        GElf_Sym symbol;
        GElf_Addr address = 0;
        GElf_Word section = 0;
        const char* symbolName =
            dwfl_module_getsym_info(data.dwfl, i, &symbol, &address, &section, nullptr, nullptr);
        if (!symbolName || section == SHN_UNDEF || name != symbolName) continue;
        int type = GELF_ST_TYPE(symbol.st_info);
        if (type == STT_SECTION || type == STT_FILE) continue;
        return address;
      }
    }
    // The symbol may be in a library loaded since the modules were last read.
    if (attempt > 0 || !refreshOnMiss_) break;
    refreshOnMiss_ = false;
    Refresh();
  }
  return std::nullopt;
}

}  // namespace tracer
