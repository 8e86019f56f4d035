#include "tracer/ExecutableWidth.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tracer/LiveError.h"

namespace tracer {

namespace {

// Enough of the header for the class and the machine, which sit at the same offsets in
// both classes.
struct ElfIdentity {
  unsigned char ident[EI_NIDENT];
  Elf32_Half type;
  Elf32_Half machine;
};

ElfIdentity ReadIdentity(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw LiveError(SystemErrorText("cannot open " + path, errno));
  ElfIdentity identity{};
  ssize_t got = ::pread(fd, &identity, sizeof identity, 0);
  int err = errno;
  ::close(fd);
  if (got < 0) throw LiveError(SystemErrorText("cannot read " + path, err));
  if (got != static_cast<ssize_t>(sizeof identity) ||
      std::memcmp(identity.ident, ELFMAG, SELFMAG) != 0) {
    throw LiveError(path + " is not an ELF program");
  }
  return identity;
}

}  // namespace

Width ReadExecutableWidth(const std::string& path) {
  ElfIdentity identity = ReadIdentity(path);
  unsigned char elfClass = identity.ident[EI_CLASS];
  if (elfClass == ELFCLASS32 && identity.machine == EM_386) return Width::Bits32;
  if (elfClass == ELFCLASS64 && identity.machine == EM_X86_64) return Width::Bits64;
  throw LiveError(path + " is not an i386 or x86-64 program (ELF class " +
                  std::to_string(elfClass) + ", machine " + std::to_string(identity.machine) + ")");
}

}  // namespace tracer
