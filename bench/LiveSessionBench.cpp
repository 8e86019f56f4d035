// What debugging a real program through the live back end costs it, with the package
// loaded at run time as the IDE loads it and its log window up, with Stop on Marvolt
// Errors off so that the program runs through.  The program is generated
// (program/Generate.cpp): 30,720 functions in 30 units, some 40 MB, each function with an
// error site of its own.
//
//   1,000 errors at 1,000 sites   one error in each of 1,000 functions over all units, and
//   1,000 errors at one site      1,000 in one function: the program's run from its start
//                                 to its end without a debugger (the run-time is in it,
//                                 and the checker reports every error as it does under
//                                 the debugger, but nothing traps), under a bare tracer
//                                 (a loop that lets each trap go, blocking while the
//                                 program runs: the floor under any debugger told of
//                                 every error), and under the live back end; what each
//                                 adds to the program's own time
//   the debugger's CPU time       under the live back end, the CPU time of this process
//                                 (the debugger and its reading of debugging information
//                                 ahead) against the program's, in the same run
//   first and later processes     the live back end keeps what it read of a file for its
//                                 later processes: each way runs as the first process of
//                                 a debugger made for it (every file read anew) and as a
//                                 later one of a debugger that has debugged the program
//                                 before
//   trap -> Hit returned          per error, from the debugger seeing the run-time's trap
//                                 to the kernel's Hit calls having returned (the package
//                                 has filed the report): p50, p90, p99, max
//   run reaches main              from the start to the first instruction of main (the
//                                 program says when; CLOCK_MONOTONIC is the machine's),
//                                 without a debugger and under the live back end
//
// Runs alternate between the ways, and the fastest of each is kept.
//
//   mv_live_session_bench [--reps N]     (default 5; --quick: 1)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/live/LiveDebugger.h"
#include "host/sim/HostEnvironment.h"
#include "host/sim/PackageLoader.h"
#include "tracer/ChildEnvironment.h"
#include "tracer/LiveError.h"
#include "tracer/TraceProbe.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "mv_live_session_bench: %s\n", what.c_str());
  std::exit(1);
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// The machine's monotonic clock, which the program reads too when it reaches main.
double Monotonic() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double CpuSeconds(int who) {
  rusage usage;
  getrusage(who, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// "main reached at S.N" in the program's output: when it was.
double MainReached(const std::string& outputFile) {
  std::ifstream output(outputFile);
  std::string word;
  double at = 0;
  while (output >> word) {
    if (word == "at" && output >> at) return at;
  }
  Fail("the program did not say when it reached main (" + outputFile + ")");
}

struct Run {
  double seconds = 0;
  double debuggerCpu = 0;         // this process's CPU time over the run
  double programCpu = 0;          // the program's, reaped in the run
  std::vector<double> trapToHit;  // microseconds
  int errors = 0;
  // From the start: the run-time's announcement handled, the first error answered, the
  // last error answered.
  double notified = 0, firstAnswered = 0, lastAnswered = 0;
};

// The program's command line and environment, as execve takes them.  Made before a fork:
// a child of a process with threads may only make async-signal-safe calls.
struct CommandLine {
  std::string program = MV_GENERATED_PROGRAM;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  std::vector<char*> argv, envp;

  // With the environment the debugger would give the program (the checker's options it
  // forces among them); traced says whether the run-time is asked to trap.
  CommandLine(std::vector<std::string> args, bool traced)
      : arguments(std::move(args)),
        environment(tracer::ChildEnvironment(tracer::CurrentEnvironment(), {}, "")) {
    if (!traced)
      std::erase_if(environment,
                    [](const std::string& e) { return e.starts_with("MV_DEBUGGER="); });
    argv.push_back(program.data());
    for (std::string& a : arguments)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : environment)
      envp.push_back(e.data());
    envp.push_back(nullptr);
  }
};

void ExpectCleanExit(int status, const std::string& how) {
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail(std::string(MV_GENERATED_PROGRAM) + " did not exit cleanly " + how);
}

// One run of the program without a debugger, its output into outputFile.
Run RunPlain(const std::vector<std::string>& arguments, const std::string& outputFile) {
  CommandLine command(arguments, false);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Run run;
  const double childrenBefore = CpuSeconds(RUSAGE_CHILDREN);
  const Clock::time_point begin = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, command.program.c_str(), &actions, nullptr,
                                  command.argv.data(), command.envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) Fail("cannot start " + command.program + ": " + std::strerror(spawned));
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) Fail("cannot wait for " + command.program);
  run.seconds = Seconds(Clock::now() - begin);
  run.programCpu = CpuSeconds(RUSAGE_CHILDREN) - childrenBefore;
  ExpectCleanExit(status, "without a debugger");
  return run;
}

