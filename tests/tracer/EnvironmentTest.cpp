// The debugged program's environment: the debugger's, the user's additions over it, and
// what the debugger forces after both.
#include <gtest/gtest.h>

#include <algorithm>

#include "LiveTestSupport.h"
#include "tracer/ChildEnvironment.h"
#include "tracer/LiveError.h"

namespace {

using live_test::LiveTest;
using tracer::ChildEnvironment;

const std::string kForced(tracer::kForcedAsanOptions);

std::optional<std::string> ValueOf(const std::vector<std::string>& environment,
                                   const std::string& name) {
  std::optional<std::string> value;
  for (const std::string& entry : environment) {
    if (entry.starts_with(name + "=")) {
      EXPECT_FALSE(value) << name << " is set twice";
      value = entry.substr(name.size() + 1);
    }
  }
  return value;
}

struct EnvironmentCase {
  const char* what;
  std::vector<std::string> inherited;
  std::vector<std::string> additions;
  std::string preload;
  std::string asanOptions;
  std::optional<std::string> ldPreload;
};

TEST(ChildEnvironment, ForcesTheDebuggersValuesAfterTheUsers) {
  const std::vector<EnvironmentCase> cases = {
      {"nothing set", {"PATH=/bin"}, {}, "", kForced, std::nullopt},
      {"inherited options come first",
       {"ASAN_OPTIONS=halt_on_error=1"},
       {},
       "",
       "halt_on_error=1:" + kForced,
       std::nullopt},
      {"the user's options replace the inherited ones",
       {"ASAN_OPTIONS=verbosity=1"},
       {"ASAN_OPTIONS=halt_on_error=1:suppress_equal_pcs=1"},
       "",
       "halt_on_error=1:suppress_equal_pcs=1:" + kForced,
       std::nullopt},
      {"a trailing colon is not doubled",
       {},
       {"ASAN_OPTIONS=verbosity=1:"},
       "",
       "verbosity=1:" + kForced,
       std::nullopt},
      {"the preload goes in front of the user's",
       {"LD_PRELOAD=/inherited.so"},
       {"LD_PRELOAD=/user.so"},
       "/checker.so",
       kForced,
       "/checker.so:/user.so"},
      {"a preload alone", {}, {}, "/checker.so", kForced, "/checker.so"},
      {"no preload keeps the user's", {}, {"LD_PRELOAD=/user.so"}, "", kForced, "/user.so"},
  };
  for (const EnvironmentCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> environment = ChildEnvironment(c.inherited, c.additions, c.preload);
    EXPECT_EQ(ValueOf(environment, "ASAN_OPTIONS"), c.asanOptions);
    EXPECT_EQ(ValueOf(environment, "LD_PRELOAD"), c.ldPreload);
    EXPECT_EQ(ValueOf(environment, "MV_DEBUGGER"), "1");
  }
}

TEST(ChildEnvironment, KeepsEverythingElseAndTheUsersLastValue) {
  std::vector<std::string> environment =
      ChildEnvironment({"HOME=/root", "TERM=xterm", "MV_DEBUGGER=0"},
                       {"TERM=dumb", "EMPTY=", "TERM=vt100", "MV_DEBUGGER=0"}, "");
  EXPECT_EQ(ValueOf(environment, "HOME"), "/root");
  EXPECT_EQ(ValueOf(environment, "TERM"), "vt100");
  EXPECT_EQ(ValueOf(environment, "EMPTY"), "");
  EXPECT_EQ(ValueOf(environment, "MV_DEBUGGER"), "1");
}

TEST(ChildEnvironment, RefusesAnAdditionThatIsNotNameEqualsValue) {
  for (const char* bad : {"NOVALUE", "=value", ""}) {
    SCOPED_TRACE(bad);
    try {
      ChildEnvironment({}, {bad}, "");
      ADD_FAILURE() << "accepted";
    } catch (const tracer::LiveError& error) {
      EXPECT_NE(std::string(error.what()).find("is not NAME=value"), std::string::npos)
          << error.what();
    }
  }
}

class ProgramEnvironment : public LiveTest, public ::testing::WithParamInterface<std::string> {};

// What the program itself sees, after a user value that would stop it at its first error.
TEST_P(ProgramEnvironment, IsWhatTheDebuggerForces) {
  std::string variant = GetParam();
  tracer::StartOptions options = live_test::Options(variant, "exiter");
  options.outputFile = ScratchFile("output");
  options.environment = {"ASAN_OPTIONS=halt_on_error=1:suppress_equal_pcs=1", "MV_DEBUGGER=0",
                         "MV_USER_VARIABLE=hello world"};
  options.preload = live_test::ProgramPath(variant, "libmvpreload.so");
  auto process = tracer::Process::Start(options);
  tracer::ProcessEvent end = live_test::Next(*process);
  ASSERT_EQ(end.kind, tracer::EventKind::Exited) << tracer::DescribeEvent(end);
  std::string output = live_test::ReadFile(options.outputFile);
  EXPECT_NE(output.find("preloaded\n"), std::string::npos) << output;
  EXPECT_NE(output.find("ASAN_OPTIONS=halt_on_error=1:suppress_equal_pcs=1:" + kForced + "\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("MV_DEBUGGER=1\n"), std::string::npos) << output;
  EXPECT_NE(output.find("LD_PRELOAD=" + options.preload + "\n"), std::string::npos) << output;
  EXPECT_NE(output.find("MV_USER_VARIABLE=hello world\n"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Variants, ProgramEnvironment, ::testing::ValuesIn(live_test::Variants()));

class SanitizedProgram : public LiveTest, public ::testing::WithParamInterface<std::string> {};

// AddressSanitizer itself takes the forced options over the user's: the program reports
// both of its overflows and runs to its end.
TEST_P(SanitizedProgram, RunsOnAfterItsErrorsDespiteTheUsersHaltOnError) {
  tracer::StartOptions options = live_test::Options(GetParam(), "asan_overflow");
  options.outputFile = ScratchFile("output");
  options.environment = {"ASAN_OPTIONS=halt_on_error=1:abort_on_error=1"};
  auto process = tracer::Process::Start(options);
  tracer::ProcessEvent end = live_test::Next(*process);
  std::string output = live_test::ReadFile(options.outputFile);
  ASSERT_EQ(end.kind, tracer::EventKind::Exited) << tracer::DescribeEvent(end) << "\n" << output;
  EXPECT_EQ(end.exitStatus, 0);
  std::size_t reports = 0;
  for (std::size_t at = 0; (at = output.find("ERROR: AddressSanitizer", at)) != std::string::npos;
       ++at) {
    ++reports;
  }
  EXPECT_EQ(reports, 2u) << output;
  EXPECT_NE(output.find("ran to the end"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Variants, SanitizedProgram,
                         ::testing::ValuesIn(live_test::AsanVariants()));

}  // namespace
