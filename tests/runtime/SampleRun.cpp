/*
 * Starts the built sample programs as child processes in a controlled environment and collects
 * what they leave behind. RunSample ties the steps together: SampleEnvironment makes the
 * variables, StartSample forks and executes, and the wait status and the two output files become
 * an Outcome. Tests that trace call StartSample themselves with the same environment.
 * ReadReportsFile is separate and parses the reports once the program has ended. The output files
 * lie in the caller's Scratch, which must outlive the run.
 */
#include "SampleRun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "runtime/Preload.h"

extern char** environ;

namespace samples {

const std::vector<Sample>& AllSamples() {
  static const std::vector<Sample> all = {
#include "Samples.inc"
  };
  return all;
}

std::vector<Sample> SamplesOf(const std::string& program) {
  std::vector<Sample> of;
  for (const Sample& sample : AllSamples())
    if (program == sample.program) of.push_back(sample);
  return of;
}

// Serves as the parameterized tests' name suffix, where googletest accepts only letters, digits
// and underscores and wants no duplicates; program, compiler and width together must therefore
// tell the samples apart.
std::string SampleName(const Sample& sample) {
  return std::string(sample.program) + "_" + sample.compiler + std::to_string(sample.width);
}

void PrintTo(const Sample& sample, std::ostream* os) {
  *os << sample.executable;
}

Scratch::Scratch() {
  std::string pattern = testing::TempDir() + "mv-runtime-XXXXXX";
  // mkdtemp replaces the six X's in place, so pattern must be writable and holds the real folder
  // name only afterwards.
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("no scratch folder in " + testing::TempDir());
  dir_ = pattern;
}

Scratch::~Scratch() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::filesystem::remove_all(dir_, ignored);
}

std::vector<std::string> SampleEnvironment(const Sample& sample,
                                           const std::vector<std::string>& extra) {
  // Each prefix ends in "=", so only that exact variable goes: MV_DEBUGGER=1 is dropped, a name
  // that merely begins with MV_DEBUGGER stays. Dropping them first keeps the tester's shell from
  // adding a second, conflicting entry to those pushed below.
  static const char* const kDropped[] = {"ASAN_OPTIONS=", "ASAN_SYMBOLIZER_PATH=", "MV_DEBUGGER=",
                                         "MV_RUNTIME_REPORTS=", "LD_PRELOAD="};
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    bool dropped = false;
    for (const char* prefix : kDropped)
      dropped = dropped || text.starts_with(prefix);
    if (!dropped) environment.push_back(text);
  }
  environment.push_back(std::string("ASAN_OPTIONS=") + kForcedOptions);
  if (sample.withoutRuntime) {
    const mvrt::PreloadPlan plan =
        mvrt::PlanPreload(sample.executable, sample.width, MV_RUNTIME_DIR);
    if (!plan.ok)
      throw std::runtime_error("no preload for " + SampleName(sample) + ": " + plan.error);
    environment.push_back("LD_PRELOAD=" + plan.value);
  }
  // clang's checker names source lines only through the symbolizer.
  if (std::string(sample.compiler) == "clang" && MV_LLVM_SYMBOLIZER[0] != '\0')
    environment.push_back(std::string("ASAN_SYMBOLIZER_PATH=") + MV_LLVM_SYMBOLIZER);
  environment.insert(environment.end(), extra.begin(), extra.end());
  return environment;
}

pid_t StartSample(const Sample& sample, const std::vector<std::string>& environment,
                  const std::string& outPath, const std::string& errPath, bool traced) {
  // Everything the child needs is made before the fork: after it, only system calls.
  std::vector<char*> envp;
  // The pointers lead into environment's own strings, which stay unchanged until execve; the child
  // sees them through its copy of the memory.
  for (const std::string& entry : environment)
    envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(sample.executable), nullptr};
  const pid_t child = fork();
  // The parent also returns here when fork fails, so callers must check for a negative pid.
  if (child != 0) return child;
  const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // _exit skips the exit handlers and stdio buffers inherited from the test process, which would
  // otherwise run or be flushed twice. The statuses tell the failures apart: 126 for the output
  // files, 125 for tracing, 127 for the exec.
  if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
  if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
  execve(sample.executable, argv, envp.data());
  _exit(127);
}

Outcome RunSample(const Sample& sample, const std::vector<std::string>& extra,
                  const Scratch& scratch) {
  const std::string outPath = scratch.Path("stdout"), errPath = scratch.Path("stderr");
  const pid_t child =
      StartSample(sample, SampleEnvironment(sample, extra), outPath, errPath, false);
  Outcome outcome;
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child)
    throw std::runtime_error("cannot run a sample");
  // Only one of the two applies: a program killed by SIGTRAP leaves signal 5 and status -1, a
  // normal end leaves signal 0 and its exit status.
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.out = FileText(outPath);
  outcome.err = FileText(errPath);
  return outcome;
}

std::vector<FiledReport> ReadReportsFile(const std::string& path) {
  static const std::regex kHeader(
      "--- marvolt report: pid ([0-9]+), thread ([0-9]+), error address 0x([0-9a-f]+), "
      "([0-9]+) bytes ---\n");
  const std::string text = FileText(path);
  std::vector<FiledReport> reports;
  // Each pass takes one header line and then as many bytes as it announces. With an 80-byte header
  // announcing 120 bytes, the text is bytes 80 to 199 and the next header must begin at 200. Since
  // the length decides, lines inside the text that look like headers do no harm. An empty file
  // gives no reports.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t lineEnd = text.find('\n', at);
    std::smatch match;
    const std::string header =
        text.substr(at, lineEnd == std::string::npos ? std::string::npos : lineEnd + 1 - at);
    // The pattern includes the newline, so a header cut off at the file's end fails here too.
    if (!std::regex_match(header, match, kHeader))
      throw std::runtime_error(path + ": no report header at byte " + std::to_string(at) + ": " +
                               header.substr(0, 80));
    FiledReport report;
    report.pid = std::stol(match[1].str());
    report.thread = std::stol(match[2].str());
    report.address = std::stoull(match[3].str(), nullptr, 16);
    const std::size_t length = std::stoul(match[4].str());
    at += header.size();
    // Comparing with what remains, instead of adding length to at, cannot overflow on a huge
    // length.
    if (length > text.size() - at)
      throw std::runtime_error(path + ": report " + std::to_string(reports.size() + 1) +
                               " is cut short");
    report.text = text.substr(at, length);
    at += length;
    reports.push_back(report);
  }
  return reports;
}

}  // namespace samples
