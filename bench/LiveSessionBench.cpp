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
//
// Runs alternate between the two ways, and the fastest of each is kept.
//
//   mv_live_session_bench [--reps N]     (default 5; --quick: 1)
#include <fcntl.h>
#include <spawn.h>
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
#include "live/TraceProbe.h"
#include "host/sim/HostEnvironment.h"
#include "host/sim/PackageLoader.h"
#include "live/ChildEnvironment.h"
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
};

// One run of the program under the live back end, from its start to its end.
LiveRun RunLive(hostlive::LiveDebugger& live) {
  LiveRun run;
  Clock::time_point last;
  live.SetObserver([&](const hostlive::LiveNote& note) {
    if (note.kind != hostlive::LiveNote::ErrorRanOn &&
        note.kind != hostlive::LiveNote::ErrorStopped)
      return;
    ++run.errors;
    run.trapToHit.push_back(
        std::chrono::duration<double, std::micro>(note.answered - note.seen).count());
    if (run.errors > 1)
      run.between.push_back(std::chrono::duration<double, std::micro>(note.seen - last).count());
    last = note.answered;
  });
  hostlive::LiveStart start;
  start.program = MV_STORM_PROGRAM;
  start.outputFile = "/dev/null";
  const Clock::time_point begin = Clock::now();
  hostlive::LiveProcess& process = live.Start(start);
  hostlive::LiveStop stop = live.Run(process);
  if (!stop.Ended()) Fail("the program stopped at an error: stop on errors should be off");
  run.seconds = Seconds(Clock::now() - begin);
  if (stop.kind != hostlive::StopKind::Exited || stop.exitStatus != 0)
    Fail("the program did not exit cleanly under the debugger: " + hostlive::Describe(stop));
  return run;
}

// One run of the same program without a debugger, with the environment the debugger
// would give it (the checker's options it forces among them).
double RunPlain() {
  std::vector<std::string> environment = live::ChildEnvironment(live::CurrentEnvironment(), {}, "");
  std::erase_if(environment, [](const std::string& e) { return e.starts_with("MV_DEBUGGER="); });
  std::vector<char*> envp;
  for (std::string& e : environment)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = MV_STORM_PROGRAM;
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const Clock::time_point begin = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) Fail("cannot start " + program + ": " + std::strerror(spawned));
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) Fail("cannot wait for " + program);
  const double seconds = Seconds(Clock::now() - begin);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail(program + " did not exit cleanly without a debugger");
  return seconds;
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
  if (const std::optional<std::string> refused = live::TracingRefused()) {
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

  double bestLive = 1e30, bestPlain = 1e30;
  LiveRun kept;
  try {
    for (int rep = 0; rep < reps; ++rep) {
      const double plain = RunPlain();
      LiveRun run = RunLive(live);
      bestPlain = std::min(bestPlain, plain);
      if (run.seconds < bestLive) {
        bestLive = run.seconds;
        kept = std::move(run);
      }
    }
  } catch (const hostlive::LiveDebugError& e) {
    Fail(e.what());
  }
  if (kept.errors == 0) Fail("no error reached the debugger");
  const double perLive = bestLive / kept.errors * 1e6, perPlain = bestPlain / kept.errors * 1e6;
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
  // Between two errors the program under the debugger runs its own way plus the trap; the
  // rest of the difference is paid once: the start under ptrace, the first error's reading
  // of the modules' symbols and lines (the largest trap -> Hit), the end.
  const double steady = Percentile(kept.between, 0.5) + Percentile(kept.trapToHit, 0.5);
  std::printf(
      "  steady state per error (us)   %8.1f (Hit returned -> next trap + trap -> Hit, "
      "p50): %+5.1f%% of the program's own\n",
      steady, (steady - perPlain) / perPlain * 100.0);
  return 0;
}
