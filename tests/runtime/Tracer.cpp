/*
 * Traces one sample with ptrace and records every trap it answers. RunTraced starts the program,
 * lets a Session drive it from its exec stop to its end, then reads the output files. At each int3
 * the Session takes the event's address from the accumulator, copies the event and any error text
 * out of the program, finds the source line or writes the source path, and lets the thread go on.
 * Failures are collected as problems in the shared TracedOutcome, not thrown.
 */
#include "Tracer.h"

#include <elfutils/libdwfl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>

namespace samples {
namespace {

bool ReadMemory(pid_t pid, std::uint64_t address, void* out, std::size_t size) {
  iovec local{out, size};
  iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), size};
  // The call may transfer less than asked, so a partial read counts as failure.
  return process_vm_readv(pid, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

bool WriteMemory(pid_t pid, std::uint64_t address, const void* data, std::size_t size) {
  iovec local{const_cast<void*>(data), size};
  iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), size};
  return process_vm_writev(pid, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

// The source line of a code address in a live process, by the line table of the unit
// that holds it.  clang 14 writes no address-ranges table, so the units are asked one by
// one rather than looked up.
std::optional<SourcePosition> LookUpLine(pid_t pid, std::uint64_t address) {
  static char* debuginfoPath = nullptr;
  const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                    &debuginfoPath};
  Dwfl* dwfl = dwfl_begin(&callbacks);
  if (!dwfl) return std::nullopt;
  std::optional<SourcePosition> position;
  Dwfl_Module* module = nullptr;
  if (dwfl_linux_proc_report(dwfl, pid) == 0 && dwfl_report_end(dwfl, nullptr, nullptr) == 0)
    module = dwfl_addrmodule(dwfl, address);
  Dwarf_Addr bias = 0;
  for (Dwarf_Die* unit = nullptr; module && (unit = dwfl_module_nextcu(module, unit, &bias));) {
    // The line table holds link-time addresses, so the module's load bias comes off first:
    // 0x555555555139 with bias 0x555555554000 is looked up as 0x1139. A negative answer means an
    // error, and that unit is passed over like one without the address.
    if (dwarf_haspc(unit, address - bias) <= 0) continue;
    int line = 0;
    Dwarf_Line* row = dwarf_getsrc_die(unit, address - bias);
    if (row && dwarf_lineno(row, &line) == 0) {
      const char* file = dwarf_linesrc(row, nullptr, nullptr);
      position = SourcePosition{file ? file : "", line};
    }
    // The first unit that holds the address settles the search, even when it has no line for it.
    break;
  }
  dwfl_end(dwfl);
  return position;
}

class Session {
 public:
  Session(pid_t pid, int width, std::string sourcePath, TracedOutcome& outcome)
      : pid_(pid), width_(width), sourcePath_(std::move(sourcePath)), outcome_(outcome) {}

