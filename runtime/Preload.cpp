/*
 * Works out the LD_PRELOAD value for a program by reading its ELF file directly, without running
 * it. PlanPreload opens the file through ElfFile, which keeps a width-neutral list of sections,
 * then asks it which libraries are needed and which symbols are defined. Those answers decide
 * between an empty value, the run-time alone, or the checker followed by the run-time. Open has to
 * succeed before the queries mean anything, because they walk the section list it fills. Each
 * refusal comes back as a PreloadPlan with ok false and a sentence in error.
 */
#include "Preload.h"

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace mvrt {
namespace {

// The dynamic section and the symbol tables are small; a section claiming more than this
// is a damaged file, not one to allocate for.
constexpr std::uint64_t kLargestSection = 256ull << 20;

// The section header fields used here, widened to 64 bits so that one list serves both ELF
// classes. For dynamic sections and symbol tables, link is the index of the section holding their
// strings.
struct Section {
  std::uint32_t type = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t link = 0;
};

// Elf64 and Elf32 give the same names to the two sets of ELF structures, so each reading template
// is written once and picks its layouts by parameter.
struct Elf64 {
  using Ehdr = Elf64_Ehdr;
  using Shdr = Elf64_Shdr;
  using Dyn = Elf64_Dyn;
  using Sym = Elf64_Sym;
};

struct Elf32 {
  using Ehdr = Elf32_Ehdr;
  using Shdr = Elf32_Shdr;
  using Dyn = Elf32_Dyn;
  using Sym = Elf32_Sym;
};

// The parts of a program's ELF file that say how the checker came into it: the libraries
// it needs and the symbols it defines.  Every offset is checked against the file: a
// damaged file gives an error, never a read past what was read.
class ElfFile {
 public:
  // Call once per object: the section list is appended to, not reset. The error is a predicate
  // without a subject, such as "cannot be read"; PlanPreload puts the program's path in front of
  // it.
  bool Open(const std::string& path, std::string& error) {
    file_.open(path, std::ios::binary);
    if (!file_) return Fail(error, "cannot be read");
    file_.seekg(0, std::ios::end);
    size_ = static_cast<std::uint64_t>(file_.tellg());
    unsigned char ident[EI_NIDENT];
    if (!Read(0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
      return Fail(error, "is not an ELF file");
    // Headers and table entries are copied into structs as they lie in the file, with no byte
    // swapping, so the byte order has to be settled first.
    if (ident[EI_DATA] != ELFDATA2LSB) return Fail(error, "is not a little-endian program");
    if (ident[EI_CLASS] == ELFCLASS64) return ReadHeaders<Elf64>(64, error);
    if (ident[EI_CLASS] == ELFCLASS32) return ReadHeaders<Elf32>(32, error);
    return Fail(error, "has an unknown ELF class");
  }

  int Width() const { return width_; }
  std::uint16_t Machine() const { return machine_; }

  std::vector<std::string> Needed() { return width_ == 64 ? NeededOf<Elf64>() : NeededOf<Elf32>(); }

  // In the full symbol table or the dynamic one, whichever the file kept.
  bool Defines(const char* name) {
    return width_ == 64 ? DefinesIn<Elf64>(name) : DefinesIn<Elf32>(name);
  }

 private:
  static bool Fail(std::string& error, const char* what) {
    error = what;
    return false;
  }

  bool Read(std::uint64_t offset, void* out, std::uint64_t size) {
    // Subtracting avoids the overflow that offset + size could have. With a 100-byte file and
    // offset 90, a size of 20 is refused because only 10 bytes remain.
    if (offset > size_ || size > size_ - offset) return false;
    // A failed earlier read leaves the stream's error bits set, and seekg would then do nothing.
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(offset));
    file_.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
    return static_cast<std::uint64_t>(file_.gcount()) == size;
  }

  template <class Elf>
  bool ReadHeaders(int width, std::string& error) {
    typename Elf::Ehdr header;
    if (!Read(0, &header, sizeof header)) return Fail(error, "is cut short in its ELF header");
    width_ = width;
    machine_ = header.e_machine;
    if (header.e_shoff == 0 || header.e_shnum == 0) return Fail(error, "has no section table");
    // The loop below steps by the struct's own size, so a different entry size in the file would
    // put every header after the first at the wrong offset.
    if (header.e_shentsize != sizeof(typename Elf::Shdr))
      return Fail(error, "has section headers of an unknown size");
    for (std::uint64_t i = 0; i < header.e_shnum; ++i) {
      typename Elf::Shdr s;
      if (!Read(header.e_shoff + i * sizeof s, &s, sizeof s))
        return Fail(error, "is cut short in its section table");
      sections_.push_back({s.sh_type, s.sh_offset, s.sh_size, s.sh_link});
    }
    return true;
  }

  // A section's bytes; empty when it has none in the file or they lie beyond its end.
  std::vector<char> Contents(const Section& s) {
    std::vector<char> bytes;
    // A SHT_NOBITS section has a size in memory but no bytes in the file. The size limit has to
    // come before the resize, since the size is whatever the file claims.
    if (s.type == SHT_NOBITS || s.size == 0 || s.size > kLargestSection) return bytes;
    bytes.resize(s.size);
    if (!Read(s.offset, bytes.data(), s.size)) bytes.clear();
    return bytes;
  }

  // The NUL-terminated string at offset in a string table, or null.
  static const char* StringAt(const std::vector<char>& table, std::uint64_t offset) {
    if (offset >= table.size()) return nullptr;
    // The search stops at the table's end, so an unterminated last string gives null instead of
    // letting strcmp or a std::string run past the buffer.
    const void* end = std::memchr(table.data() + offset, '\0', table.size() - offset);
    return end ? table.data() + offset : nullptr;
  }

  std::vector<char> LinkedStrings(const Section& s) {
    return s.link < sections_.size() ? Contents(sections_[s.link]) : std::vector<char>{};
  }

  template <class T>
  static std::vector<T> Entries(const std::vector<char>& bytes) {
    // The division drops a partial entry at the end: 50 bytes of 24-byte symbols give 2 entries.
    // Copying also avoids reading structs through a char buffer.
    std::vector<T> entries(bytes.size() / sizeof(T));
    if (!entries.empty()) std::memcpy(entries.data(), bytes.data(), entries.size() * sizeof(T));
    return entries;
  }

  template <class Elf>
  std::vector<std::string> NeededOf() {
    std::vector<std::string> needed;
    for (const Section& s : sections_) {
      if (s.type != SHT_DYNAMIC) continue;
      const std::vector<char> strings = LinkedStrings(s);
      for (const auto& entry : Entries<typename Elf::Dyn>(Contents(s))) {
        // DT_NULL marks the end of the dynamic array; entries after it carry no meaning.
        if (entry.d_tag == DT_NULL) break;
        if (entry.d_tag != DT_NEEDED) continue;
        if (const char* name = StringAt(strings, entry.d_un.d_val)) needed.emplace_back(name);
      }
    }
    return needed;
  }

  template <class Elf>
  bool DefinesIn(const char* name) {
    for (const Section& s : sections_) {
      if (s.type != SHT_SYMTAB && s.type != SHT_DYNSYM) continue;
      const std::vector<char> strings = LinkedStrings(s);
      for (const auto& symbol : Entries<typename Elf::Sym>(Contents(s))) {
        // An undefined symbol is only a reference to another module's. A program using a shared
        // checker may mention __asan_init this way, and that must not count as holding the checker
        // itself.
        if (symbol.st_shndx == SHN_UNDEF) continue;
        const char* symbolName = StringAt(strings, symbol.st_name);
        if (symbolName && std::strcmp(symbolName, name) == 0) return true;
      }
    }
    return false;
  }

  std::ifstream file_;
  std::uint64_t size_ = 0;
  int width_ = 0;
  std::uint16_t machine_ = 0;
  std::vector<Section> sections_;
};

PreloadPlan Failure(std::string error) {
  PreloadPlan plan;
  plan.error = std::move(error);
  return plan;
}

PreloadPlan Success(std::string value) {
  PreloadPlan plan;
  plan.ok = true;
  plan.value = std::move(value);
  return plan;
}

// The checker's own shared library among those the program needs: gcc's, or clang's
// when the program was linked with -shared-libasan.
std::string CheckerLibrary(const std::vector<std::string>& needed) {
  for (const std::string& name : needed)
    if (name.starts_with("libasan.so") || name.starts_with("libclang_rt.asan")) return name;
  return {};
}

}  // namespace

std::string RuntimeLibraryName(int width) {
  return "libmarvoltrt" + std::to_string(width) + ".so";
}

PreloadPlan PlanPreload(const std::string& program, int width, const std::string& runtimeDir) {
  // Checked first because the code below treats any width other than 64 as 32.
  if (width != 32 && width != 64)
    return Failure("a program's width is 32 or 64, not " + std::to_string(width));
  ElfFile elf;
  std::string error;
  if (!elf.Open(program, error)) return Failure(program + " " + error);
  if (elf.Width() != width)
    return Failure(program + " is a " + std::to_string(elf.Width()) + "-bit program, not a " +
                   std::to_string(width) + "-bit one");
  const std::uint16_t machine = width == 64 ? EM_X86_64 : EM_386;
  if (elf.Machine() != machine)
    return Failure(program + " is not built for " + (width == 64 ? "x86-64" : "i386"));

  // Asked before looking for the checker, so a program already holding the run-time succeeds with
  // an empty value either way.
  if (elf.Defines("__MV_DBG_SRCPATH")) return Success("");
  const std::string checker = CheckerLibrary(elf.Needed());
  if (checker.empty() && !elf.Defines("__asan_init"))
    return Failure(program +
                   " is not built with the address checker (-fsanitize=address): the run-time "
                   "would have nothing to report");

  // The path is made absolute because the loader would resolve a relative one against the started
  // program's working directory. The error_code overloads turn a file system failure into a failed
  // plan instead of an exception.
  std::error_code ec;
  const std::filesystem::path runtime =
      std::filesystem::absolute(std::filesystem::path(runtimeDir) / RuntimeLibraryName(width), ec);
  if (ec || !std::filesystem::is_regular_file(runtime, ec))
    return Failure("the run-time library " + runtime.string() + " does not exist");
  // The dynamic loader splits LD_PRELOAD at colons and blanks.
  if (runtime.string().find_first_of(": \t") != std::string::npos)
    return Failure("the run-time library " + runtime.string() +
                   " cannot be preloaded from a path with a colon or a blank in it");
  return Success(checker.empty() ? runtime.string() : checker + ":" + runtime.string());
}

}  // namespace mvrt
