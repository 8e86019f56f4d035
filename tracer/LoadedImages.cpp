#include "tracer/LoadedImages.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "tracer/Memory.h"

namespace tracer {

namespace {

// The dynamic loader's structures, word by word: r_debug is { int r_version; link_map*
// r_map; ElfW(Addr) r_brk; int r_state; ElfW(Addr) r_ldbase; } and, from version 2
// (other namespaces, dlmopen), r_debug_extended adds r_next; a link_map begins with
// { ElfW(Addr) l_addr; char* l_name; ElfW(Dyn)* l_ld; link_map* l_next; }.
constexpr std::size_t kRMapWord = 1;  // r_version is padded to a word
constexpr std::size_t kRNextWord = 5;
constexpr std::size_t kLAddrWord = 0;
constexpr std::size_t kLLdWord = 2;
constexpr std::size_t kLNextWord = 3;
// A chain longer than this is taken for a damaged one.
constexpr int kMaxImages = 65536;
constexpr int kMaxNamespaces = 256;
constexpr std::size_t kMaxDynamicEntries = 4096;

struct Mapping {
  std::uint64_t start;
  std::uint64_t end;
  std::string path;  // empty for anonymous memory
};

std::vector<Mapping> ReadMappings(pid_t pid) {
  std::vector<Mapping> mappings;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long long start = 0, end = 0, offset = 0, inode = 0;
    char permissions[8];
    unsigned major = 0, minor = 0;
    int pathAt = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %x:%x %llu %n", &start, &end, permissions,
                    &offset, &major, &minor, &inode, &pathAt) < 7)
      continue;
    mappings.push_back(
        {start, end, pathAt > 0 ? line.substr(static_cast<std::size_t>(pathAt)) : ""});
  }
  return mappings;
}

const Mapping* MappingAt(const std::vector<Mapping>& mappings, std::uint64_t address) {
  for (const Mapping& m : mappings)
    if (m.start <= address && address < m.end) return &m;
  return nullptr;
}

class Reader {
 public:
  Reader(pid_t pid, Width width) : pid_(pid), wordSize_(width == Width::Bits64 ? 8 : 4) {}
  std::size_t WordSize() const { return wordSize_; }

  std::optional<std::uint64_t> Word(std::uint64_t address) const {
    std::uint64_t value = 0;
    if (ReadMemory(pid_, address, &value, wordSize_).status != MemoryStatus::Ok)
      return std::nullopt;
    return value;  // little-endian: a 4-byte word fills the low half
  }
  std::optional<std::uint64_t> WordAt(std::uint64_t base, std::size_t index) const {
    return Word(base + index * wordSize_);
  }
  bool Bytes(std::uint64_t address, void* buffer, std::size_t count) const {
    return ReadMemory(pid_, address, buffer, count).status == MemoryStatus::Ok;
  }

 private:
  pid_t pid_;
  std::size_t wordSize_;
};

struct Auxv {
  std::uint64_t phdr = 0, phnum = 0, base = 0, entry = 0, vdso = 0;
};

std::optional<Auxv> ReadAuxv(pid_t pid, std::size_t wordSize) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/auxv", std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  const std::string data = bytes.str();
  if (data.empty()) return std::nullopt;
  Auxv auxv;
  for (std::size_t at = 0; at + 2 * wordSize <= data.size(); at += 2 * wordSize) {
    std::uint64_t type = 0, value = 0;
    std::memcpy(&type, data.data() + at, wordSize);
    std::memcpy(&value, data.data() + at + wordSize, wordSize);
    if (type == AT_NULL) break;
    if (type == AT_PHDR) auxv.phdr = value;
    if (type == AT_PHNUM) auxv.phnum = value;
    if (type == AT_BASE) auxv.base = value;
    if (type == AT_ENTRY) auxv.entry = value;
    if (type == AT_SYSINFO_EHDR) auxv.vdso = value;
  }
  return auxv;
}

struct ProgramHeader {
  std::uint32_t type;
  std::uint64_t vaddr;
};

std::vector<ProgramHeader> ReadProgramHeaders(const Reader& reader, const Auxv& auxv) {
  std::vector<ProgramHeader> headers;
  for (std::uint64_t i = 0; i < std::min<std::uint64_t>(auxv.phnum, 512); ++i) {
    if (reader.WordSize() == 8) {
      Elf64_Phdr h;
      if (!reader.Bytes(auxv.phdr + i * sizeof h, &h, sizeof h)) break;
      headers.push_back({h.p_type, h.p_vaddr});
    } else {
      Elf32_Phdr h;
      if (!reader.Bytes(auxv.phdr + i * sizeof h, &h, sizeof h)) break;
      headers.push_back({h.p_type, h.p_vaddr});
    }
  }
  return headers;
}

