// Real programs under ptrace: starting them and failing to, their events in order with
// their threads and registers, signals passed on, the deadline, pausing, killing, and
// their memory.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>

#include "LiveTestSupport.h"
#include "tracer/LiveError.h"
#include "tracer/Process.h"

namespace {

using live_test::LiveTest;
using live_test::Next;
using live_test::Options;
using tracer::EventKind;
using tracer::MemoryStatus;
using tracer::Process;
using tracer::ProcessEvent;

// The end of the first readable mapping of the process after which nothing is mapped.
std::optional<std::uint64_t> EndBeforeAGap(pid_t pid) {
  struct Mapping {
    std::uint64_t low, high;
    bool readable;
  };
  std::vector<Mapping> mappings;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::size_t dash = line.find('-');
    std::size_t blank = line.find(' ');
    mappings.push_back({std::stoull(line.substr(0, dash), nullptr, 16),
                        std::stoull(line.substr(dash + 1, blank - dash - 1), nullptr, 16),
                        line[blank + 1] == 'r'});
  }
  for (std::size_t i = 0; i + 1 < mappings.size(); ++i) {
    if (mappings[i].readable && mappings[i + 1].low > mappings[i].high) return mappings[i].high;
  }
  return std::nullopt;
}

class Start : public LiveTest {};