  void Run() {
    int status = 0;
    // The first stop is the one at exec. A child that exits before it, with 125 to 127 from
    // StartSample, is no stop and ends the session.
    if (waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status))
      return Problem("the program did not stop at its start");
    // Options can be set only while the program is stopped, so this comes before the first
    // continue. EXITKILL ends the program if the test process dies; TRACECLONE attaches new
    // threads by itself. Fork is not among the options, so a forked child runs untraced.
    ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE);
    ptrace(PTRACE_CONT, pid_, nullptr, nullptr);
    for (;;) {
      // -1 with __WALL waits for every thread, whatever signal its clone was given.
      const pid_t thread = waitpid(-1, &status, __WALL);
      if (thread < 0) {
        if (errno == EINTR) continue;
        return Problem("the program vanished");
      }
      if (WIFEXITED(status) || WIFSIGNALED(status)) {
        // A single thread's end is not the program's; only the end of pid_ gives the outcome.
        if (thread != pid_) continue;
        if (WIFEXITED(status)) outcome_.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) outcome_.signal = WTERMSIG(status);
        return;
      }
      ptrace(PTRACE_CONT, thread, nullptr, SignalToDeliver(thread, status));
    }
  }

 private:
  void Problem(const std::string& what) { outcome_.problems.push_back(what); }

  // A thread's stop: a new thread (its clone event, its first stop), the run-time's trap,
  // or a signal of the program's own, which it gets.
  long SignalToDeliver(pid_t thread, int status) {
    const int signal = WSTOPSIG(status);
    // Ptrace events sit above bit 15: a clone event has status 0x3057f, whose upper part is 3
    // although its stop signal reads as SIGTRAP. Passing on a new thread's SIGSTOP would stop the
    // whole program.
    if ((status >> 16) != 0 || signal == SIGSTOP) return 0;
    if (signal != SIGTRAP) return signal;
    siginfo_t info{};
    ptrace(PTRACE_GETSIGINFO, thread, nullptr, &info);
    // On x86 the kernel marks an int3 with SI_KERNEL; a SIGTRAP sent by kill has another code and
    // goes to the program.
    if (info.si_code != SI_KERNEL) return signal;
    AnswerTrap(thread);
    // The instruction pointer already stands past the int3, so continuing without a signal is
    // enough and no register is changed.
    return 0;
  }

  void AnswerTrap(pid_t thread) {
    user_regs_struct regs{};
    if (ptrace(PTRACE_GETREGS, thread, nullptr, &regs) != 0) return Problem("no registers");
    // A 32-bit program's pointer is only eax, so the upper half is masked off before it is used as
    // an address.
    const std::uint64_t at = width_ == 32 ? (regs.rax & 0xffffffffu) : regs.rax;
    Trap trap;
    trap.thread = thread;
    if (!ReadMemory(pid_, at, &trap.event, sizeof trap.event))
      return Problem("the event at the accumulator cannot be read");
    const mv_event& event = trap.event;
    if (event.kind == MV_EVENT_ERROR) {
      trap.text.resize(event.text_length);
      if (!ReadMemory(pid_, event.text, trap.text.data(), trap.text.size()))
        Problem("an error's text cannot be read");
      trap.position = LookUpLine(pid_, event.address);
    }
    // The terminating zero must fit as well: with a srcpath_size of 16, a path of 15 characters is
    // written and one of 16 is a problem.
    if (event.kind == MV_EVENT_ANNOUNCE &&
        (sourcePath_.size() >= event.srcpath_size ||
         !WriteMemory(pid_, event.srcpath, sourcePath_.c_str(), sourcePath_.size() + 1)))
      Problem("the source path cannot be written");
    outcome_.traps.push_back(trap);
  }

  pid_t pid_;
  int width_;
  std::string sourcePath_;
  TracedOutcome& outcome_;
};

}  // namespace

TracedOutcome RunTraced(const Sample& sample, const std::vector<std::string>& extra,
                        const Scratch& scratch, const std::string& sourcePath) {
  TracedOutcome outcome;
  const std::string outPath = scratch.Path("stdout"), errPath = scratch.Path("stderr");
  const pid_t pid = StartSample(sample, SampleEnvironment(sample, extra), outPath, errPath, true);
  if (pid < 0) {
    outcome.problems.push_back("cannot start the program");
    return outcome;
  }
  Session(pid, sample.width, sourcePath, outcome).Run();
  // Both still at their defaults means that Run returned without seeing the program end.
  if (outcome.status < 0 && outcome.signal == 0) {
    // The session broke off with the program still there: it ends with the test's run.
    kill(pid, SIGKILL);
    int status = 0;
    // Stops may still be reported before the end, so waiting goes on until an exit or a killing
    // signal appears.
    while (waitpid(pid, &status, __WALL) == pid && !WIFEXITED(status) && !WIFSIGNALED(status)) {
    }
  }
  outcome.out = FileText(outPath);
  outcome.err = FileText(errPath);
  return outcome;
}

}  // namespace samples
