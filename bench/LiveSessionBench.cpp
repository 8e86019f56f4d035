// What debugging a real program through the live back end costs, with the package loaded
// at run time as the IDE loads it and its log window up, on the sample program
// mvsample-storm-gcc64 (1,000 errors at one site, then one at each of 40 sites), with Stop
// on Marvolt Errors off so that the program runs through:
//
//   trap -> Hit returned   per error, from the debugger seeing the run-time's trap to the
//                          kernel's Hit calls having returned (the package has filed the
//                          report, its lines, descriptions and tree nodes): p50, p90, p99
//   Hit returned -> next   per error, the program's own way from one error to the next,
//   trap                   its checker report among it
//   time per error         the program's run from its start to its end, divided by its
//                          errors, under the live back end and, in the same run of this
//                          benchmark, the same program started without a debugger (the
//                          run-time is in it, and the checker reports every error as it
//                          does under the debugger, but nothing traps); the live figure's
//                          excess over the plain one, per error and as a share of it
//   one more error         the same three ways again with 2,000 more errors at the first
//                          site: the difference per added error is what an error costs
//                          once the run is under way, without the costs paid once per run
//                          (the start, the first error's reading of debugging
//                          information, the end).  Beside the plain program and the live
//                          back end, a bare tracer: the program traced by a loop that only
//                          lets each trap go, what tracing alone costs on this machine,
//                          the floor under any debugger that is told of every error.
//
// Runs alternate between the ways, and the fastest of each is kept.
//
//   mv_live_session_bench [--reps N]     (default 5; --quick: 1)
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/live/LiveDebugger.h"
#include "host/sim/HostEnvironment.h"
#include "host/sim/PackageLoader.h"
#include "tracer/ChildEnvironment.h"
#include "tracer/Debuggee.h"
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

struct LiveRun {
  double seconds = 0;
  std::vector<double> trapToHit;  // microseconds
  std::vector<double> between;    // from one error's Hit returned to the next trap seen
  int errors = 0;
  // From the start: the process announced, the run-time's announcement handled, the
  // first error's trap seen and answered, the last error answered, the end seen.
  double started = 0, notified = 0, firstSeen = 0, firstAnswered = 0, lastAnswered = 0;
};

// One run of the program under the live back end, from its start to its end.
LiveRun RunLive(hostlive::LiveDebugger& live, int repeats) {
  LiveRun run;
  Clock::time_point last;
  const Clock::time_point begin = Clock::now();
  live.SetObserver([&](const hostlive::LiveNote& note) {
    if (note.kind == hostlive::LiveNote::Notified) run.notified = Seconds(Clock::now() - begin);
    if (note.kind != hostlive::LiveNote::ErrorRanOn &&
        note.kind != hostlive::LiveNote::ErrorStopped)
      return;
    ++run.errors;
    if (run.errors == 1) {
      run.firstSeen = Seconds(note.seen - begin);
      run.firstAnswered = Seconds(note.answered - begin);
    }
    run.lastAnswered = Seconds(note.answered - begin);
    run.trapToHit.push_back(
        std::chrono::duration<double, std::micro>(note.answered - note.seen).count());
    if (run.errors > 1)
      run.between.push_back(std::chrono::duration<double, std::micro>(note.seen - last).count());
    last = note.answered;
  });
  hostlive::LiveStart start;
  start.program = MV_STORM_PROGRAM;
  start.arguments = {std::to_string(repeats)};
  start.outputFile = "/dev/null";
  hostlive::LiveProcess& process = live.Start(start);
  run.started = Seconds(Clock::now() - begin);
  hostlive::LiveStop stop = live.Run(process);
  if (!stop.Ended()) Fail("the program stopped at an error: stop on errors should be off");
  run.seconds = Seconds(Clock::now() - begin);
  if (stop.kind != hostlive::StopKind::Exited || stop.exitStatus != 0)
    Fail("the program did not exit cleanly under the debugger: " + hostlive::Describe(stop));
  return run;
}

