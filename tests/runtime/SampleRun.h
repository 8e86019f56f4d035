// Running the sample programs the build made (runtime/samples/), as the IDE's debugger
// will run them, but without a debugger: the run-time files its reports to
// MV_RUNTIME_REPORTS, and the test reads them back.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/SampleMarkers.h"

namespace samples {

struct Sample {
  const char* program;   // demo, storm, threads, or preload (the demo without the run-time)
  const char* compiler;  // gcc or clang
  int width;             // 64 or 32
  const char* executable;
  const char* source;
  bool withoutRuntime;  // to be preloaded
};

// Every sample program the build made, and those of one program.
const std::vector<Sample>& AllSamples();
std::vector<Sample> SamplesOf(const std::string& program);

// "demo_gcc64": a sample's name in test names.
std::string SampleName(const Sample& sample);

// How a failing test names the sample.
void PrintTo(const Sample& sample, std::ostream* os);

// The options the debugger adds after the user's own.
inline constexpr const char* kForcedOptions =
    "halt_on_error=0:abort_on_error=0:suppress_equal_pcs=0:detect_leaks=0";

// A folder of the test's own, removed with the object.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// The environment a sample runs in: the test's own without the checker's, the run-time's
// and the preloading variables, then the forced options, what a preloaded sample needs
// preloaded, the symbolizer for clang's checker, and extra ("NAME=value").
std::vector<std::string> SampleEnvironment(const Sample& sample,
                                           const std::vector<std::string>& extra);

// Starts the sample with its standard output and error going to files; traced: it asks to
// be traced by this process first (PTRACE_TRACEME) and stops at its exec.
pid_t StartSample(const Sample& sample, const std::vector<std::string>& environment,
                  const std::string& outPath, const std::string& errPath, bool traced);

struct Outcome {
  int status = -1;  // the exit status, -1 when a signal ended the program
  int signal = 0;
  std::string out;
  std::string err;
};

// Runs the sample untraced to its end.
Outcome RunSample(const Sample& sample, const std::vector<std::string>& extra,
                  const Scratch& scratch);

// One report as the run-time filed it.
struct FiledReport {
  long pid = 0;
  long thread = 0;
  std::uint64_t address = 0;  // the error's address, as the run-time chose it
  std::string text;
};

// The reports file, read strictly: every report's header and exactly its length of text,
// one after another to the file's end.  Throws std::runtime_error where it is not so.
std::vector<FiledReport> ReadReportsFile(const std::string& path);

}  // namespace samples
