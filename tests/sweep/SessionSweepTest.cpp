// A whole session of the package, run once for every allocation it makes, with that one
// allocation failing: the IDE's start and the package's merge, a notification, errors
// of several lines with children, source navigation before and after an edit, a copy,
// clear on run, the window freed by the desktop and made again, the options dialog, the
// processes' ends and the IDE's end.  After each step the log must be whole (every line
// listed is alive and tracked, every node stands for a line the log holds and is the
// node the window finds for it), and after the IDE's end nothing may be left: no
// subscription, no kernel object, no component, no block of memory.  What a step raises
// is what the IDE's message loop would catch; the session goes on with the steps that
// do not need what failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "AllocationFailure.h"
#include "capture/Mvbkpt.h"
#include "host/Debugger.h"
#include "host/Editor.h"
#include "host/sim/EventHandlerCount.h"
#include "host/sim/HostEnvironment.h"
#include "host/sim/KernelObjectCounts.h"
#include "host/sim/Project.h"
#include "host/sim/ProjectOptionsDialog.h"
#include "integration/Mvcmds.h"
#include "logwindow/Mvlog.h"
#include "store/Mvline.h"
#include "support/SessionProgram.h"
#include "vcl/Application.h"
#include "vcl/Clipboard.h"

namespace {

using session::kMain;
using session::kUtil;
using session::Program;

std::string Report(const char* title) {
  return sim::ReportText({title, " 0x00402004 writes past the block", "  0x00402014 fill_table",
                          "  0x00401004 main", " Block of 16 bytes allocated by",
                          "  0x00402004 table_write", "   0x00401004 deeper, not shown"});
}

std::vector<std::string> Lines(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i)
    lines.push_back("line " + std::to_string(i));
  return lines;
}

struct Counts {
  int processCreated, processDestroyed, stateChanged, bufferCreated, bufferDestroyed;
  sim::KernelObjectCounts kernel;
  int components;
  friend bool operator==(const Counts&, const Counts&) = default;
  std::string Text() const {
    std::ostringstream out;
    out << "debugger " << processCreated << "/" << processDestroyed << "/" << stateChanged
        << ", editor " << bufferCreated << "/" << bufferDestroyed << ", kernel "
        << kernel.processViews << "/" << kernel.breakpoints << "/" << kernel.threads << " ("
        << kernel.breakpointsLeft << " left by their clients), components " << components;
    return out.str();
  }
};

class Run {
 public:
  // The problems found, empty when the run held.
  std::vector<std::string> problems;

  // What a session does between the package's start and the IDE's end.
  using Steps = void (Run::*)(sim::HostEnvironment& host);

  // Runs a session; the allocations counted (and the one made to fail, if any) are
  // those from the package's registration to the IDE's end: the host is up before.
  std::uint64_t Session(Steps steps, std::uint64_t failAt) {
    sim::HostEnvironment host;
    host.Editor().AddFile(kMain, Lines(40));
    host.Editor().AddFile(kUtil, Lines(20));
    const Counts before = Now();
    host.Ide().CreateMainForm();
    host_ = &host;
    sweep::Arm(failAt);

    TProductStartup* startup = nullptr;
    Step("the package registers", [&] { startup = New<TProductStartup>(nullptr); });
    Step("the main window is announced", [&] { host.Ide().AnnounceMainForm(); });
    (this->*steps)(host);
    Step("the IDE ends", [&] { DestroyApplication(); });
    const std::uint64_t made = sweep::Disarm();
    // The package never frees its startup component; the test does, so that what is
    // left can be counted.
    if (startup) startup->Free();
    if (MVLineBuffer) problems.push_back("the line buffer outlived the IDE");
    CreateApplication();  // the host takes the rest down as usual
    if (const Counts after = Now(); !(after == before))
      problems.push_back("left behind: " + after.Text() + " where there were " + before.Text());
    host_ = nullptr;
    return made;
  }