// One run under the bare tracer: started as the back end starts it (address-space
// randomisation off, output to /dev/null), each stop waited for blocking, each trap let
// go at once.  Counts the traps.
Run RunBare(const std::vector<std::string>& arguments, int& traps) {
  CommandLine command(arguments, true);
  Run run;
  const double selfBefore = CpuSeconds(RUSAGE_SELF);
  const double childrenBefore = CpuSeconds(RUSAGE_CHILDREN);
  const Clock::time_point begin = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) Fail(std::string("cannot fork: ") + std::strerror(errno));
  if (pid == 0) {
    personality(ADDR_NO_RANDOMIZE);
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull < 0 || ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
    dup2(devNull, 1);
    dup2(devNull, 2);
    execve(command.program.c_str(), command.argv.data(), command.envp.data());
    _exit(127);
  }
  traps = 0;
  bool execSeen = false;
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, 0) != pid)
      Fail(std::string("cannot wait for the traced program: ") + std::strerror(errno));
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    int signal = WSTOPSIG(status);
    if (signal == SIGTRAP) {
      // The first SIGTRAP is the exec's; every later one is an int3 of the run-time.
      traps += execSeen ? 1 : 0;
      execSeen = true;
      signal = 0;
    }
    if (ptrace(PTRACE_CONT, pid, nullptr, signal) != 0)
      Fail(std::string("cannot continue the traced program: ") + std::strerror(errno));
  }
  run.seconds = Seconds(Clock::now() - begin);
  run.debuggerCpu = CpuSeconds(RUSAGE_SELF) - selfBefore;
  run.programCpu = CpuSeconds(RUSAGE_CHILDREN) - childrenBefore;
  ExpectCleanExit(status, "under the bare tracer");
  return run;
}

// One run of the program under the live back end, from its start to its end.
Run RunLive(hostlive::LiveDebugger& live, const std::vector<std::string>& arguments,
            const std::string& outputFile) {
  Run run;
  const Clock::time_point begin = Clock::now();
  live.SetObserver([&](const hostlive::LiveNote& note) {
    if (note.kind == hostlive::LiveNote::Notified) run.notified = Seconds(Clock::now() - begin);
    if (note.kind != hostlive::LiveNote::ErrorRanOn &&
        note.kind != hostlive::LiveNote::ErrorStopped)
      return;
    ++run.errors;
    if (run.errors == 1) run.firstAnswered = Seconds(note.answered - begin);
    run.lastAnswered = Seconds(note.answered - begin);
    run.trapToHit.push_back(
        std::chrono::duration<double, std::micro>(note.answered - note.seen).count());
  });
  const double selfBefore = CpuSeconds(RUSAGE_SELF);
  const double childrenBefore = CpuSeconds(RUSAGE_CHILDREN);
  hostlive::LiveStart start;
  start.program = MV_GENERATED_PROGRAM;
  start.arguments = arguments;
  start.outputFile = outputFile;
  hostlive::LiveProcess& process = live.Start(start);
  hostlive::LiveStop stop = live.Run(process);
  if (!stop.Ended()) Fail("the program stopped at an error: stop on errors should be off");
  run.seconds = Seconds(Clock::now() - begin);
  run.debuggerCpu = CpuSeconds(RUSAGE_SELF) - selfBefore;
  run.programCpu = CpuSeconds(RUSAGE_CHILDREN) - childrenBefore;
  if (stop.kind != hostlive::StopKind::Exited || stop.exitStatus != 0)
    Fail("the program did not exit cleanly under the debugger: " + hostlive::Describe(stop));
  return run;
}

struct Best {
  Run plain, bare, first, later;
  bool any = false;
  void Keep(Run& into, Run&& run) {
    if (!any || run.seconds < into.seconds) into = std::move(run);
  }
};

double Share(double part, double whole) {
  return whole > 0 ? part / whole * 100.0 : 0.0;
}

void PrintLive(const char* which, const Run& live, double plain) {
  std::printf("    live back end, %s:\n", which);
  std::printf("      program time (ms)       %8.1f (%+.1f%%; goal: at most +10%%)\n",
              live.seconds * 1e3, Share(live.seconds - plain, plain));
  std::printf(
      "      CPU time (ms)           the program %8.1f, the debugger %8.1f: %.1f%% of the "
      "program's (goal: at most 10%%)\n",
      live.programCpu * 1e3, live.debuggerCpu * 1e3, Share(live.debuggerCpu, live.programCpu));
  const std::vector<double>& hits = live.trapToHit;
  std::printf("      trap -> Hit returned (us) p50 %6.1f   p90 %6.1f   p99 %6.1f   max %8.1f\n",
              Percentile(hits, 0.5), Percentile(hits, 0.9), Percentile(hits, 0.99),
              hits.empty() ? 0.0 : *std::max_element(hits.begin(), hits.end()));
  std::printf(
      "      the run (ms from its start): run-time announced %.1f, first error answered %.1f, "
      "last %.1f, end %.1f\n",
      live.notified * 1e3, live.firstAnswered * 1e3, live.lastAnswered * 1e3, live.seconds * 1e3);
}