// The program's load bias: where its program headers are against where its file says.
// Without a PT_PHDR entry, from its entry point as its file gives it.
std::uint64_t ProgramBias(pid_t pid, const std::vector<ProgramHeader>& headers, const Auxv& auxv,
                          std::size_t wordSize) {
  for (const ProgramHeader& h : headers)
    if (h.type == PT_PHDR) return auxv.phdr - h.vaddr;
  std::ifstream exe("/proc/" + std::to_string(pid) + "/exe", std::ios::binary);
  std::uint64_t entry = 0;
  if (wordSize == 8) {
    Elf64_Ehdr header;
    if (exe.read(reinterpret_cast<char*>(&header), sizeof header)) entry = header.e_entry;
  } else {
    Elf32_Ehdr header;
    if (exe.read(reinterpret_cast<char*>(&header), sizeof header)) entry = header.e_entry;
  }
  return entry != 0 ? auxv.entry - entry : 0;
}

// Where the program's dynamic section says r_debug is; 0 before the loader has set it,
// and in a program without one.
std::uint64_t DebugStructure(const Reader& reader, const std::vector<ProgramHeader>& headers,
                             std::uint64_t bias) {
  for (const ProgramHeader& h : headers) {
    if (h.type != PT_DYNAMIC) continue;
    const std::uint64_t dynamic = bias + h.vaddr;
    for (std::size_t i = 0; i < kMaxDynamicEntries; ++i) {
      std::optional<std::uint64_t> tag = reader.WordAt(dynamic, 2 * i);
      std::optional<std::uint64_t> value = reader.WordAt(dynamic, 2 * i + 1);
      if (!tag || !value || *tag == DT_NULL) return 0;
      if (*tag == DT_DEBUG) return *value;
    }
  }
  return 0;
}

}  // namespace

std::vector<LoadedImage> ReadLoadedImages(pid_t pid, Width width) {
  std::vector<LoadedImage> images;
  const Reader reader(pid, width);
  const std::optional<Auxv> auxv = ReadAuxv(pid, reader.WordSize());
  if (!auxv) return images;
  const std::vector<Mapping> mappings = ReadMappings(pid);
  std::set<std::pair<std::string, std::uint64_t>> seen;
  const auto add = [&](std::uint64_t inside, std::uint64_t bias) {
    const Mapping* mapping = MappingAt(mappings, inside);
    if (!mapping || mapping->path.empty()) return;
    LoadedImage image;
    if (mapping->path == "[vdso]") {
      image.vdsoStart = mapping->start;
      image.vdsoEnd = mapping->end;
    } else if (mapping->path.front() == '/') {
      image.path = mapping->path;
      image.bias = bias;
    } else {
      return;  // another of the kernel's mappings
    }
    if (seen.emplace(image.path, image.path.empty() ? image.vdsoStart : bias).second)
      images.push_back(std::move(image));
  };

  const std::vector<ProgramHeader> headers = ReadProgramHeaders(reader, *auxv);
  const std::uint64_t programBias = ProgramBias(pid, headers, *auxv, reader.WordSize());
  std::uint64_t debug = DebugStructure(reader, headers, programBias);
  // Each image's dynamic section lies in a mapping of its file: that mapping names it.
  for (int space = 0; debug != 0 && space < kMaxNamespaces; ++space) {
    std::optional<std::uint64_t> map = reader.WordAt(debug, kRMapWord);
    for (int n = 0; map && *map != 0 && n < kMaxImages; ++n) {
      std::optional<std::uint64_t> bias = reader.WordAt(*map, kLAddrWord);
      std::optional<std::uint64_t> dynamic = reader.WordAt(*map, kLLdWord);
      if (bias && dynamic) add(*dynamic, *bias);
      map = reader.WordAt(*map, kLNextWord);
    }
    std::uint32_t version = 0;
    if (!reader.Bytes(debug, &version, sizeof version) || version < 2) break;
    debug = reader.WordAt(debug, kRNextWord).value_or(0);
  }
  // Before the loader has run, and whatever its list lacks: what the kernel loaded.
  add(auxv->phdr, programBias);
  if (auxv->base != 0) add(auxv->base, auxv->base);
  if (auxv->vdso != 0) add(auxv->vdso, 0);
  return images;
}

}  // namespace tracer