TEST_F(Start, RefusesWhatCannotRunWithAReasonAndLeavesNoChild) {
  std::string script = ScratchFile("script");
  std::ofstream(script) << "#!/bin/sh\nexit 0\n";
  ::chmod(script.c_str(), 0755);
  // The ELF header of a program alone, without the program headers it points to: as
  // position-independent code it is nothing that can be started; marked as a program
  // that is not position-independent it passes every check before exec, and the kernel
  // refuses it.
  std::string header = live_test::ReadFile("/bin/true").substr(0, 64);
  std::string truncated = ScratchFile("truncated");
  std::ofstream(truncated, std::ios::binary) << header;
  ::chmod(truncated.c_str(), 0755);
  std::string headerOnly = ScratchFile("header-only");
  header[16] = ET_EXEC;  // e_type, little-endian
  header[17] = 0;
  std::ofstream(headerOnly, std::ios::binary) << header;
  ::chmod(headerOnly.c_str(), 0755);
  // Opened as a program is opened, a FIFO would wait for a writer for good.
  std::string fifo = ScratchFile("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0755), 0);
  const std::string library =
      live_test::ProgramPath(live_test::Variants().front(), "libmvpreload.so");

  struct Case {
    const char* what;
    tracer::StartOptions options;
    std::string message;
  };
  auto options = [](std::string program, std::string output = "",
                    std::vector<std::string> environment = {}) {
    tracer::StartOptions o;
    o.program = std::move(program);
    o.outputFile = std::move(output);
    o.environment = std::move(environment);
    return o;
  };
  const std::vector<Case> cases = {
      {"no name", options(""), "no program named"},
      {"missing", options("/nonexistent/program"),
       "cannot start /nonexistent/program: No such file or directory"},
      {"not executable", options(live_test::ProgramSource("trapper")), "(not executable)"},
      {"not ELF", options(script), script + " is not an ELF program"},
      {"truncated", options(truncated), truncated + " is an ELF file but not a program"},
      {"refused by exec", options(headerOnly),
       "cannot start " + headerOnly + ": cannot execute it: Exec format error"},
      {"a FIFO", options(fifo), fifo + " is a FIFO, not a program"},
      {"a folder", options("/tmp"), "/tmp is a directory, not a program"},
      {"a shared library", options(library), library + " is a shared library, not a program"},
      {"output folder missing", options("/bin/true", "/nonexistent/folder/output"),
       "cannot open the output file /nonexistent/folder/output: No such file or directory"},
      {"bad environment", options("/bin/true", "", {"NOEQUALS"}), "is not NAME=value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      Process::Start(c.options);
      ADD_FAILURE() << "started";
    } catch (const tracer::LiveError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
    EXPECT_FALSE(live_test::AnyChildLeft());
  }
}

class Program : public LiveTest, public ::testing::WithParamInterface<std::string> {
 protected:
  std::unique_ptr<Process> Run(const std::string& program,
                               std::vector<std::string> arguments = {}) {
    tracer::StartOptions options = Options(GetParam(), program, std::move(arguments));
    options.outputFile = ScratchFile("output");
    return Process::Start(options);
  }
  std::string Output() const { return live_test::ReadFile(ScratchFile("output")); }
  bool Is32Bit() const { return live_test::Is32Bit(GetParam()); }
};

TEST_P(Program, EndsWithItsExitStatusAndItsOutputInTheFile) {
  auto process = Run("exiter", {"7"});
  EXPECT_EQ(process->GetWidth(), Is32Bit() ? tracer::Width::Bits32 : tracer::Width::Bits64);
  EXPECT_EQ(process->State(), tracer::ProcessState::Stopped);
  ProcessEvent end = Next(*process);
  ASSERT_EQ(end.kind, EventKind::Exited) << tracer::DescribeEvent(end);
  EXPECT_EQ(end.exitStatus, 7);
  EXPECT_EQ(process->State(), tracer::ProcessState::Ended);
  std::string output = Output();
  EXPECT_NE(output.find("MV_DEBUGGER=1\n"), std::string::npos) << output;
  EXPECT_NE(output.find("to stderr\n"), std::string::npos) << output;
  // The end stays the answer; the process's id may be another's by now.
  EXPECT_EQ(process->WaitForEvent(std::chrono::milliseconds(0)).kind, EventKind::Exited);
  char byte;
  EXPECT_EQ(process->Read(0x1000, &byte, 1).status, MemoryStatus::ProcessGone);
  EXPECT_FALSE(live_test::AnyChildLeft());
}

TEST_P(Program, ReportsTheRunTimesTrapsInOrderWithTheirThreadAndRegisters) {
  auto process = Run("trapper", {"3"});
  std::vector<ProcessEvent> traps;
  ProcessEvent event;
  while ((event = Next(*process)).kind == EventKind::RuntimeTrap) {
    traps.push_back(event);
    // The accumulator holds the struct's address, in the program's own width.
    mv_event read{};
    ASSERT_EQ(process->Read(event.registers.accumulator, &read, sizeof read).status,
              MemoryStatus::Ok);
    EXPECT_EQ(read.magic, MV_EVENT_MAGIC);
    EXPECT_EQ(std::memcmp(&read, &event.runtime, sizeof read), 0);
    if (Is32Bit()) {
      EXPECT_LT(event.registers.instructionPointer, 1ull << 32);
    }
    std::optional<tracer::Registers> now = process->ThreadRegisters(event.thread);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->accumulator, event.registers.accumulator);
  }
  ASSERT_EQ(event.kind, EventKind::Exited) << tracer::DescribeEvent(event);
  ASSERT_EQ(traps.size(), 4u);
  EXPECT_EQ(traps[0].runtime.kind, MV_EVENT_ANNOUNCE);
  for (std::size_t i = 0; i < traps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(traps[i].thread, process->Pid());
    EXPECT_EQ(traps[i].runtime.thread, static_cast<std::uint32_t>(process->Pid()));
    EXPECT_EQ(traps[i].runtime.srcpath_size, MV_SRCPATH_SIZE);
    if (i > 0) {
      EXPECT_EQ(traps[i].runtime.kind, MV_EVENT_ERROR);
    }
  }
  // The sites alternate, so reports 0 and 2 name one address and report 1 another.
  EXPECT_EQ(traps[1].runtime.address, traps[3].runtime.address);
  EXPECT_NE(traps[1].runtime.address, traps[2].runtime.address);
}

TEST_P(Program, TellsWhyATrapIsNotTheRunTimes) {
  auto process = Run("trapper", {"1", "bad"});
  std::vector<std::string> problems;
  ProcessEvent event;
  while ((event = Next(*process)).kind == EventKind::Breakpoint)
    problems.push_back(event.problem);
  EXPECT_EQ(event.kind, EventKind::RuntimeTrap) << tracer::DescribeEvent(event);
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0], "no event can be read at 0x0 (not readable)");
  EXPECT_NE(problems[1].find("(magic 0x12345678)"), std::string::npos) << problems[1];
  EXPECT_NE(problems[2].find("has version 99, this debugger speaks version 1"), std::string::npos)
      << problems[2];
  // Past the bad traps the program goes on as if nothing had happened.
  while ((event = Next(*process)).kind == EventKind::RuntimeTrap) {
  }
  EXPECT_EQ(event.kind, EventKind::Exited) << tracer::DescribeEvent(event);
}