// The program's command line and environment, as execve takes them.  Made before a fork:
// a child of a process with threads may only make async-signal-safe calls.
struct CommandLine {
  std::string program = MV_STORM_PROGRAM;
  std::string repeats;
  std::vector<std::string> environment;
  std::vector<char*> argv, envp;

  // With the environment the debugger would give the program (the checker's options it
  // forces among them); traced says whether the run-time is asked to trap.
  CommandLine(int repeatCount, bool traced)
      : repeats(std::to_string(repeatCount)),
        environment(tracer::ChildEnvironment(tracer::CurrentEnvironment(), {}, "")) {
    if (!traced)
      std::erase_if(environment,
                    [](const std::string& e) { return e.starts_with("MV_DEBUGGER="); });
    argv = {program.data(), repeats.data(), nullptr};
    for (std::string& e : environment)
      envp.push_back(e.data());
    envp.push_back(nullptr);
  }
};

void ExpectCleanExit(int status, const std::string& how) {
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail(std::string(MV_STORM_PROGRAM) + " did not exit cleanly " + how);
}

// One run of the same program without a debugger.
double RunPlain(int repeats) {
  CommandLine command(repeats, false);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const Clock::time_point begin = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, command.program.c_str(), &actions, nullptr,
                                  command.argv.data(), command.envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) Fail("cannot start " + command.program + ": " + std::strerror(spawned));
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) Fail("cannot wait for " + command.program);
  const double seconds = Seconds(Clock::now() - begin);
  ExpectCleanExit(status, "without a debugger");
  return seconds;
}

// One run under the bare tracer: started as the back end starts it (address-space
// randomisation off, output to /dev/null), each stop waited for as the back end waits
// (polling, yielding in between), each trap let go at once.  Returns the run's time and
// counts the traps.
double RunBare(int repeats, int& traps) {
  CommandLine command(repeats, true);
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
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == 0) {
      sched_yield();
      continue;
    }
    if (got != pid)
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
  const double seconds = Seconds(Clock::now() - begin);
  ExpectCleanExit(status, "under the bare tracer");
  return seconds;
}

