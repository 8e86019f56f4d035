// What the live core's tests share: whether ptrace works here, the test programs and
// their marked lines, a scratch folder, and the state of a program's threads.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tracer/Debuggee.h"
#include "tracer/Process.h"

namespace live_test {

// Why tracing a child does not work here (fork, trace, exec /bin/true); nullopt when it
// works.  Probed once.
const std::optional<std::string>& PtraceUnavailable();

// Every test that starts a program derives from it: without ptrace the test is skipped
// with the reason, unless CI=true, where a skip would hide that nothing was tested and
// the test fails instead.
class LiveTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A file name in the test's own scratch folder.
  std::string ScratchFile(const std::string& name) const;

 private:
  std::string scratch_;
};

// The variants the test programs were built in: gcc64, gcc32, clang64, clang32 as far as
// the compilers at hand build them.
std::vector<std::string> Variants();
std::vector<std::string> AsanVariants();
std::string ProgramPath(const std::string& variant, const std::string& program);
std::string ProgramSource(const std::string& program);
bool Is32Bit(const std::string& variant);
bool IsClang(const std::string& variant);

// The line of the program's source marked "/* mv:mark name */"; 0 when there is none.
int MarkedLine(const std::string& program, const std::string& name);

std::string ReadFile(const std::string& path);
bool HasSection(const std::string& elfPath, const std::string& section);

using tracer::ThreadStates;
// Whether the kernel still has any child of this test process to reap.
bool AnyChildLeft();

tracer::StartOptions Options(const std::string& variant, const std::string& program,
                             std::vector<std::string> arguments = {});

// Continues and waits, up to 20 seconds, for the next event.
tracer::ProcessEvent Next(tracer::Process& process);
tracer::ProcessEvent Next(tracer::Debuggee& debuggee);

}  // namespace live_test