TEST_P(Program, StopsEveryThreadAtEachThreadsTrap) {
  auto process = Run("threads");
  std::set<pid_t> trapping;
  for (int i = 0; i < 2; ++i) {
    ProcessEvent trap = Next(*process);
    ASSERT_EQ(trap.kind, EventKind::RuntimeTrap) << tracer::DescribeEvent(trap);
    EXPECT_NE(trap.thread, process->Pid());
    EXPECT_EQ(trap.runtime.thread, static_cast<std::uint32_t>(trap.thread));
    std::vector<pid_t> threads = process->Threads();
    EXPECT_NE(std::find(threads.begin(), threads.end(), trap.thread), threads.end());
    // At the first trap both threads have passed their barrier and the main thread
    // waits for them; by the second the first may have gone on to its end.
    if (i == 0) {
      EXPECT_EQ(threads.size(), 3u);
    }
    for (auto [tid, state] : live_test::ThreadStates(process->Pid())) {
      if (!trapping.count(tid)) {
        EXPECT_EQ(state, 't') << "thread " << tid;
      }
    }
    trapping.insert(trap.thread);
  }
  EXPECT_EQ(trapping.size(), 2u);
  ProcessEvent end = Next(*process);
  ASSERT_EQ(end.kind, EventKind::Exited) << tracer::DescribeEvent(end);
  EXPECT_EQ(end.exitStatus, 0);
  EXPECT_NE(Output().find("joined"), std::string::npos);
}

// SIGUSR1 is reported; SIGCHLD, from a child the program forks (and the debugger does
// not follow), is passed on quietly.  The handler counts both.
TEST_P(Program, PassesSignalsOnWithAnEventOrQuietly) {
  auto process = Run("signaller");
  ProcessEvent signal = Next(*process);
  ASSERT_EQ(signal.kind, EventKind::Signal) << tracer::DescribeEvent(signal);
  EXPECT_EQ(signal.signal, SIGUSR1);
  EXPECT_EQ(signal.thread, process->Pid());
  EXPECT_FALSE(signal.fatal) << "the program handles it";
  EXPECT_FALSE(signal.faultAddress) << "raised, not a fault";
  ProcessEvent end = Next(*process);
  ASSERT_EQ(end.kind, EventKind::Exited) << tracer::DescribeEvent(end);
  EXPECT_EQ(end.exitStatus, 2);
  EXPECT_NE(Output().find("handled 2"), std::string::npos);
}

// A signal is fatal when the program has no handler for it: SIGTERM here, not SIGUSR1.
TEST_P(Program, EndsKilledByASignalItDoesNotHandle) {
  auto process = Run("signaller", {"unhandled"});
  std::vector<std::pair<int, bool>> signals;
  ProcessEvent event;
  while ((event = Next(*process)).kind == EventKind::Signal)
    signals.emplace_back(event.signal, event.fatal);
  EXPECT_EQ(signals, (std::vector<std::pair<int, bool>>{{SIGUSR1, false}, {SIGTERM, true}}));
  ASSERT_EQ(event.kind, EventKind::Killed) << tracer::DescribeEvent(event);
  EXPECT_EQ(event.signal, SIGTERM);
}

TEST_P(Program, StopsAtTheDeadlinePausesAndIsKilledWhileStopped) {
  auto process = Run("sleeper");
  auto began = Process::Clock::now();
  process->Continue();
  ProcessEvent deadline = process->WaitForEvent(std::chrono::milliseconds(200));
  ASSERT_EQ(deadline.kind, EventKind::Deadline) << tracer::DescribeEvent(deadline);
  EXPECT_GE(Process::Clock::now() - began, std::chrono::milliseconds(200));
  EXPECT_EQ(process->State(), tracer::ProcessState::Stopped);
  EXPECT_THROW(process->WaitForEvent(std::chrono::milliseconds(0)), tracer::LiveError);
  // Its threads may still be on their way: pause until all three are there.
  for (int attempt = 0; process->Threads().size() < 3 && attempt < 1000; ++attempt) {
    process->Continue();
    ASSERT_EQ(process->Pause().kind, EventKind::Paused);
  }
  ASSERT_EQ(process->Threads().size(), 3u);
  std::map<pid_t, char> states = live_test::ThreadStates(process->Pid());
  EXPECT_EQ(states.size(), 3u);
  for (auto [tid, state] : states)
    EXPECT_EQ(state, 't') << "thread " << tid;
  ProcessEvent killed = process->Kill();
  ASSERT_EQ(killed.kind, EventKind::Killed) << tracer::DescribeEvent(killed);
  EXPECT_EQ(killed.signal, SIGKILL);
  EXPECT_FALSE(live_test::AnyChildLeft());
  EXPECT_EQ(process->Kill().kind, EventKind::Killed);
}

