// The package as the IDE meets it: a shared library loaded at run time, registered by
// name, started by the main window's announcement, used through a debugging session
// and taken down at the IDE's end.  Nothing of the package is linked or included here.
//
// A package registers once per process, as in the IDE: CTest runs each test case in a
// process of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/IdeServices.h"
#include "host/sim/HostEnvironment.h"
#include "host/sim/KernelObjectCounts.h"
#include "host/sim/PackageLoader.h"
#include "host/sim/SimProgram.h"
#include "vcl/Application.h"
#include "vcl/Forms.h"
#include "vcl/TreeView.h"

namespace {

class LoadedPackage : public ::testing::Test {
 protected:
  LoadedPackage() : package(sim::LoadPackage(MV_PACKAGE_PATH)) {}

  TCustomForm* LogWindow() { return host.Ide().Forms().FormOf("MarvoltLog"); }
  TTreeView* Tree() { return dynamic_cast<TTreeView*>(LogWindow()->FindComponent("mvTreeView")); }
  static sim::SimProgram Program() {
    sim::SimProgram p;
    p.Unit(1, {"C:\\demo\\main.cpp"})
        .Line(0x401000, 0x40, 1, 1, 12)
        .AddressText(0x401010, "main() + 0x10, main.cpp#12")
        .Variable("__MV_DBG_SRCPATH", 0x600000, 4096, "C:\\lib");
    return p;
  }

  sim::HostEnvironment host;
  const sim::LoadedPackage& package;
};

TEST_F(LoadedPackage, RegistrationOnlyMakesTheStartupComponent) {
  EXPECT_NE(package.ProductStartup(), nullptr);
  EXPECT_EQ(package.LineBuffer(), nullptr);
  EXPECT_FALSE(MVInstalled);
  EXPECT_EQ(Application->ComponentCount(), 0) << "nothing in the IDE before its main window exists";
}

TEST_F(LoadedPackage, AStartADebuggedRunAndAShutdownInTheirOrder) {
  host.Ide().CreateMainForm();
  host.Ide().AnnounceMainForm();
  EXPECT_TRUE(MVInstalled);
  ASSERT_NE(package.LineBuffer(), nullptr);
  ASSERT_NE(LogWindow(), nullptr);
  EXPECT_FALSE(LogWindow()->Visible());

  // The command sits right before the CPU item and brings the window up.
  std::vector<sim::MenuLine> menu = host.Ide().MainMenuLines();
  auto cpu = std::find_if(menu.begin(), menu.end(),
                          [](const sim::MenuLine& l) { return l.name == "ViewCPUItem"; });
  ASSERT_NE(cpu, menu.end());
  ASSERT_NE(cpu, menu.begin());
  EXPECT_EQ(std::prev(cpu)->caption, "Marvolt Log");
  EXPECT_EQ(std::prev(cpu)->depth, cpu->depth);

  // A debugged run: the error stops the program, the window shows its tree at the stop.
  sim::SimProcess& p = host.Debugger().StartProgram(Program());
  p.SourcePath = "C:\\src;";
  host.Debugger().Notify(p);
  EXPECT_EQ(p.ReadString(0x600000, 4096), "C:\\src;C:\\lib");
  sim::ErrorOutcome outcome = host.Debugger().RaiseError(
      p, 0x401010,
      sim::ReportText(
          {"Freed block used", " 0x00401010 reads a block freed before", "  0x00401010"}));
  EXPECT_TRUE(outcome.stopped);
  EXPECT_TRUE(LogWindow()->Visible());
  EXPECT_EQ(Tree()->Items()->Count(), 3);
  EXPECT_EQ(Tree()->Items()->GetFirstNode()->Text(), "Freed block used");
  EXPECT_EQ(Tree()->Items()->GetNodeFromIndex(2)->Text(), "main() + 0x10, main.cpp#12");
  ASSERT_EQ(host.Debugger().EventLog().size(), 1u);
  EXPECT_EQ(host.Debugger().EventLog()[0].text,
            "Marvolt Breakpoint at 0x00401010: C:\\demo\\main.cpp line 12.");

  // From the window to the source.
  Tree()->SetSelected(Tree()->Items()->GetFirstNode());
  dynamic_cast<TMenuItem*>(LogWindow()->FindComponent("EditSourceItem"))->Click();
  ASSERT_TRUE(host.Editor().LastShowError());
  EXPECT_EQ(host.Editor().LastShowError()->line, 12);

  host.Debugger().Continue(p);
  const sim::KernelObjectCounts before = sim::LiveKernelObjects();
  host.Debugger().EndProcess(p);  // the package detaches and lets go of its breakpoint
  EXPECT_EQ(sim::LiveKernelObjects().breakpoints, before.breakpoints - 1);

  // The IDE's end: the window, then the module; the buffer goes with the module.
  DestroyApplication();
  EXPECT_EQ(package.LineBuffer(), nullptr);
  EXPECT_NE(package.ProductStartup(), nullptr) << "the startup component is never freed";
  CreateApplication();
}

TEST_F(LoadedPackage, AFailedMergeLeavesTheIdeAsItWas) {
  host.Ide().CreateMainForm({.withCpuItem = false});
  const std::vector<sim::MenuLine> before = host.Ide().MainMenuLines();
  host.Ide().AnnounceMainForm();
  EXPECT_FALSE(MVInstalled);
  EXPECT_EQ(package.LineBuffer(), nullptr);
  EXPECT_EQ(LogWindow(), nullptr);
  EXPECT_EQ(host.Ide().MainMenuLines(), before);
  EXPECT_EQ(Application->ComponentCount(), 1) << "only the IDE's main window";
  sim::SimProcess& p = host.Debugger().StartProgram(Program());
  EXPECT_FALSE(
      host.Debugger().RaiseError(p, 0x401010, sim::ReportText({"nobody listens"})).stopped);
}

}  // namespace
