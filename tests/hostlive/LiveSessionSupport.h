// What the live back end's tests share: a whole session of the IDE with the package
// loaded at run time (loaded/SessionSupport.h) and the live back end beside the
// debugger, the sample programs the build made, and the package's filed lines read back
// as the package holds them.
//
// Every test here starts real programs: where this machine cannot trace one the test is
// skipped with the reason, and under CI=true it fails instead.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/live/LiveDebugger.h"
#include "loaded/SessionSupport.h"
#include "support/SampleMarkers.h"
#include "tracer/Process.h"

namespace livesession {

struct Sample {
  const char* program;   // demo, storm, threads, fork, or preload (the demo without the run-time)
  const char* compiler;  // gcc or clang
  int width;             // 64 or 32
  const char* executable;
  const char* source;
  bool withoutRuntime;
};

const std::vector<Sample>& AllSamples();
std::vector<Sample> SamplesOf(std::initializer_list<const char*> programs);
// "demo_gcc64"
std::string SampleName(const Sample& sample);
void PrintTo(const Sample& sample, std::ostream* os);
std::string TestNameOf(const testing::TestParamInfo<Sample>& info);

// One line the package filed, as it holds it: its text, the name of the file entry that
// tracks it and its reported line (-1 without a position), and its children.
struct Filed {
  std::string text;
  std::string file;
  int line = -1;
  std::vector<Filed> children;
};

using tracer::ThreadStates;
// Whether a thread in that state may run the program's code: not when the debugger has
// stopped it, nor once it has exited and waits to be reaped.
inline bool Runs(char state) {
  return state != 't' && state != 'Z' && state != 'X';
}
// Whether the kernel still has a child of this test process to reap.
bool AnyChildLeft();
using samples::FileText;
using samples::LastLine;
// Whether two paths name the same file.
bool SameFile(const std::string& a, const std::string& b);

class LiveSession : public session::Session {
 public:
  // The package's top-level lines, in the order filed.
  std::vector<Filed> FiledLines() const;
  // The notes of the back end of one kind.
  std::vector<hostlive::LiveNote> NotesOf(hostlive::LiveNote::Kind kind) const;

 protected:
  void SetUp() override;
  void TearDown() override;

  // The sample started under the live back end, its output into a file of the test's own.
  hostlive::LiveProcess& StartSample(const Sample& sample, const sim::InjectedFaults& faults = {},
                                     std::vector<std::string> environment = {},
                                     std::vector<std::string> arguments = {});
  std::string OutputOf(int processId) const;
  // A file name in the test's own scratch folder.
  std::string ScratchPath(const std::string& name) const { return scratch_ + "/" + name; }
  // The user switches Stop on Marvolt Errors off in the log window's context menu.
  void StopOnErrorsOff();
  // Runs the process from stop to stop to its end; the stops on the way are counted.
  hostlive::LiveStop RunToEnd(hostlive::LiveProcess& process, int* stops = nullptr);

  // The deadline every live test runs under unless it tries deadlines: far more than a
  // sample needs, so that no test depends on how busy the machine is (the storm's 1,040
  // errors took over 10 s with sixteen tests sharing two cores).
  static constexpr std::chrono::milliseconds kNoDeadline{std::chrono::minutes(5)};

  std::unique_ptr<hostlive::LiveDebugger> live;
  std::vector<hostlive::LiveNote> notes;

 private:
  std::string scratch_;
  std::map<int, std::string> outputs_;
  std::optional<std::string> testRunsAsanOptions_;
};

}  // namespace livesession