// The wait sleeps until the program has something to tell, or until the interruption's
// descriptor is readable: then every thread is stopped, and the descriptor, which the
// wait never reads, interrupts the next wait too until its owner takes it back.
TEST_P(Program, AnInterruptionEndsTheWaitWithEveryThreadStopped) {
  auto process = Run("sleeper");
  int interruption[2];
  ASSERT_EQ(::pipe(interruption), 0);
  process->Continue();
  ASSERT_EQ(process->WaitForEvent(std::chrono::milliseconds(200)).kind, EventKind::Deadline);
  // Its threads may still be on their way: pause until all three are there.
  for (int attempt = 0; process->Threads().size() < 3 && attempt < 1000; ++attempt) {
    process->Continue();
    ASSERT_EQ(process->Pause().kind, EventKind::Paused);
  }
  ASSERT_EQ(process->Threads().size(), 3u);
  process->Continue();
  std::thread user([&] {
    ::usleep(100000);
    EXPECT_EQ(::write(interruption[1], "x", 1), 1);
  });
  ProcessEvent first =
      process->WaitForEvent(Process::Clock::now() + std::chrono::seconds(20), interruption[0]);
  user.join();
  ASSERT_EQ(first.kind, EventKind::Interrupted) << tracer::DescribeEvent(first);
  EXPECT_EQ(process->State(), tracer::ProcessState::Stopped);
  for (auto [tid, state] : live_test::ThreadStates(process->Pid()))
    EXPECT_EQ(state, 't') << "thread " << tid;
  process->Continue();
  EXPECT_EQ(
      process->WaitForEvent(Process::Clock::now() + std::chrono::seconds(20), interruption[0]).kind,
      EventKind::Interrupted);
  char taken;
  ASSERT_EQ(::read(interruption[0], &taken, 1), 1);
  process->Continue();
  EXPECT_EQ(
      process->WaitForEvent(Process::Clock::now() + std::chrono::milliseconds(100), interruption[0])
          .kind,
      EventKind::Deadline)
      << "taken back, it interrupts no more";
  ::close(interruption[0]);
  ::close(interruption[1]);
  EXPECT_EQ(process->Kill().kind, EventKind::Killed);
  EXPECT_FALSE(live_test::AnyChildLeft());
}

// Threads come and go all the time; whenever the program is stopped none of them runs.
TEST_P(Program, LetsNoThreadRunWhileStoppedAsThreadsComeAndGo) {
  tracer::DebuggeeOptions options;
  options.start = Options(GetParam(), "spawner");
  auto debuggee = tracer::Debuggee::Start(options);
  Process& process = debuggee->GetProcess();
  process.Continue();
  ASSERT_EQ(process.Pause().kind, EventKind::Paused);
  std::optional<std::uint64_t> progress = debuggee->GetDebugInfo().SymbolAddress("progress");
  ASSERT_TRUE(progress);
  auto read = [&] {
    std::uint32_t value = 0;  // the low half is enough to see a change
    EXPECT_EQ(process.Read(*progress, &value, sizeof value).status, MemoryStatus::Ok);
    return value;
  };
  std::uint32_t last = read();
  int advanced = 0;
  for (int cycle = 0; cycle < 30; ++cycle) {
    process.Continue();
    ProcessEvent stop =
        cycle % 2 ? process.Pause() : process.WaitForEvent(std::chrono::milliseconds(2));
    ASSERT_TRUE(stop.kind == EventKind::Paused || stop.kind == EventKind::Deadline)
        << tracer::DescribeEvent(stop);
    // A thread on its way in or out runs no code of the program, but is not stopped
    // either until it has reached its first stop or its end.
    for (auto [tid, state] : live_test::ThreadStates(process.Pid()))
      EXPECT_TRUE(state == 't' || state == 'Z' || state == 'X')
          << "thread " << tid << " is '" << state << "' while the program is stopped";
    std::uint32_t stopped = read();
    advanced += stopped != last;
    ::usleep(10000);
    ASSERT_EQ(read(), stopped) << "a thread ran while the program was stopped";
    last = stopped;
  }
  EXPECT_GT(advanced, 0);
  EXPECT_EQ(process.Kill().kind, EventKind::Killed);
  EXPECT_FALSE(live_test::AnyChildLeft());
}

