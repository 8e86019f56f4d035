// The debugged program's environment: the debugger's, the user's additions over it, and
// what the debugger forces after both.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>

#include "LiveTestSupport.h"
#include "tracer/ChildEnvironment.h"
#include "tracer/LiveError.h"

namespace {

using live_test::LiveTest;
using tracer::ChildEnvironment;

// Checks the environment at two levels: the functions that build it and judge the user's options
// are called directly with tables of cases, and real programs are then started to show what
// reaches them. The expected option strings are put together from the tracer's own constants, so
// they follow a change of those. Position is what decides between options, as the last value of a
// repeated one counts.
const std::string kDefaults(tracer::kDefaultAsanOptions);
const std::string kForced(tracer::kForcedAsanOptions);
// The user's options between the debugger's defaults and what it forces.
std::string Around(const std::string& user) {
  // An empty user string adds no colon of its own: Around("a=1") gives defaults:a=1:forced, and
  // Around("") gives defaults:forced.
  return kDefaults + ":" + (user.empty() ? "" : user + ":") + kForced;
}

// Gives nullopt for a variable that is not set and an empty string for one set to nothing. A
// second entry of the same name fails the test, since which of two a program would see is not
// certain.
std::optional<std::string> ValueOf(const std::vector<std::string>& environment,
                                   const std::string& name) {
  std::optional<std::string> value;
  for (const std::string& entry : environment) {
    // The equals sign is part of the prefix, so a longer name that begins alike does not match.
    if (entry.starts_with(name + "=")) {
      EXPECT_FALSE(value) << name << " is set twice";
      value = entry.substr(name.size() + 1);
    }
  }
  return value;
}

// The first four members describe the case and its input, the last two what must come out; a
// nullopt ldPreload means that the variable must not be set at all.
struct EnvironmentCase {
  const char* what;
  std::vector<std::string> inherited;
  std::vector<std::string> additions;
  std::string preload;
  std::string asanOptions;
  std::optional<std::string> ldPreload;
};

// An addition first replaces the inherited variable of its name, and the debugger's parts are put
// round the result. So /inherited.so is gone once the user gives /user.so, and the checker's
// library then goes in front with a colon between.
TEST(ChildEnvironment, PutsTheUsersOptionsBetweenTheDebuggersDefaultsAndWhatItForces) {
  const std::vector<EnvironmentCase> cases = {
      {"nothing set", {"PATH=/bin"}, {}, "", Around(""), std::nullopt},
      {"inherited options",
       {"ASAN_OPTIONS=halt_on_error=1"},
       {},
       "",
       Around("halt_on_error=1"),
       std::nullopt},
      {"the user's options replace the inherited ones",
       {"ASAN_OPTIONS=verbosity=1"},
       {"ASAN_OPTIONS=halt_on_error=1:suppress_equal_pcs=1"},
       "",
       Around("halt_on_error=1:suppress_equal_pcs=1"),
       std::nullopt},
      {"a trailing colon is not doubled",
       {},
       {"ASAN_OPTIONS=verbosity=1:"},
       "",
       Around("verbosity=1"),
       std::nullopt},
      {"the preload goes in front of the user's",
       {"LD_PRELOAD=/inherited.so"},
       {"LD_PRELOAD=/user.so"},
       "/checker.so",
       Around(""),
       "/checker.so:/user.so"},
      {"a preload alone", {}, {}, "/checker.so", Around(""), "/checker.so"},
      {"no preload keeps the user's", {}, {"LD_PRELOAD=/user.so"}, "", Around(""), "/user.so"},
  };
  for (const EnvironmentCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> environment = ChildEnvironment(c.inherited, c.additions, c.preload);
    EXPECT_EQ(ValueOf(environment, "ASAN_OPTIONS"), c.asanOptions);
    EXPECT_EQ(ValueOf(environment, "LD_PRELOAD"), c.ldPreload);
    EXPECT_EQ(ValueOf(environment, "MV_DEBUGGER"), "1");
  }
}

// Which of the user's options the debugger overrides, and which of its defaults give way,
// read as the checker reads them: the last value counts, whatever separates them.
TEST(ChildEnvironment, SaysWhichOfTheUsersOptionsItOverridesAndWhichItKeeps) {
  // The two helpers differ in the third value and the flag: an overridden setting carries the
  // debugger's value there, a kept one the user's own again. The reason is left empty because the
  // loop clears it before comparing.
  auto overridden = [](const char* name, const char* yours, const char* debuggers) {
    return tracer::AsanSetting{name, yours, debuggers, true, ""};
  };
  auto kept = [](const char* name, const char* yours) {
    return tracer::AsanSetting{name, yours, yours, false, ""};
  };
  // Only settings on which the user and the debugger differ are listed, in a fixed order and not
  // the user's. halt_on_error=1 followed by halt_on_error=0 ends at the debugger's own value and
  // gives nothing, as does a value that is no boolean. Quotes are taken off, and a colon inside
  // them does not separate.
  const struct {
    std::string options;
    std::vector<tracer::AsanSetting> met;
  } cases[] = {
      {"", {}},
      {"verbosity=1:halt_on_error=0:detect_leaks=false", {}},
      {"halt_on_error=1", {kept("halt_on_error", "1")}},
      {"detect_leaks=1:halt_on_error=1 abort_on_error=yes,suppress_equal_pcs=true",
       {kept("halt_on_error", "1"), kept("abort_on_error", "yes"),
        overridden("suppress_equal_pcs", "true", "0"), overridden("detect_leaks", "1", "0")}},
      {"halt_on_error=1:halt_on_error=0", {}},
      {"log_path='a:b':detect_leaks=\"1\"", {overridden("detect_leaks", "1", "0")}},
      {"halt_on_error=maybe", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    std::vector<tracer::AsanSetting> met = tracer::AsanSettingsMet(c.options);
    for (tracer::AsanSetting& setting : met) {
      // Each reason must be there, but its wording is free to change without touching the cases.
      EXPECT_FALSE(setting.why.empty()) << setting.name;
      setting.why.clear();
    }
    EXPECT_EQ(met, c.met);
  }
}

TEST(ChildEnvironment, KeepsEverythingElseAndTheUsersLastValue) {
  // TERM comes in three times, once inherited and twice added, and must leave as the single entry
  // vt100. MV_DEBUGGER=0 from either side loses to the forced 1, and EMPTY= stays set to nothing
  // instead of being dropped.
  std::vector<std::string> environment =
      ChildEnvironment({"HOME=/root", "TERM=xterm", "MV_DEBUGGER=0"},
                       {"TERM=dumb", "EMPTY=", "TERM=vt100", "MV_DEBUGGER=0"}, "");
  EXPECT_EQ(ValueOf(environment, "HOME"), "/root");
  EXPECT_EQ(ValueOf(environment, "TERM"), "vt100");
  EXPECT_EQ(ValueOf(environment, "EMPTY"), "");
  EXPECT_EQ(ValueOf(environment, "MV_DEBUGGER"), "1");
}

TEST(ChildEnvironment, RefusesAnAdditionThatIsNotNameEqualsValue) {
  // The three shapes are a name without an equals sign, a value without a name, and nothing at
  // all.
  for (const char* bad : {"NOVALUE", "=value", ""}) {
    SCOPED_TRACE(bad);
    try {
      // Reaching the line after this call means nothing was thrown; an exception of another type
      // leaves the loop and fails the test through the framework.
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
  // The library prints "preloaded" when it is loaded, which shows that the loader acted on the
  // variable and not just that it was set.
  options.preload = live_test::ProgramPath(variant, "libmvpreload.so");
  auto process = tracer::Process::Start(options);
  tracer::ProcessEvent end = live_test::Next(*process);
  // The output is read only once the program has exited, when all of it has been written.
  ASSERT_EQ(end.kind, tracer::EventKind::Exited) << tracer::DescribeEvent(end);
  std::string output = live_test::ReadFile(options.outputFile);
  EXPECT_NE(output.find("preloaded\n"), std::string::npos) << output;
  // The name in front and the newline behind make this the whole value, so nothing can follow the
  // forced options and undo them.
  EXPECT_NE(output.find("ASAN_OPTIONS=" + Around("halt_on_error=1:suppress_equal_pcs=1") + "\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("MV_DEBUGGER=1\n"), std::string::npos) << output;
  EXPECT_NE(output.find("LD_PRELOAD=" + options.preload + "\n"), std::string::npos) << output;
  EXPECT_NE(output.find("MV_USER_VARIABLE=hello world\n"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Variants, ProgramEnvironment, ::testing::ValuesIn(live_test::Variants()));

class SanitizedProgram : public LiveTest, public ::testing::WithParamInterface<std::string> {};

// AddressSanitizer itself reads the options as the debugger put them: by default the
// program reports both of its overflows (one code address, twice) and runs to its end,
// also when the user asked for repeats to be suppressed; a user's halt_on_error=1 ends
// it after the first, with the checker's exit status or, with abort_on_error=1, SIGABRT,
// which would end it (the debugger is told first).
TEST_P(SanitizedProgram, ReportsAsTheDebuggerAndTheUserAsked) {
  const struct {
    std::string options;
    std::size_t reports;
    tracer::EventKind end;
    int status;  // the exit status, or the signal that ended it
  } cases[] = {
      {"", 2, tracer::EventKind::Exited, 0},
      {"suppress_equal_pcs=1", 2, tracer::EventKind::Exited, 0},
      {"halt_on_error=1", 1, tracer::EventKind::Exited, 1},
      {"halt_on_error=1:abort_on_error=1", 1, tracer::EventKind::Killed, SIGABRT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    tracer::StartOptions options = live_test::Options(GetParam(), "asan_overflow");
    options.outputFile = ScratchFile("output");
    // Set even when the options are empty: an addition replaces the inherited variable, so options
    // in the tester's own environment cannot change the first case.
    options.environment = {"ASAN_OPTIONS=" + c.options};
    auto process = tracer::Process::Start(options);
    std::vector<int> fatal;
    tracer::ProcessEvent end;
    // Passes over signals, noting the fatal ones, until some other event comes; that event is
    // taken as the end.
    while ((end = live_test::Next(*process)).kind == tracer::EventKind::Signal)
      if (end.fatal) fatal.push_back(end.signal);
    std::string output = live_test::ReadFile(options.outputFile);
    ASSERT_EQ(end.kind, c.end) << tracer::DescribeEvent(end) << "\n" << output;
    // The end's kind says which field counts: the status of an exit, or the signal of a kill.
    EXPECT_EQ(end.kind == tracer::EventKind::Exited ? end.exitStatus : end.signal, c.status);
    // A killed program must have announced exactly one fatal signal beforehand, the one that ended
    // it; a program that exits must have announced none.
    EXPECT_EQ(fatal,
              c.end == tracer::EventKind::Killed ? std::vector<int>{c.status} : std::vector<int>{});
    std::size_t reports = 0;
    // Each hit is one report. Stepping one character on keeps the search from finding the same hit
    // again.
    for (std::size_t at = 0; (at = output.find("ERROR: AddressSanitizer", at)) != std::string::npos;
         ++at) {
      ++reports;
    }
    EXPECT_EQ(reports, c.reports) << output;
    // Two reports and the closing message go together: a program stopped at its first error must
    // not print it.
    EXPECT_EQ(output.find("ran to the end") != std::string::npos, c.reports == 2) << output;
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, SanitizedProgram,
                         ::testing::ValuesIn(live_test::AsanVariants()));

}  // namespace