void PrintErrors(const char* what, const Best& best, int reps) {
  const double plain = best.plain.seconds;
  std::printf("  %s, fastest of %d runs each way:\n", what, reps);
  std::printf(
      "    program time (ms)         no debugger %8.1f   bare tracer %8.1f (%+.1f%%; its CPU "
      "time %.1f%% of the program's)\n",
      plain * 1e3, best.bare.seconds * 1e3, Share(best.bare.seconds - plain, plain),
      Share(best.bare.debuggerCpu, best.bare.programCpu));
  PrintLive("the first process of a debugger (every file read)", best.first, plain);
  PrintLive("a later process (the files read before)", best.later, plain);
}

std::string TemporaryFile() {
  std::string pattern = "/tmp/mv-live-session-bench-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) Fail(std::string("cannot make a temporary file: ") + std::strerror(errno));
  close(fd);
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      reps = 1;
    } else if (arg == "--reps" && i + 1 < argc) {
      reps = std::max(1, std::atoi(argv[++i]));
    } else {
      Fail("unknown argument " + arg + " (--reps N, --quick)");
    }
  }
  if (const std::optional<std::string> refused = tracer::TracingRefused()) {
    std::printf("live session: not measured, this machine cannot trace a program (%s)\n",
                refused->c_str());
    return 0;
  }
  sim::HostEnvironment host;
  host.Ide().CreateMainForm();
  sim::LoadPackage(MV_PACKAGE_PATH);
  host.Ide().AnnounceMainForm();
  TCustomForm* window = host.Ide().Forms().FormOf("MarvoltLog");
  auto* stopItem =
      window ? dynamic_cast<TMenuItem*>(window->FindComponent("StopOnEventItem")) : nullptr;
  if (!stopItem) Fail("the package's log window has no Stop on Marvolt Errors item");
  stopItem->Click();
  if (stopItem->Checked()) Fail("Stop on Marvolt Errors is still on");
  hostlive::LiveDebugger live(host.Debugger(), MV_RUNTIME_DIR);
  const std::string output = TemporaryFile();
  // Each first process is a new debugger's, made for it; the later processes are those
  // of one debugger that has debugged the program once before they are measured.
  const auto runFirst = [&](const std::vector<std::string>& arguments,
                            const std::string& outputFile) {
    hostlive::LiveDebugger fresh(host.Debugger(), MV_RUNTIME_DIR);
    return RunLive(fresh, arguments, outputFile);
  };

  constexpr int kErrors = 1000;
  const std::vector<std::string> sites = {"sites", std::to_string(kErrors)};
  const std::vector<std::string> oneSite = {"one", std::to_string(kErrors)};
  Best atSites, atOneSite;
  double plainMain = 1e30, liveMain = 1e30;
  try {
    RunLive(live, sites, "/dev/null");
    for (int rep = 0; rep < reps; ++rep) {
      for (auto [arguments, best] : {std::pair{&sites, &atSites}, {&oneSite, &atOneSite}}) {
        best->Keep(best->plain, RunPlain(*arguments, "/dev/null"));
        int traps = 0;
        best->Keep(best->bare, RunBare(*arguments, traps));
        // The run-time's announcement is a trap too.
        if (traps != kErrors + 1)
          Fail("the bare tracer saw " + std::to_string(traps) + " traps, not " +
               std::to_string(kErrors) + " errors and the announcement");
        for (auto [isFirst, kept] : {std::pair{true, &best->first}, {false, &best->later}}) {
          Run run =
              isFirst ? runFirst(*arguments, "/dev/null") : RunLive(live, *arguments, "/dev/null");
          if (run.errors != kErrors)
            Fail("the debugger saw " + std::to_string(run.errors) + " errors, not " +
                 std::to_string(kErrors));
          best->Keep(*kept, std::move(run));
        }
        best->any = true;
      }
      double begin = Monotonic();
      RunPlain({"main"}, output);
      plainMain = std::min(plainMain, MainReached(output) - begin);
      begin = Monotonic();
      runFirst({"main"}, output);
      liveMain = std::min(liveMain, MainReached(output) - begin);
    }
  } catch (const hostlive::LiveDebugError& e) {
    Fail(e.what());
  } catch (const tracer::LiveError& e) {
    Fail(e.what());
  }
  unlink(output.c_str());
  struct stat info {};
  stat(MV_GENERATED_PROGRAM, &info);
  std::printf(
      "live session: %s (30,720 functions, %.1f MB), Stop on Marvolt Errors off, runs "
      "alternating\n",
      MV_GENERATED_PROGRAM, static_cast<double>(info.st_size) / (1 << 20));
  PrintErrors("1,000 errors at 1,000 sites", atSites, reps);
  PrintErrors("1,000 errors at one site", atOneSite, reps);
  std::printf(
      "  run reaches main (ms), fastest of %d: no debugger %.1f, live back end (a debugger's "
      "first process) %.1f: %.2fx (goal: at most 2x)\n",
      reps, plainMain * 1e3, liveMain * 1e3, liveMain / plainMain);
  return 0;
}