TEST_P(Program, IsKilledAndReapedWhileRunning) {
  auto process = Run("sleeper");
  process->Continue();
  ASSERT_EQ(process->State(), tracer::ProcessState::Running);
  EXPECT_EQ(process->Kill().kind, EventKind::Killed);
  EXPECT_FALSE(live_test::AnyChildLeft());
}

TEST_P(Program, GoesWithItsProcessObject) {
  pid_t pid;
  {
    auto process = Run("trapper");
    pid = process->Pid();
    ASSERT_EQ(Next(*process).kind, EventKind::RuntimeTrap);
  }
  EXPECT_FALSE(live_test::AnyChildLeft());
  EXPECT_NE(::access(("/proc/" + std::to_string(pid)).c_str(), F_OK), 0);
}

TEST_P(Program, StartsAtTheSameAddressesEveryTime) {
  std::vector<tracer::Registers> seen;
  std::vector<std::uint64_t> srcpaths;
  for (int run = 0; run < 2; ++run) {
    auto process = Run("trapper");
    ProcessEvent announce = Next(*process);
    ASSERT_EQ(announce.kind, EventKind::RuntimeTrap) << tracer::DescribeEvent(announce);
    seen.push_back(announce.registers);
    srcpaths.push_back(announce.runtime.srcpath);
  }
  EXPECT_EQ(seen[0].instructionPointer, seen[1].instructionPointer);
  EXPECT_EQ(seen[0].stackPointer, seen[1].stackPointer);
  EXPECT_EQ(seen[0].accumulator, seen[1].accumulator);
  EXPECT_EQ(srcpaths[0], srcpaths[1]);
}

TEST_P(Program, ReadsAndWritesItsMemoryAndSaysWhereAccessEnds) {
  auto process = Run("trapper", {"1"});
  ProcessEvent announce = Next(*process);
  ASSERT_EQ(announce.kind, EventKind::RuntimeTrap) << tracer::DescribeEvent(announce);
  std::uint64_t srcpath = announce.runtime.srcpath;

  const char path[] = "/work/src";
  tracer::MemoryResult wrote = process->Write(srcpath, path, sizeof path);
  EXPECT_EQ(wrote.status, MemoryStatus::Ok);
  EXPECT_EQ(wrote.done, sizeof path);
  char back[sizeof path] = {};
  tracer::MemoryResult read = process->Read(srcpath, back, sizeof back);
  EXPECT_EQ(read.status, MemoryStatus::Ok);
  EXPECT_STREQ(back, path);

  char byte;
  tracer::MemoryResult nothing = process->Read(0, &byte, 1);
  EXPECT_EQ(nothing.status, MemoryStatus::AccessRefused);
  EXPECT_EQ(nothing.done, 0u);
  // The code is not writable by the program, so not through process_vm_writev either.
  EXPECT_EQ(process->Write(announce.registers.instructionPointer, "x", 1).status,
            MemoryStatus::AccessRefused);
  // A read across the end of a mapping that no other mapping follows moves the part
  // before the end.
  std::optional<std::uint64_t> end = EndBeforeAGap(process->Pid());
  ASSERT_TRUE(end);
  char across[32];
  tracer::MemoryResult partial = process->Read(*end - 8, across, sizeof across);
  EXPECT_EQ(partial.status, MemoryStatus::AccessRefused);
  EXPECT_EQ(partial.done, 8u);

  while (Next(*process).kind == EventKind::RuntimeTrap) {
  }
  EXPECT_NE(Output().find("srcpath=/work/src\n"), std::string::npos) << Output();
  EXPECT_EQ(process->Read(srcpath, back, 1).status, MemoryStatus::ProcessGone);
}

INSTANTIATE_TEST_SUITE_P(Variants, Program, ::testing::ValuesIn(live_test::Variants()));

}  // namespace
