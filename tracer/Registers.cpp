#include "tracer/Registers.h"

#include <elf.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/user.h>

#include <cstring>

namespace tracer {

namespace {

// The i386 general registers as PTRACE_GETREGSET returns them for a 32-bit thread
// (the kernel's user_regs_struct of i386).
struct I386Registers {
  std::uint32_t ebx, ecx, edx, esi, edi, ebp, eax;
  std::uint32_t xds, xes, xfs, xgs, orig_eax, eip, xcs, eflags, esp, xss;
};
static_assert(sizeof(I386Registers) == 68);

}  // namespace

std::optional<Registers> ReadRegisters(pid_t thread) {
  // PTRACE_GETREGS always answers in the tracer's 64-bit layout, with a 32-bit thread's
  // registers zero-extended.  PTRACE_GETREGSET answers in the thread's own layout and says
  // which by the length it returns, so the width need not be known here.
  union {
    user_regs_struct x86_64;
    I386Registers i386;
  } raw;
  std::memset(&raw, 0, sizeof raw);
  iovec io{&raw, sizeof raw};
  if (::ptrace(PTRACE_GETREGSET, thread, NT_PRSTATUS, &io) != 0) return std::nullopt;
  if (io.iov_len == sizeof(I386Registers)) {
    return Registers{raw.i386.eax, raw.i386.eip, raw.i386.esp};
  }
  if (io.iov_len == sizeof(user_regs_struct)) {
    return Registers{raw.x86_64.rax, raw.x86_64.rip, raw.x86_64.rsp};
  }
  return std::nullopt;
}

}  // namespace tracer
