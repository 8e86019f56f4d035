// The debugger as people expect one to be, on the unruly sample in every width and
// compiler the build made: a child the program forked ends with it, however it ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "LiveSessionSupport.h"

namespace livesession {
namespace {

using hostlive::LiveStop;
using hostlive::StopKind;
using Clock = std::chrono::steady_clock;

// The pid of the child the unruly sample forked, from what it printed.
pid_t ChildOf(const std::string& output) {
  std::smatch match;
  if (!std::regex_search(output, match, std::regex("unruly: child ([0-9]+)\n"))) return 0;
  return static_cast<pid_t>(std::stol(match[1].str()));
}

// Whether the process has ended (gone, or a zombie for its new parent to reap) within
// ten seconds.
bool Ends(pid_t pid) {
  const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    const char state = tracer::ThreadState(pid, pid);
    if (state == 0 || state == 'Z' || state == 'X') return true;
    if (Clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// How the program, stopped at its error, ends.
enum class Ending { End, OwnExit, IdesEnd };

void PrintTo(Ending ending, std::ostream* os) {
  *os << (ending == Ending::End       ? "AtEnd"
          : ending == Ending::OwnExit ? "AtItsOwnExit"
                                      : "AtTheIdesEnd");
}

class ForkedChild : public LiveSession,
                    public testing::WithParamInterface<std::tuple<Sample, Ending>> {};

TEST_P(ForkedChild, EndsWithTheProgram) {
  const auto& [sample, ending] = GetParam();
  hostlive::LiveProcess& process = StartSample(sample, {}, {}, {"child"});
  const int id = process.Id();
  ASSERT_EQ(live->Run(process).kind, StopKind::Error);
  const pid_t child = ChildOf(OutputOf(id));
  ASSERT_NE(child, 0) << OutputOf(id);
  const char state = tracer::ThreadState(child, child);
  ASSERT_TRUE(state != 0 && state != 'Z') << "the child lives while its parent is stopped";
  switch (ending) {
    case Ending::End:
      EXPECT_EQ(live->Kill(process).kind, StopKind::Killed);
      break;
    case Ending::OwnExit: {
      const LiveStop end = live->Run(process);
      EXPECT_EQ(end.kind, StopKind::Exited);
      EXPECT_EQ(end.exitStatus, 0);
      break;
    }
    case Ending::IdesEnd:
      ShutDownAndCheck();
      break;
  }
  EXPECT_TRUE(Ends(child)) << "the child " << child << " outlived its debugged parent";
  if (host) ShutDownAndCheck();
}

INSTANTIATE_TEST_SUITE_P(Live, ForkedChild,
                         testing::Combine(testing::ValuesIn(SamplesOf({"unruly"})),
                                          testing::Values(Ending::End, Ending::OwnExit,
                                                          Ending::IdesEnd)),
                         [](const auto& info) {
                           return SampleName(std::get<0>(info.param)) + "_" +
                                  testing::PrintToString(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace livesession
