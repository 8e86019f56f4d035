// What the tests of whole sessions share: the IDE stood up with the package loaded at
// run time, the program they debug, the log window seen as a user sees it, and the
// IDE's end with the counts that show nothing was left behind.
//
// The package registers once per process, as in the IDE, so every test case runs in a
// process of its own (CTest does that).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/Debugger.h"
#include "host/Desktop.h"
#include "host/Editor.h"
#include "host/IdeServices.h"
#include "host/sim/Desktop.h"
#include "host/sim/EventHandlerCount.h"
#include "host/sim/HostEnvironment.h"
#include "host/sim/HostRules.h"
#include "host/sim/KernelObjectCounts.h"
#include "host/sim/PackageLoader.h"
#include "host/sim/SimProgram.h"
#include "support/SessionProgram.h"
#include "vcl/Application.h"
#include "vcl/Clipboard.h"
#include "vcl/Component.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/TreeView.h"

namespace session {

// A node of the log window's tree as a user sees it.
struct NodeView {
  int depth = 0;
  std::string text;
  friend bool operator==(const NodeView&, const NodeView&) = default;
  friend std::ostream& operator<<(std::ostream& out, const NodeView& n) {
    return out << "\n  " << std::string(static_cast<std::size_t>(2 * n.depth), ' ') << '"' << n.text
               << '"';
  }
};

// The report of Report(), filed as the package files it.
inline std::vector<NodeView> ReportNodes() {
  return {{0, "Access overrun"},
          {1, "table_write() + 0x4, util.cpp#5"},
          {2, "fill_table(), util.cpp#7"}};
}

// How the host's shared objects stand, to compare once the package is gone.
struct Subscriptions {
  int processCreated = 0, processDestroyed = 0, stateChanged = 0;
  int editBufferCreated = 0, editBufferDestroyed = 0;
  friend bool operator==(const Subscriptions&, const Subscriptions&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Subscriptions& s) {
    return out << "{debugger " << s.processCreated << "/" << s.processDestroyed << "/"
               << s.stateChanged << ", editor " << s.editBufferCreated << "/"
               << s.editBufferDestroyed << "}";
  }
  static Subscriptions Now() {
    return {TEventInspector::HandlerCount(*Debugger->EvProcessCreated),
            TEventInspector::HandlerCount(*Debugger->EvProcessDestroyed),
            TEventInspector::HandlerCount(*Debugger->EvStateChanged),
            TEventInspector::HandlerCount(*EvEditBufferCreated),
            TEventInspector::HandlerCount(*EvEditBufferDestroyed)};
  }
};

class Session : public ::testing::Test {
 protected:
  Session() {
    host->Editor().AddFile(kMain, Lines(40));
    host->Editor().AddFile(kUtil, Lines(20));
  }

  // The IDE's start: its main window, the package loaded and registered, the window
  // announced.  True when the package merged its command (and so runs).
  bool Start(const sim::MainFormOptions& options = {}) {
    host->Ide().CreateMainForm(options);
    package = &sim::LoadPackage(MV_PACKAGE_PATH);
    host->Ide().AnnounceMainForm();
    return MVInstalled;
  }

  sim::SimDebugger& debugger() { return host->Debugger(); }

  TCustomForm* LogWindow() const { return host->Ide().Forms().FormOf("MarvoltLog"); }
  TTreeView* Tree() const {
    TCustomForm* window = LogWindow();
    return window ? dynamic_cast<TTreeView*>(window->FindComponent("mvTreeView")) : nullptr;
  }
  std::vector<NodeView> Nodes() const {
    std::vector<NodeView> out;
    if (TTreeView* tree = Tree())
      for (TTreeNode* n = tree->Items()->GetFirstNode(); n; n = n->GetNext())
        out.push_back({n->Level(), n->Text().str()});
    return out;
  }
  // The user chooses an item of the window's context menu.
  void ClickLogItem(const char* name) {
    auto* item = dynamic_cast<TMenuItem*>(LogWindow()->FindComponent(name));
    ASSERT_NE(item, nullptr) << name;
    item->Click();
  }
  void SelectRoot(int index) {
    TTreeNode* n = Tree()->Items()->GetFirstNode();
    for (int i = 0; n && i < index; ++i)
      n = n->getNextSibling();
    ASSERT_NE(n, nullptr) << "no top-level node " << index;
    Tree()->SetSelected(n);
  }
  // The IDE's Edit | Copy with the log window focused; what the clipboard then holds.
  std::string Copy() {
    Clipboard()->Clear();
    sim::Desktop::ExecuteEditCommand(*dynamic_cast<TDesktopForm*>(LogWindow()), 3);
    return Clipboard()->GetAsText().str();
  }
  std::vector<std::string> EventLog() const {
    std::vector<std::string> out;
    for (const sim::EventLogLine& l : host->Debugger().EventLog())
      out.push_back(l.text);
    return out;
  }
  std::vector<std::string> InternalErrors() const {
    std::vector<std::string> out;
    for (const sim::InternalErrorReport& r : host->InternalErrors().Reports())
      out.push_back(r.condition);
    return out;
  }

  // The IDE's end, checked: once Application has destroyed its components (the
  // package's window and data module among them) nothing may stay subscribed to the
  // debugger, the editor or a process; once the host is down every kernel object is
  // released and no component lives but the startup component, which the package
  // never frees.  Leaks beyond these counts are the sanitizer build's to find.
  // breakpointsLeft: breakpoints the kernel could not remove when asked, which a least
  // host counts as left in it when their process ends.
  void ShutDownAndCheck(int breakpointsLeft = 0) {
    const std::vector<sim::DebuggedProcess*> alive = host->Debugger().Processes();
    DestroyApplication();
    EXPECT_EQ(Subscriptions::Now(), hostSubscriptions) << "still subscribed after the IDE's end";
    for (sim::DebuggedProcess* p : alive) {
      EXPECT_EQ(TEventInspector::HandlerCount(*p->EvProcessNotify), 0)
          << "process " << p->Id() << " notifies a package that is gone";
      EXPECT_EQ(p->BreakpointCount(), 0) << "process " << p->Id() << " keeps a breakpoint";
    }
    if (package) {
      EXPECT_EQ(package->LineBuffer(), nullptr) << "the line buffer outlived the IDE";
    }
    CreateApplication();  // the host takes the rest down as usual
    host.reset();
    sim::KernelObjectCounts expected = kernelBefore;
    if (!sim::Kindness(sim::HostKindness::KernelTakesBackBreakpoints))
      expected.breakpointsLeft += breakpointsLeft;
    EXPECT_EQ(sim::LiveKernelObjects(), expected)
        << "a kernel reference was kept, or a breakpoint left in the kernel";
    EXPECT_EQ(LiveComponentCount(), componentsBefore + (package ? 1 : 0))
        << "components left alive";
  }

  static std::vector<std::string> Lines(int n) {
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i)
      lines.push_back("line " + std::to_string(i));
    return lines;
  }

  const sim::KernelObjectCounts kernelBefore = sim::LiveKernelObjects();
  const int componentsBefore = LiveComponentCount();
  std::unique_ptr<sim::HostEnvironment> host = std::make_unique<sim::HostEnvironment>();
  const Subscriptions hostSubscriptions = Subscriptions::Now();
  const sim::LoadedPackage* package = nullptr;
};

}  // namespace session
