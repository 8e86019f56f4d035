#include "tracer/ExecutableWidth.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tracer/LiveError.h"

namespace tracer {

namespace {

// What a file that is not a regular one is, in words; null for a regular file.
const char* NotRegular(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

class File {
 public:
  explicit File(const std::string& path) : path_(path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
      throw LiveError(SystemErrorText("cannot open " + path, errno));
    Refuse(status.st_mode);
    // Without O_NONBLOCK a FIFO put there since the stat would block the open.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) throw LiveError(SystemErrorText("cannot open " + path, errno));
    if (::fstat(fd_, &status) != 0) {
      const int error = errno;
      ::close(fd_);
      throw LiveError(SystemErrorText("cannot read " + path, error));
    }
    try {
      Refuse(status.st_mode);
    } catch (...) {
      ::close(fd_);
      throw;
    }
  }
  ~File() { ::close(fd_); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Reads count bytes at offset; false when the file is shorter.
  bool Read(void* buffer, std::size_t count, std::uint64_t offset) const {
    const ssize_t got = ::pread(fd_, buffer, count, static_cast<off_t>(offset));
    if (got < 0) throw LiveError(SystemErrorText("cannot read " + path_, errno));
    return static_cast<std::size_t>(got) == count;
  }

 private:
  void Refuse(mode_t mode) const {
    if (const char* what = NotRegular(mode))
      throw LiveError(path_ + " is " + what + ", not a program");
  }

  std::string path_;
  int fd_ = -1;
};

// Position-independent code is a program when it names an interpreter (a PIE, or a
// library that can also run, as the C library can) or says it is one (a static PIE);
// otherwise it is a shared library, whose entry point, if any, is no place to start.
template <class Ehdr, class Phdr, class Dyn>
ElfKind KindOfPositionIndependent(const File& file, const Ehdr& header) {
  if (header.e_phentsize != sizeof(Phdr)) return ElfKind::Other;
  std::vector<Phdr> segments(header.e_phnum);
  if (!file.Read(segments.data(), segments.size() * sizeof(Phdr), header.e_phoff))
    return ElfKind::Other;
  for (const Phdr& segment : segments)
    if (segment.p_type == PT_INTERP) return ElfKind::Program;
  for (const Phdr& segment : segments) {
    if (segment.p_type != PT_DYNAMIC) continue;
    // A dynamic section is a few hundred bytes; a header that says more is not believed.
    constexpr std::uint64_t kMostEntries = 4096;
    std::vector<Dyn> entries(std::min<std::uint64_t>(segment.p_filesz / sizeof(Dyn), kMostEntries));
    if (!file.Read(entries.data(), entries.size() * sizeof(Dyn), segment.p_offset)) break;
    for (const Dyn& entry : entries) {
      if (entry.d_tag == DT_NULL) break;
      if (entry.d_tag == DT_FLAGS_1 && (entry.d_un.d_val & DF_1_PIE)) return ElfKind::Program;
    }
  }
  return ElfKind::SharedLibrary;
}

template <class Ehdr, class Phdr, class Dyn>
ElfKind KindOf(const File& file) {
  Ehdr header{};
  if (!file.Read(&header, sizeof header, 0)) return ElfKind::Other;
  switch (header.e_type) {
    case ET_EXEC:
      return ElfKind::Program;
    case ET_DYN:
      return KindOfPositionIndependent<Ehdr, Phdr, Dyn>(file, header);
    case ET_REL:
      return ElfKind::Object;
    case ET_CORE:
      return ElfKind::Core;
    default:
      return ElfKind::Other;
  }
}

}  // namespace

ElfFile ReadElfFile(const std::string& path) {
  File file(path);
  // Enough of the header for the class and the machine, which sit at the same offsets
  // in both classes.
  struct {
    unsigned char ident[EI_NIDENT];
    Elf32_Half type;
    Elf32_Half machine;
  } identity{};
  if (!file.Read(&identity, sizeof identity, 0) ||
      std::memcmp(identity.ident, ELFMAG, SELFMAG) != 0) {
    throw LiveError(path + " is not an ELF program");
  }
  const unsigned char elfClass = identity.ident[EI_CLASS];
  if (elfClass == ELFCLASS32 && identity.machine == EM_386)
    return {Width::Bits32, KindOf<Elf32_Ehdr, Elf32_Phdr, Elf32_Dyn>(file)};
  if (elfClass == ELFCLASS64 && identity.machine == EM_X86_64)
    return {Width::Bits64, KindOf<Elf64_Ehdr, Elf64_Phdr, Elf64_Dyn>(file)};
  throw LiveError(path + " is not an i386 or x86-64 program (ELF class " +
                  std::to_string(elfClass) + ", machine " + std::to_string(identity.machine) + ")");
}

Width ReadExecutableWidth(const std::string& path) {
  const ElfFile elf = ReadElfFile(path);
  switch (elf.kind) {
    case ElfKind::Program:
      return elf.width;
    case ElfKind::SharedLibrary:
      throw LiveError(path +
                      " is a shared library, not a program: start the program that loads it");
    case ElfKind::Object:
      throw LiveError(path + " is an object file, not a program: link it into one");
    case ElfKind::Core:
      throw LiveError(path + " is a core dump, not a program");
    case ElfKind::Other:
      break;
  }
  throw LiveError(path + " is an ELF file but not a program that can be started");
}

}  // namespace tracer