  // A debugged run of two programs, with the user at the log window between errors.
  void Debugging(sim::HostEnvironment& host) {
    sim::SimProcess* first = nullptr;
    sim::SimProcess* second = nullptr;
    Step("a program starts", [&] { first = &host.Debugger().StartProgram(Program()); });
    if (first) {
      Step("the IDE's source path is set", [&] { first->SourcePath = "C:\\src;"; });
      Step("it is notified", [&] { host.Debugger().Notify(*first); });
      Step("it reports an error", [&] { Error(*first, "Access overrun"); });
      Step("the user edits above the error", [&] {
        host.Editor().Open(kMain)->InsertLines(1, {"// one", "// two"});
      });
      Step("views its source", [&] { Choose("ViewSourceItem"); });
      Step("edits its source", [&] { Choose("EditSourceItem"); });
      Step("copies it", [&] {
        if (TMarvoltLog* log = Window()) log->ExecuteEditCommand(3);
      });
      Step("another error", [&] { Error(*first, "Freed block used"); });
      Step("the program ends", [&] { host.Debugger().EndProcess(*first); });
    }
    Step("a second program starts", [&] { second = &host.Debugger().StartProgram(Program()); });
    if (second) {
      Step("it reports an error after the clear on run", [&] { Error(*second, "Leak"); });
      Step("the desktop frees the window", [&] { host.Ide().Forms().FreeForm("MarvoltLog"); });
      Step("the log command makes it again", [&] {
        if (host.Ide().FindItem("ViewMarvoltLogItem"))
          host.Ide().ClickMenuItem("ViewMarvoltLogItem");
      });
      Step("the options dialog", [&] {
        sim::Project project;
        sim::ProjectOptionsDialog dialog(project);
        dialog.Open();
        if (TPropertySheet* page = dialog.FindPage("TMVOptionsPage"))
          dialog.Click(*page, "cbEnableMarvolt");
        dialog.Ok();
      });
      Step("the second program ends", [&] { host.Debugger().EndProcess(*second); });
    }
    Step("the editor closes the file", [&] {
      if (sim::SimEditBuffer* b = host.Editor().Find(kMain)) host.Editor().Close(*b);
    });
  }

 private:
  Counts Now() const {
    return {TEventInspector::HandlerCount(*Debugger->EvProcessCreated),
            TEventInspector::HandlerCount(*Debugger->EvProcessDestroyed),
            TEventInspector::HandlerCount(*Debugger->EvStateChanged),
            TEventInspector::HandlerCount(*EvEditBufferCreated),
            TEventInspector::HandlerCount(*EvEditBufferDestroyed),
            sim::LiveKernelObjects(),
            LiveComponentCount()};
  }

  // The window while the session runs: the registry empties the variable when it frees
  // the window, and nothing else frees it before the IDE's end.
  TMarvoltLog* Window() const { return MarvoltLogWindow; }

  void Error(sim::SimProcess& p, const char* title) {
    const bool stopped = host_->Debugger().RaiseError(p, 0x401014, Report(title)).stopped;
    if (stopped) host_->Debugger().Continue(p);
  }

  void Choose(const char* item) {
    TMarvoltLog* log = Window();
    if (!log) return;
    TTreeNode* node = log->mvTreeView->Items()->GetFirstNode();
    if (!node) return;
    log->mvTreeView->SetSelected(node);
    auto* menuItem = dynamic_cast<TMenuItem*>(log->FindComponent(item));
    if (menuItem) menuItem->Click();
  }

  template <class F>
  void Step(const char* what, F step) {
    try {
      step();
    } catch (const std::exception&) {
      // What the IDE's message loop would catch; the session goes on.
    }
    sweep::Unarmed quiet;
    CheckWhole(what);
  }

  // Every line the log lists is alive, tracked and in its parent; every node of the
  // window's tree stands for a line the log holds and is the node the window finds for
  // it, so that the line's later children go under it.
  void CheckWhole(const char* after) {
    if (!MVLineBuffer) return;
    std::unordered_set<const TMVMessageLine*> alive;
    std::function<void(TMVMessageLine*, TMVMessageLine*)> walk = [&](TMVMessageLine* line,
                                                                     TMVMessageLine* parent) {
      alive.insert(line);
      if (line->Parent != parent) Problem(after, "a line's parent is not the line that holds it");
      if (!line->FileEntry) {
        Problem(after, "a line the log holds is not tracked");
      } else {
        try {
          line->FileEntry->GetTrackedPos(line);
        } catch (TMVMessageLine*) {
          Problem(after, "a line's file entry does not track it");
        }
      }
      for (int i = 0; i < line->GetChildCount(); ++i)
        walk(line->GetChild(i), line);
    };
    for (int i = 0; i < MVLineBuffer->GetCount(); ++i)
      walk(MVLineBuffer->GetLine(i), nullptr);
    if (TMarvoltLog* log = Window())
      for (TTreeNode* n = log->mvTreeView->Items()->GetFirstNode(); n; n = n->GetNext()) {
        const auto* line = static_cast<const TMVMessageLine*>(n->Data());
        if (!alive.count(line))
          Problem(after, "a node stands for a line the log does not hold");
        else if (log->NodeOf(line) != n)
          Problem(after, "a node is not the one the window finds for its line");
      }
  }