// One run under the live core alone, without the host and the package: each trap's
// event, report and error address read as the host reads them, then let go.
double RunCore(int repeats) {
  tracer::DebuggeeOptions options;
  options.start.program = MV_STORM_PROGRAM;
  options.start.arguments = {std::to_string(repeats)};
  options.start.outputFile = "/dev/null";
  const Clock::time_point begin = Clock::now();
  std::unique_ptr<tracer::Debuggee> debuggee = tracer::Debuggee::Start(options);
  for (;;) {
    debuggee->Continue();
    const tracer::ProcessEvent event = debuggee->WaitForEvent(std::chrono::seconds(60));
    if (tracer::IsEnd(event)) {
      if (event.kind != tracer::EventKind::Exited || event.exitStatus != 0)
        Fail("the program did not exit cleanly under the live core");
      break;
    }
    if (event.kind == tracer::EventKind::Deadline) Fail("the program hung under the live core");
    if (event.kind == tracer::EventKind::RuntimeTrap) {
      const std::optional<tracer::TrapInfo> trap = debuggee->CurrentTrap();
      if (trap && trap->kind == MV_EVENT_ERROR && debuggee->CurrentReport().empty())
        Fail("an error's report could not be read");
    }
  }
  return Seconds(Clock::now() - begin);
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

  // The run at kRepeats errors at the first site gives the figures per error; the one
  // with kMoreRepeats more, the cost of one more error.
  constexpr int kRepeats = 1000, kMoreRepeats = 3000;
  struct Best {
    double plain = 1e30, bare = 1e30, core = 1e30, live = 1e30;
  } best, more;
  int bareTraps = 0, moreBareTraps = 0;
  LiveRun kept, keptMore;
  try {
    for (int rep = 0; rep < reps; ++rep) {
      for (const int repeats : {kRepeats, kMoreRepeats}) {
        Best& into = repeats == kRepeats ? best : more;
        into.plain = std::min(into.plain, RunPlain(repeats));
        LiveRun run = RunLive(live, repeats);
        if (run.seconds < into.live) {
          into.live = run.seconds;
          (repeats == kRepeats ? kept : keptMore) = std::move(run);
        }
        into.bare =
            std::min(into.bare, RunBare(repeats, repeats == kRepeats ? bareTraps : moreBareTraps));
        into.core = std::min(into.core, RunCore(repeats));
      }
    }
  } catch (const hostlive::LiveDebugError& e) {
    Fail(e.what());
  } catch (const tracer::LiveError& e) {
    Fail(e.what());
  }
  if (kept.errors == 0) Fail("no error reached the debugger");
  const int added = keptMore.errors - kept.errors;
  if (added != kMoreRepeats - kRepeats)
    Fail("the longer run gave " + std::to_string(keptMore.errors) + " errors, not " +
         std::to_string(kept.errors + kMoreRepeats - kRepeats));
  // The run-time's announcement is a trap too.
  if (bareTraps != kept.errors + 1 || moreBareTraps != keptMore.errors + 1)
    Fail("the bare tracer saw " + std::to_string(bareTraps) + " and " +
         std::to_string(moreBareTraps) + " traps, not the errors and the announcement");
  const double perLive = best.live / kept.errors * 1e6, perPlain = best.plain / kept.errors * 1e6;
  std::printf("live session: %s, %d errors, stop on errors off, fastest of %d runs each way\n",
              MV_STORM_PROGRAM, kept.errors, reps);
  std::printf("  trap -> Hit returned (us)     p50 %8.1f   p90 %8.1f   p99 %8.1f   max %8.1f\n",
              Percentile(kept.trapToHit, 0.5), Percentile(kept.trapToHit, 0.9),
              Percentile(kept.trapToHit, 0.99),
              *std::max_element(kept.trapToHit.begin(), kept.trapToHit.end()));
  std::printf("  Hit returned -> next trap (us) p50 %8.1f   p90 %8.1f   p99 %8.1f\n",
              Percentile(kept.between, 0.5), Percentile(kept.between, 0.9),
              Percentile(kept.between, 0.99));
  std::printf("  program time per error (us)   no debugger %8.1f   live back end %8.1f\n", perPlain,
              perLive);
  std::printf(
      "  live mode adds per error      %8.1f us, %5.1f%% of the program's own (goal: 10%%)\n",
      perLive - perPlain, (perLive - perPlain) / perPlain * 100.0);
  std::printf(
      "  where the live run's time goes (ms from its start): started %.1f, run-time announced "
      "%.1f, first error seen %.1f and answered %.1f, last answered %.1f, end %.1f\n",
      kept.started * 1e3, kept.notified * 1e3, kept.firstSeen * 1e3, kept.firstAnswered * 1e3,
      kept.lastAnswered * 1e3, best.live * 1e3);
  const auto perAdded = [&](double few, double many) { return (many - few) / added * 1e6; };
  const double plainOne = perAdded(best.plain, more.plain);
  const double bareOne = perAdded(best.bare, more.bare);
  const double coreOne = perAdded(best.core, more.core);
  const double liveOne = perAdded(best.live, more.live);
  const auto share = [&](double one) { return (one - plainOne) / plainOne * 100.0; };
  std::printf(
      "  one more error (us, runs of %d and %d errors): no debugger %.1f, bare tracer "
      "%.1f (%+.1f%%), live core alone %.1f (%+.1f%%), live back end with the package "
      "%.1f (%+.1f%%)\n",
      kept.errors, keptMore.errors, plainOne, bareOne, share(bareOne), coreOne, share(coreOne),
      liveOne, share(liveOne));
  return 0;
}
