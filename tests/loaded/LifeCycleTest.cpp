// The package's life cycles in the IDE, each from the IDE's start to its end: the
// normal one, a failed merge, the desktop freeing the log window at odd moments,
// processes that outlive the IDE, end without a breakpoint or interleave, errors after
// the tree was cleared on run, the options dialog opened and cancelled many times, and
// the desktop restoring its layout.  Each ends with the IDE's shutdown and its checks:
// nothing subscribed, every kernel reference given back, no component left; the
// sanitizer build adds leak checking.  Each runs on the least host and on the kind one.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "SessionSupport.h"
#include "host/sim/HostRules.h"
#include "host/sim/Project.h"
#include "host/sim/ProjectOptionsDialog.h"

namespace {

using session::NodeView;
using session::Session;

std::vector<NodeView> Twice(std::vector<NodeView> nodes) {
  std::vector<NodeView> out = nodes;
  out.insert(out.end(), nodes.begin(), nodes.end());
  return out;
}

struct LifeCycle;

// The session's helpers, open to the cycles below.
class LifeCycles : public Session,
                   public ::testing::WithParamInterface<std::tuple<LifeCycle, bool>> {
 public:
  using Session::debugger;
  using Session::host;
  using Session::LogWindow;
  using Session::Nodes;
  using Session::package;
  using Session::SelectRoot;
  using Session::Start;
};

struct LifeCycle {
  const char* name;
  std::function<void(LifeCycles&)> run;
  // Breakpoints the kernel could not remove when the package asked, which a least host
  // counts as left in it when their process ends.
  int breakpointsLeft = 0;
};

// The IDE's keyboard service failing when the package refreshes the menu's accelerator
// texts, the merge's last step before the package reports itself installed.
struct FailingKeyboard : TKeyboardService {
  void SetMenuAccelText(TMenu*) override { throw EInvalidOperation("the keyboard service failed"); }
};

TDesktopForm* AsDesktopForm(TCustomForm* form) {
  return dynamic_cast<TDesktopForm*>(form);
}

void Error(LifeCycles& c, sim::SimProcess& p, bool stops = true) {
  EXPECT_EQ(c.debugger().RaiseError(p, session::kErrorAddress, session::Report()).stopped, stops);
  if (p.State() == sim::ProcessState::Stopped) c.debugger().Continue(p);
}

const LifeCycle kCycles[] = {
    {"StartAndShutdown",
     [](LifeCycles& c) {
       ASSERT_TRUE(c.Start());
       ASSERT_NE(c.LogWindow(), nullptr);
       EXPECT_FALSE(c.LogWindow()->Visible());
     }},
    {"FailedMerge",
     [](LifeCycles& c) {
       EXPECT_FALSE(c.Start({.withCpuItem = false}));
       EXPECT_EQ(c.LogWindow(), nullptr) << "the window went with the module";
       sim::SimProcess& p = c.debugger().StartProgram(session::Program());
       Error(c, p, false);
       c.debugger().EndProcess(p);
     }},
    {"MergeFailsAfterTheItemMoved",
     [](LifeCycles& c) {
       c.host->Ide().CreateMainForm();
       TKeyboardService* keyboard = MainKBD;
       auto* failing = New<FailingKeyboard>();
       MainKBD = failing;
       c.package = &sim::LoadPackage(MV_PACKAGE_PATH);
       c.host->Ide().AnnounceMainForm();
       MainKBD = keyboard;
       failing->Free();
       EXPECT_FALSE(MVInstalled);
       EXPECT_EQ(c.LogWindow(), nullptr);
       for (const sim::MenuLine& line : c.host->Ide().MainMenuLines())
         EXPECT_NE(line.caption, "Marvolt Log") << "no half-merged command";
       EXPECT_NE(c.host->Ide().FindItem("ViewCPUItem"), nullptr);
     }},
    {"DesktopRestoresItsLayoutAfterAFailedStart",
     [](LifeCycles& c) {
       EXPECT_FALSE(c.Start({.withCpuItem = false}));
       ASSERT_NE(c.host->Desktop().FindFormClass("MarvoltLog"), nullptr)
           << "the class stays registered: the desktop has no way to unregister it";
       const std::vector<TCustomForm*> restored = c.host->Desktop().RestoreLayout();
       ASSERT_EQ(restored.size(), 1u);
       TDesktopForm* window = AsDesktopForm(restored[0]);
       ASSERT_NE(window, nullptr);
       EXPECT_TRUE(window->Visible());
       EXPECT_EQ(window->Caption(), "Marvolt Log");
       sim::SimProcess& p = c.debugger().StartProgram(session::Program());
       Error(c, p, false);  // no package to stop it
       Clipboard()->SetAsText("kept");
       sim::Desktop::ExecuteEditCommand(*window, 3);
       EXPECT_EQ(Clipboard()->GetAsText(), "kept") << "nothing to copy";
       c.debugger().EndProcess(p);
     }},
    {"DesktopRestoresItsLayoutWhileThePackageRuns",
     [](LifeCycles& c) {
       ASSERT_TRUE(c.Start());
       sim::SimProcess& p = c.debugger().StartProgram(session::Program());
       Error(c, p);
       const std::vector<TCustomForm*> restored = c.host->Desktop().RestoreLayout();
       ASSERT_EQ(restored.size(), 1u);
       ASSERT_NE(restored[0], c.LogWindow()) << "a second window of the class";
       auto* tree = dynamic_cast<TTreeView*>(restored[0]->FindComponent("mvTreeView"));
       ASSERT_NE(tree, nullptr);
       Error(c, p);
       EXPECT_EQ(tree->Items()->Count(), 6) << "it shows the log and follows it";
       c.debugger().EndProcess(p);
     }},
    {"WindowFreedBeforeAnErrorArrives",
     [](LifeCycles& c) {
       ASSERT_TRUE(c.Start());
       sim::SimProcess& p = c.debugger().StartProgram(session::Program());
       ASSERT_TRUE(c.host->Ide().Forms().FreeForm("MarvoltLog"));
       EXPECT_EQ(c.LogWindow(), nullptr);
       // The error makes a new window to read its switch, and it is shown at the stop.
       EXPECT_TRUE(c.debugger().RaiseError(p, session::kErrorAddress, session::Report()).stopped);
       ASSERT_NE(c.LogWindow(), nullptr);
       EXPECT_TRUE(c.LogWindow()->Visible());
       EXPECT_EQ(c.Nodes(), session::ReportNodes());
       c.debugger().Continue(p);
       c.debugger().EndProcess(p);
     }},
    {"WindowFreedBeforeShutdown",
     [](LifeCycles& c) {
       ASSERT_TRUE(c.Start());
       sim::SimProcess& p = c.debugger().StartProgram(session::Program());
       Error(c, p);
       c.SelectRoot(0);
       ASSERT_TRUE(c.host->Ide().Forms().FreeForm("MarvoltLog"));
       c.debugger().EndProcess(p);
       EXPECT_EQ(c.LogWindow(), nullptr) << "nothing brought it back";
     }},
    {"ProcessesAliveAtShutdown",
     [](LifeCycles& c) {
       ASSERT_TRUE(c.Start());
       sim::SimProcess& stopped = c.debugger().StartProgram(session::Program());
       sim::SimProcess& running = c.debugger().StartProgram(session::Program());
       c.debugger().Notify(running);
       EXPECT_TRUE(
           c.debugger().RaiseError(stopped, session::kErrorAddress, session::Report()).stopped);
       EXPECT_EQ(stopped.BreakpointCount(), 1);
       EXPECT_EQ(running.BreakpointCount(), 1);
       // Both still being debugged when the IDE ends.
     }},
    {"ErrorAfterTheModuleWentBeforeItsProcess",
     [](LifeCycles& c) {
       // The module cannot take its breakpoint back at the IDE's end, so the kernel still
       // calls the package when the program reports an error before it is ended.
       ASSERT_TRUE(c.Start());
       sim::InjectedFaults faults;
       faults.removeBreakpointFails = true;
       sim::SimProcess& p = c.debugger().StartProgram(session::Program(), faults);
       DestroyApplication();
       EXPECT_EQ(p.BreakpointCount(), 1);
       const sim::ErrorOutcome late =
           c.debugger().RaiseError(p, session::kErrorAddress, session::Report());
       EXPECT_EQ(late.clientsCalled, 1);
       EXPECT_FALSE(late.stopped) << "nobody is left to show the error";
       EXPECT_TRUE(c.debugger().EventLog().empty());
       c.debugger().EndProcess(p);
       CreateApplication();
     },
     1},
    {"ProcessEndsWithoutABreakpoint",
     [](LifeCycles& c) {
       // One started before the package's module exists, one whose kernel makes none.
       sim::SimProcess& early = c.debugger().StartProgram(session::Program());
       ASSERT_TRUE(c.Start());
       sim::InjectedFaults faults;
       faults.newBreakpoint = sim::InjectedFaults::NewBreakpoint::Fails;
       sim::SimProcess& without = c.debugger().StartProgram(session::Program(), faults);
       Error(c, early, false);
       Error(c, without, false);
       early.SourcePath = "C:\\src;";
       c.debugger().Notify(early);  // the module never heard of this one
       EXPECT_EQ(early.ReadString(session::kVariable, 4096), "C:\\lib");
       c.debugger().EndProcess(early);
       c.debugger().EndProcess(without);
       // The package still follows the processes that come after.
       sim::SimProcess& later = c.debugger().StartProgram(session::Program());
       Error(c, later);
       c.debugger().EndProcess(later);
       EXPECT_EQ(c.Nodes(), session::ReportNodes());
     }},
    {"TwoProcessesInterleaved",
     [](LifeCycles& c) {
       ASSERT_TRUE(c.Start());
       sim::SimProcess& a = c.debugger().StartProgram(session::Program());
       sim::SimProcess& b = c.debugger().StartProgram(session::Program());
       const int idA = a.Id(), idB = b.Id();
       a.SourcePath = "A;";
       b.SourcePath = "B;";
       c.debugger().Notify(b);
       EXPECT_TRUE(c.debugger().RaiseError(a, session::kErrorAddress, session::Report()).stopped);
       c.debugger().Notify(a);  // while a is stopped
       EXPECT_TRUE(c.debugger().RaiseError(b, session::kErrorAddress, session::Report()).stopped);
       EXPECT_EQ(a.ReadString(session::kVariable, 4096), "A;C:\\lib");
       c.debugger().Continue(a);
       c.debugger().EndProcess(a);  // while b is stopped
       c.debugger().Continue(b);
       Error(c, b);
       EXPECT_EQ(b.ReadString(session::kVariable, 4096), "B;C:\\lib");
       c.debugger().EndProcess(b);
       std::vector<int> tagged;
       for (const sim::EventLogLine& l : c.debugger().EventLog())
         tagged.push_back(l.processId);
       EXPECT_EQ(tagged, (std::vector<int>{idA, idB, idB})) << "each line names its own process";
       const std::vector<NodeView> report = session::ReportNodes();
       std::vector<NodeView> three = Twice(report);
       three.insert(three.end(), report.begin(), report.end());
       EXPECT_EQ(c.Nodes(), three);
     }},
    {"ErrorsAfterClearOnRun",
     [](LifeCycles& c) {
       ASSERT_TRUE(c.Start());
       sim::SimProcess& first = c.debugger().StartProgram(session::Program());
       Error(c, first);
       c.debugger().EndProcess(first);
       sim::SimProcess& second = c.debugger().StartProgram(session::Program());
       EXPECT_TRUE(c.Nodes().empty()) << "cleared on run";
       Error(c, second);
       EXPECT_EQ(c.Nodes(), session::ReportNodes());
       // A new window shows what the buffer kept, the cleared report included.
       ASSERT_TRUE(c.host->Ide().Forms().FreeForm("MarvoltLog"));
       ASSERT_TRUE(c.host->Ide().ClickMenuItem("ViewMarvoltLogItem"));
       EXPECT_EQ(c.Nodes(), Twice(session::ReportNodes()));
       c.debugger().EndProcess(second);
     }},
    {"OptionsDialogOpenedAndCancelledManyTimes",
     [](LifeCycles& c) {
       ASSERT_TRUE(c.Start());
       sim::Project project;
       project.Options.MVEnabled = true;
       const TProjectOptions kept = project.Options;
       const int components = LiveComponentCount();
       for (int i = 0; i < 200; ++i) {
         {
           sim::ProjectOptionsDialog dialog(project);
           dialog.Open(i % 2 ? sim::OptionsEditMode::Override : sim::OptionsEditMode::Normal);
           TPropertySheet* page = dialog.FindPage("TMVOptionsPage");
           ASSERT_NE(page, nullptr);
           EXPECT_TRUE(dialog.Click(*page, "cbThis"));
           dialog.Cancel();
         }
         ASSERT_EQ(LiveComponentCount(), components) << "after dialog " << i;
       }
       EXPECT_EQ(project.Options.ValidateThis, kept.ValidateThis) << "cancelled every time";
       EXPECT_EQ(project.Options.MVEnabled, kept.MVEnabled);
     }},
    {"OptionsDialogOpenWhileTheModuleGoes",
     [](LifeCycles& c) {
       ASSERT_TRUE(c.Start());
       sim::Project project;
       sim::ProjectOptionsDialog dialog(project);
       dialog.Open();
       TPropertySheet* page = dialog.FindPage("TMVOptionsPage");
       ASSERT_NE(page, nullptr);
       DestroyApplication();  // the page class is unregistered; the open page stays
       EXPECT_TRUE(c.host->Ide().PropertySheetClasses().Classes().empty());
       EXPECT_TRUE(dialog.Click(*page, "cbEnableMarvolt"));
       dialog.Ok();
       EXPECT_TRUE(project.Options.MVEnabled && project.Options.ValidateAccesses &&
                   project.Options.ValidateThis && project.Options.ValidatePointers);
       CreateApplication();
     }},
};

void PrintTo(const LifeCycle& c, std::ostream* out) {
  *out << c.name;
}

TEST_P(LifeCycles, EndWithNothingLeftBehind) {
  std::optional<sim::KindHost> kind;
  if (std::get<1>(GetParam())) kind.emplace();
  std::get<0>(GetParam()).run(*this);
  ShutDownAndCheck(std::get<0>(GetParam()).breakpointsLeft);
}

INSTANTIATE_TEST_SUITE_P(Package, LifeCycles,
                         ::testing::Combine(::testing::ValuesIn(kCycles), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<LifeCycle, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_KindHost" : "_LeastHost");
                         });

}  // namespace