  void Problem(const char* after, const char* what) {
    problems.push_back(std::string(what) + " (after: " + after + ")");
  }

  sim::HostEnvironment* host_ = nullptr;
};

// How many allocations a session makes, counted on a run that fails none (after one
// that warms what is made once per process).
std::uint64_t SessionAllocations(Run::Steps steps) {
  Run().Session(steps, 0);
  Run run;
  const std::uint64_t total = run.Session(steps, 0);
  for (const std::string& p : run.problems)
    ADD_FAILURE() << "without a failure: " << p;
  return total;
}

// Runs the session with allocation n failing, for every n from first to last by step.
void Sweep(Run::Steps steps, std::uint64_t first, std::uint64_t last, std::uint64_t step) {
  const std::int64_t blocks = sweep::Outstanding();
  for (std::uint64_t n = first; n <= last; n += step) {
    Run run;
    run.Session(steps, n);
    const bool failed = sweep::Failed();
    ASSERT_TRUE(failed) << "allocation " << n << " never came: the session takes fewer";
    for (const std::string& p : run.problems)
      ADD_FAILURE() << "allocation " << n << " failing: " << p;
    if (sweep::Outstanding() != blocks) {
#if defined(__SANITIZE_ADDRESS__)
      __lsan_do_recoverable_leak_check();  // names what was left, with its stack
#endif
      FAIL() << "allocation " << n << " failing left " << sweep::Outstanding() - blocks
             << " blocks behind";
    }
    if (::testing::Test::HasFailure()) return;
  }
}

// Sweeps the session: MV_SWEEP_STEP=k tries every k-th allocation (the full sweep is
// k = 1), MV_SWEEP_FROM=n starts there, to look at one failure again.
void SweepEveryAllocation(Run::Steps steps) {
  const std::uint64_t total = SessionAllocations(steps);
  ASSERT_GT(total, 0u);
  std::printf("the session makes %llu allocations\n", static_cast<unsigned long long>(total));
  const char* stepText = std::getenv("MV_SWEEP_STEP");
  const std::uint64_t step =
      stepText ? std::max<std::uint64_t>(1, std::strtoull(stepText, nullptr, 10)) : 1;
  const char* fromText = std::getenv("MV_SWEEP_FROM");
  const std::uint64_t from =
      fromText ? std::max<std::uint64_t>(1, std::strtoull(fromText, nullptr, 10)) : 1;
  Sweep(steps, from, total, step);
}

// Nothing the store or the window holds for a log outlives the log: a log cleared and
// filed again three hundred times holds as many blocks of memory as one.
TEST(ClearedLogs, HoldAsMuchMemoryAsOne) {
  sim::HostEnvironment host;
  MVLineBuffer = new TMVLineBuffer;
  GetMarvoltLog();
  auto report = [] {
    auto* top = new TMVMessageLine(kMain, 10, 0, "a run", false);
    top->AddChild(new TMVMessageLine(kUtil, 5, 0, "detail", true));
  };
  report();
  MVLineBuffer->Clear();  // as the IDE's first clear on run leaves the store
  report();
  const std::int64_t oneLog = sweep::Outstanding();
  for (int run = 0; run < 300; ++run) {
    MVLineBuffer->Clear();
    report();
  }
  EXPECT_EQ(sweep::Outstanding(), oneLog);
  ReleaseMarvoltLog();
  delete MVLineBuffer;
  MVLineBuffer = nullptr;
}

TEST(AllocationSweep, EveryAllocationOfASessionMayFail) {
  SweepEveryAllocation(&Run::Debugging);
}

}  // namespace
