// The package inside the IDE: the startup component merging the "Marvolt Log" command,
// the data module's life, its hooks on every debugged process, and the source path it
// hands to the checker's run-time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PackageTestSupport.h"
#include "host/IdeServices.h"
#include "host/sim/EventHandlerCount.h"
#include "host/sim/HostEnvironment.h"
#include "host/sim/HostServices.h"
#include "host/sim/IdeMainForm.h"
#include "host/sim/KernelObjectCounts.h"
#include "integration/Mvcmds.h"
#include "logwindow/Mvlog.h"
#include "vcl/Application.h"

namespace {

using TBreakpointObject = TComObject<TDbkMVEvBreakpoint>;

// Runs the package against a simulated IDE. The derived fixtures build on Start, which leaves the
// data module created and the log window hidden but ready.
class Commands : public ::testing::Test {
 protected:
  // host is declared before kernelBaseline and so is constructed first; kernel objects that exist
  // once the host is up are part of the baseline and do not count as leaks.
  Commands() : kernelBaseline(sim::LiveKernelObjects()) {}
  // The body runs before the members are destroyed, so the startup component is freed while the
  // host is still there. It is null if a test never got as far as creating it.
  ~Commands() override {
    if (startup) startup->Free();
  }

  // What IDERegister and the IDE's announcement do, with a startup component the test
  // owns (the package's own is never freed, and lives once per process).
  TMVCommands* Start(sim::MainFormOptions options = {}) {
    // The order matters: the main form must exist before it is announced, and the startup
    // component must exist by then to hear the announcement, on which it creates the data module.
    // The result is null when the module could not install itself.
    host.Ide().CreateMainForm(options);
    startup = New<TProductStartup>(nullptr);
    host.Ide().AnnounceMainForm();
    return startup->Commands;
  }

  std::vector<std::string> MenuNames(TMenuItem* menu) {
    std::vector<std::string> names;
    for (int i = 0; i < menu->Count(); ++i)
      names.push_back(menu->Items(i)->Name().str());
    return names;
  }

  sim::HostEnvironment host;
  TProductStartup* startup = nullptr;
  sim::KernelObjectCounts kernelBaseline;
};

// Follows the command from the data module into the IDE: the menu item changes owner and leaves
// its popup menu, the action joins the IDE's action list but keeps its owner, and the image is
// appended to the IDE's list.
TEST_F(Commands, StartupMergesTheCommandBeforeTheCpuItemAndReportsItselfInstalled) {
  const int imagesBefore = sim::TIdeMainForm::kOwnImageCount;
  TMVCommands* commands = Start();
  ASSERT_NE(commands, nullptr);
  EXPECT_TRUE(MVInstalled);

  TMenuItem* cpu = host.Ide().FindItem("ViewCPUItem");
  ASSERT_NE(cpu, nullptr);
  TMenuItem* menu = cpu->Parent();
  const int at = cpu->MenuIndex();
  // The merged item is expected directly in front of the CPU item, at index at - 1, so the CPU
  // item must not be the first of its menu.
  ASSERT_GT(at, 0);
  TMenuItem* merged = menu->Items(at - 1);
  EXPECT_EQ(merged, commands->ViewMarvoltLogItem);
  EXPECT_EQ(merged->Caption(), "Marvolt Log");
  EXPECT_EQ(merged->Hint(), "View Marvolt Log");
  EXPECT_EQ(merged->HelpContext(), 10000);
  EXPECT_EQ(merged->Owner(), TobraneIDE->GetMenuOwner()) << "the item now belongs to the IDE";
  EXPECT_EQ(commands->PopupMenu1->Items()->Count(), 0);

  TAction* action = commands->MVLogCommand;
  // The appended image takes the index that equals the old count, and action and menu item both
  // refer to it.
  EXPECT_EQ(action->ImageIndex(), imagesBefore);
  EXPECT_EQ(merged->ImageIndex(), imagesBefore);
  EXPECT_EQ(TobraneIDE->GetImageList()->Count(), imagesBefore + 1);
  EXPECT_EQ(action->ActionList(), TobraneIDE->GetActionList());
  EXPECT_EQ(action->Category(), "Debug");
  EXPECT_EQ(action->Owner(), commands) << "the action stays the data module's";
  EXPECT_EQ(host.Ide().Keyboard().Calls(), (std::vector<const TMenu*>{TobraneIDE->GetMainMenu()}));

  // The window exists, hidden, registered with the desktop and the form registry.
  ASSERT_NE(MarvoltLogWindow, nullptr);
  EXPECT_FALSE(MarvoltLogWindow->Visible());
  ASSERT_NE(host.Desktop().FindFormClass("MarvoltLog"), nullptr);
  EXPECT_EQ(host.Desktop().FindFormClass("MarvoltLog")->formClass, &TMarvoltLog::StaticClass());
  EXPECT_TRUE(host.Ide().Forms().IsRegistered(&MarvoltLogWindow));

  // Clicking the merged item, and not just executing the action, proves that the two are still
  // connected after the move.
  ASSERT_TRUE(host.Ide().ClickMenuItem(merged->Name().view()));
  EXPECT_TRUE(MarvoltLogWindow->Visible());
  EXPECT_EQ(Screen->GetActiveForm(), MarvoltLogWindow);
}

// The CPU item marks the place of the command. Without it the module is undone completely: buffer,
// window, form registration and event handlers all go, and the failure is not reported as an
// internal error.
TEST_F(Commands, WithoutTheCpuItemNothingIsMergedAndTheModuleIsGone) {
  const int baseline = TEventInspector::HandlerCount(*Debugger->EvProcessCreated);
  TMVCommands* commands = Start({.withCpuItem = false});
  EXPECT_EQ(commands, nullptr);
  EXPECT_FALSE(MVInstalled);
  EXPECT_EQ(MarvoltLogWindow, nullptr) << "the window went before the buffer it listened to";
  EXPECT_EQ(MVLineBuffer, nullptr);
  EXPECT_EQ(TEventInspector::HandlerCount(*Debugger->EvProcessCreated), baseline);
  EXPECT_FALSE(host.Ide().Forms().IsRegistered(&MarvoltLogWindow));
  for (const sim::MenuLine& line : host.Ide().MainMenuLines())
    EXPECT_NE(line.caption, "Marvolt Log");
  // The image had already been appended when the merge gave up, hence one more than the IDE's own
  // count.
  EXPECT_EQ(TobraneIDE->GetImageList()->Count(), sim::TIdeMainForm::kOwnImageCount + 1)
      << "appended images stay";
  EXPECT_TRUE(host.InternalErrors().Reports().empty());
  // The IDE goes on: a debugged program runs without the package.
  sim::SimProcess& p = host.Debugger().StartProgram(mvtest::DemoProgram());
  // A subscription left behind would have set a breakpoint in this process.
  EXPECT_EQ(p.BreakpointCount(), 0);
}

// The data module's creation is not the package's to guard: what it raises reaches the
// host's sending of MainFormCreated, and the module takes back what it did.
TEST_F(Commands, WhatTheModulesCreationRaisesReachesTheSendingOfMainFormCreated) {
  // Stands in for the page class service and refuses registration, which makes the module's
  // creation fail partway. The other calls are forwarded, so whatever was registered before can
  // still be taken back.
  struct RefusingPageClasses final : sim::PageClassService {
    explicit RefusingPageClasses(sim::PageClassService& real) : real(real) {}
    void Register(const TClassInfo*) override { throw EInvalidOperation("the dialog is busy"); }
    void Unregister(const TClassInfo* pageClass) override { real.Unregister(pageClass); }
    const std::vector<const TClassInfo*>& Classes() const override { return real.Classes(); }
    sim::PageClassService& real;
  } refusing(*sim::Services().pageClasses);
  sim::ServiceSwap<sim::PageClassService> swap(&sim::HostServices::pageClasses, &refusing);
  const int baseline = TEventInspector::HandlerCount(*Debugger->EvProcessCreated);
  // Start is not used here because the announcement itself has to stand inside EXPECT_THROW.
  host.Ide().CreateMainForm();
  startup = New<TProductStartup>(nullptr);
  EXPECT_THROW(host.Ide().AnnounceMainForm(), EInvalidOperation);
  EXPECT_EQ(startup->Commands, nullptr);
  EXPECT_FALSE(MVInstalled);
  EXPECT_EQ(MVLineBuffer, nullptr);
  EXPECT_EQ(TEventInspector::HandlerCount(*Debugger->EvProcessCreated), baseline);
}

// The handler counts are taken before Start and compared after the application is gone, so each
// subscription of the package has to be matched by a removal, whatever the host itself subscribes.
TEST_F(Commands, ShutdownTakesTheWindowThenTheModuleAndLeavesNothingSubscribed) {
  const int created = TEventInspector::HandlerCount(*Debugger->EvProcessCreated);
  const int destroyed = TEventInspector::HandlerCount(*Debugger->EvProcessDestroyed);
  const int state = TEventInspector::HandlerCount(*Debugger->EvStateChanged);
  const int editor = TEventInspector::HandlerCount(*EvEditBufferCreated);
  TMVCommands* commands = Start();
  EXPECT_EQ(TEventInspector::HandlerCount(*Debugger->EvProcessCreated), created + 1);
  EXPECT_EQ(host.Ide().PropertySheetClasses().Classes().size(), 1u);
  EXPECT_GT(commands->ComponentIndex(), -1);
  // An owner destroys its components from the last to the first. The window has the higher index,
  // so it goes before the module, while the line buffer it listens to still exists.
  EXPECT_LT(commands->ComponentIndex(), MarvoltLogWindow->ComponentIndex())
      << "the window is created last";

  DestroyApplication();  // what the IDE does at its end, before the rest of the host
  // The startup component outlives the module here, so its pointer must be cleared when the module
  // goes; otherwise it would dangle until the fixture frees the component.
  EXPECT_EQ(startup->Commands, nullptr) << "heard of the module's end";
  EXPECT_EQ(MarvoltLogWindow, nullptr);
  EXPECT_EQ(MVLineBuffer, nullptr);
  EXPECT_EQ(TEventInspector::HandlerCount(*Debugger->EvProcessCreated), created);
  EXPECT_EQ(TEventInspector::HandlerCount(*Debugger->EvProcessDestroyed), destroyed);
  EXPECT_EQ(TEventInspector::HandlerCount(*Debugger->EvStateChanged), state);
  EXPECT_EQ(TEventInspector::HandlerCount(*EvEditBufferCreated), editor);
  EXPECT_TRUE(host.Ide().PropertySheetClasses().Classes().empty());
  CreateApplication();  // the host takes its own down as usual
}

// The desktop can free the window behind the package's back, which sets the global pointer to
// null. The command therefore has to create a window when there is none before it shows it.
TEST_F(Commands, TheLogCommandCreatesTheWindowWhenTheDesktopFreedIt) {
  TMVCommands* commands = Start();
  ASSERT_TRUE(host.Ide().Forms().FreeForm("MarvoltLog"));
  EXPECT_EQ(MarvoltLogWindow, nullptr);
  commands->MVLogCommand->Execute();
  ASSERT_NE(MarvoltLogWindow, nullptr);
  EXPECT_TRUE(MarvoltLogWindow->Visible());
  EXPECT_EQ(Screen->GetActiveForm(), MarvoltLogWindow);
}

class ProcessHooks : public Commands {
 protected:
  // The base fixture is complete when this initializer runs, so host is ready for Start.
  ProcessHooks() : commands(Start()) {}
  // Lists the processes in the order of the module's breakpoint list. The cast is unchecked and
  // relies on the list holding nothing but TBreakpointObject entries.
  std::vector<TProcess*> BreakpointProcesses() {
    std::vector<TProcess*> out;
    for (int i = 0; i < commands->Breakpoints->Count(); ++i)
      out.push_back(static_cast<TBreakpointObject*>(commands->Breakpoints->Get(i))->Process);
    return out;
  }
  // Counts the nodes of all levels: one Report adds two, the top line and its detail, but only one
  // line to the buffer's top-level count.
  int Nodes() { return MarvoltLogWindow->mvTreeView->Items()->Count(); }
  void Report(sim::SimProcess& p) {
    host.Debugger().RaiseError(p, 0x401014,
                               sim::ReportText({"Access overrun", " 0x00402004 writes 4 bytes"}));
  }
  TMVCommands* commands;
};

// The processes end in the order second, first, third, so an entry is removed from the middle,
// from the front and as the last one. The others keep their order each time.
TEST_F(ProcessHooks, EachProcessGetsItsBreakpointWhileItLivesInOrder) {
  sim::SimProcess& first = host.Debugger().StartProgram(mvtest::DemoProgram());
  sim::SimProcess& second = host.Debugger().StartProgram(mvtest::DemoProgram());
  sim::SimProcess& third = host.Debugger().StartProgram(mvtest::DemoProgram());
  EXPECT_EQ(BreakpointProcesses(), (std::vector<TProcess*>{&first, &second, &third}));
  EXPECT_EQ(second.BreakpointCount(), 1);
  host.Debugger().EndProcess(second);
  EXPECT_EQ(BreakpointProcesses(), (std::vector<TProcess*>{&first, &third}));
  host.Debugger().EndProcess(first);
  EXPECT_EQ(BreakpointProcesses(), (std::vector<TProcess*>{&third}));
  host.Debugger().EndProcess(third);
  EXPECT_TRUE(BreakpointProcesses().empty());
  EXPECT_EQ(sim::LiveKernelObjects(), kernelBaseline) << "every breakpoint released";
}

// Clearing happens when the started process is the only one. The second start finds two processes
// and keeps the nodes; after both have ended, the next start finds one and clears them. With
// ClearOnStartup off, the last start leaves the two nodes of the third program's report.
TEST_F(ProcessHooks, TheTreeIsClearedOnlyWhenDebuggingStartsAndOnlyIfAsked) {
  sim::SimProcess& first = host.Debugger().StartProgram(mvtest::DemoProgram());
  Report(first);
  host.Debugger().Continue(first);
  EXPECT_EQ(Nodes(), 2);
  sim::SimProcess& second = host.Debugger().StartProgram(mvtest::DemoProgram());  // count 2: kept
  EXPECT_EQ(Nodes(), 2);
  host.Debugger().EndProcess(first);
  host.Debugger().EndProcess(second);
  host.Debugger().StartProgram(mvtest::DemoProgram());  // the only one: cleared
  EXPECT_EQ(Nodes(), 0);
  EXPECT_EQ(MVLineBuffer->GetCount(), 1) << "the buffer keeps its lines";
  host.Debugger().EndAllProcesses();
  MarvoltLogWindow->ClearOnStartup = false;
  sim::SimProcess& third = host.Debugger().StartProgram(mvtest::DemoProgram());
  Report(third);
  host.Debugger().Continue(third);
  host.Debugger().EndAllProcesses();
  host.Debugger().StartProgram(mvtest::DemoProgram());
  EXPECT_EQ(Nodes(), 2);
}

// ShowOnStop is a one-time request: a report that stops the program sets it, and the stop shows
// the window and resets it. Hiding the window afterwards therefore lasts until another report asks
// for it.
TEST_F(ProcessHooks, TheWindowIsShownOncePerStopThatAskedForIt) {
  sim::SimProcess& p = host.Debugger().StartProgram(mvtest::DemoProgram());
  host.Debugger().Stop(p);  // a stop nobody asked the window for
  EXPECT_FALSE(MarvoltLogWindow->Visible());
  host.Debugger().Continue(p);
  Report(p);  // stops: the window comes up and the request is used
  EXPECT_TRUE(MarvoltLogWindow->Visible());
  EXPECT_FALSE(MarvoltLogWindow->ShowOnStop);
  MarvoltLogWindow->Hide();
  host.Debugger().Continue(p);
  host.Debugger().Stop(p);
  EXPECT_FALSE(MarvoltLogWindow->Visible()) << "not again without a new request";
  host.Debugger().Continue(p);
  // With stopping turned off the report is still raised but the program runs on. No request may
  // remain, or a later unrelated stop would bring the window up.
  MarvoltLogWindow->StopOnMVErrors = false;
  Report(p);  // runs on: no stop, no request
  EXPECT_FALSE(MarvoltLogWindow->ShowOnStop);
  MarvoltLogWindow->ShowOnStop = true;      // a request waits for a stop
  Debugger->EvStateChanged->Send(nullptr);  // a change that is not a stop
  EXPECT_FALSE(MarvoltLogWindow->Visible());
  EXPECT_TRUE(MarvoltLogWindow->ShowOnStop);
}

// The application ends while a program is still being debugged, so the module has to remove its
// breakpoint and its notification handler from a process that lives on. A handler left behind
// would be called on a destroyed object by the Notify below.
TEST_F(ProcessHooks, AModuleDestroyedWhileProcessesLiveLetsGoOfThem) {
  sim::SimProcess& p = host.Debugger().StartProgram(mvtest::DemoProgram());
  // Taken while the module is subscribed, so one handler fewer is expected afterwards.
  const int notifyHandlers = TEventInspector::HandlerCount(*p.EvProcessNotify);
  EXPECT_EQ(p.BreakpointCount(), 1);
  DestroyApplication();
  EXPECT_EQ(p.BreakpointCount(), 0) << "the breakpoint was removed";
  EXPECT_EQ(TEventInspector::HandlerCount(*p.EvProcessNotify), notifyHandlers - 1);
  host.Debugger().Notify(p);  // nobody left to call
  host.Debugger().EndProcess(p);
  EXPECT_EQ(sim::LiveKernelObjects(), kernelBaseline);
  CreateApplication();
}

// Tests the exchange that a process notification sets off: the program's variable is read, joined
// behind the IDE's source path, and the result goes both into the variable and into SourcePath.
class SourcePath : public ProcessHooks {
 protected:
  static constexpr std::int32_t kVariable = 0x600000;
  // Starts a program whose variable has room for 4096 bytes and holds programValue. The marker
  // begins behind the value's NUL: for "C:\lib", 6 characters long, it fills offsets 7 to 70. The
  // first '#' still standing after a write shows where the write ended.
  sim::SimProcess& Run(const std::string& programValue, sim::InjectedFaults faults = {}) {
    sim::SimProgram program = mvtest::DemoProgram();
    sim::SimProgram withValue;
    withValue.Unit(1, {"C:\\demo\\main.cpp"})
        .Variable("__MV_DBG_SRCPATH", kVariable, 4096, programValue);
    sim::SimProcess& p = host.Debugger().StartProgram(withValue, faults);
    // A marker after the value shows how many bytes a write covered.
    p.WriteMemory(kVariable + static_cast<std::int32_t>(programValue.size()) + 1,
                  std::string(64, '#'));
    return p;
  }
  std::string Held(sim::SimProcess& p) { return p.ReadString(kVariable, 4096); }
  // Collects the failed conditions as text, in the order they were reported, so a test can name
  // the exact check that failed.
  std::vector<std::string> Errors() {
    std::vector<std::string> out;
    for (const auto& r : host.InternalErrors().Reports())
      out.push_back(r.condition);
    return out;
  }
};

// The join has 7 + 6 = 13 characters, so the NUL lands at offset 13 and the marker must still
// stand at offset 14. Nothing is put between the parts: the semicolon comes from the IDE's path.
TEST_F(SourcePath, TheIdesPathGoesInFrontOfTheProgramsAndTheProgramsAfterTheIdes) {
  sim::SimProcess& p = Run("C:\\lib");  // 6 characters
  p.SourcePath = "C:\\src;";            // 7 characters
  host.Debugger().Notify(p);
  EXPECT_EQ(Held(p), "C:\\src;C:\\lib");
  EXPECT_EQ(p.ReadMemory(kVariable + 13, 2), (std::vector<std::uint8_t>{0, '#'}))
      << "14 bytes written";
  EXPECT_EQ(p.SourcePath, "C:\\src;C:\\lib");
  EXPECT_TRUE(Errors().empty());
}

TEST_F(SourcePath, AnEmptyIdePathWritesTheProgramsValueBack) {
  sim::SimProcess& p = Run("C:\\lib");
  host.Debugger().Notify(p);
  EXPECT_EQ(Held(p), "C:\\lib");
  EXPECT_EQ(p.SourcePath, "C:\\lib");
}

// A variable that still holds the joined path is left alone; joining again would double the path
// at each notification. A value that differs counts as the program's own and goes behind the whole
// path collected so far, here without a separator.
TEST_F(SourcePath, ARepeatedNotificationChangesNothingAndANewValueIsTakenAsBefore) {
  sim::SimProcess& p = Run("C:\\lib");
  p.SourcePath = "C:\\src;";
  host.Debugger().Notify(p);
  host.Debugger().Notify(p);
  host.Debugger().Notify(p);
  EXPECT_EQ(Held(p), "C:\\src;C:\\lib");
  EXPECT_EQ(p.SourcePath, "C:\\src;C:\\lib");
  // The NUL is written along with the text. Without it the rest of the longer old value would
  // remain and the variable would read "D:\new;C:\lib".
  p.WriteMemory(kVariable, std::string("D:\\new") + '\0');  // the program changed its value
  host.Debugger().Notify(p);
  EXPECT_EQ(Held(p), "C:\\src;C:\\libD:\\new");
  EXPECT_EQ(p.SourcePath, "C:\\src;C:\\libD:\\new");
}

// Found by the source-path fuzz target: an IDE path with a NUL in it went into the
// program whole, so that the program's own value stood behind the NUL, where the
// run-time never reads it.
TEST_F(SourcePath, TheIdesPathIsTakenAsTextUpToItsFirstNul) {
  // The IDE's path has 7 characters with the NUL as the fifth. The program gets the 4 before it
  // plus its own 6 and a NUL, 11 bytes in all, while SourcePath keeps all 7 and grows to 13.
  sim::SimProcess& p = Run("C:\\lib");
  p.SourcePath = AnsiString(std::string("C:\\a\0b;", 7));
  host.Debugger().Notify(p);
  EXPECT_EQ(Held(p), "C:\\aC:\\lib");
  EXPECT_EQ(p.ReadMemory(kVariable + 10, 2), (std::vector<std::uint8_t>{0, '#'}))
      << "11 bytes written";
  EXPECT_EQ(p.SourcePath.str(), std::string("C:\\a\0b;C:\\lib", 13));
  EXPECT_TRUE(Errors().empty());
}

// A program without the variable is an ordinary case and not an error: its memory and the IDE's
// path stay as they were.
TEST_F(SourcePath, WithoutTheSymbolNothingIsReadOrWritten) {
  sim::InjectedFaults faults;
  faults.symbolsAbsent = true;
  sim::SimProcess& p = Run("C:\\lib", faults);
  p.SourcePath = "C:\\src;";
  host.Debugger().Notify(p);
  EXPECT_EQ(Held(p), "C:\\lib");
  EXPECT_EQ(p.SourcePath, "C:\\src;");
  EXPECT_TRUE(Errors().empty());
}

TEST_F(SourcePath, TheSymbolIsAlsoFoundUnderItsAddressName) {
  // Built from raw memory and a symbol, because Run would define the variable under its plain
  // name. The memory is zeroed, so the program's value is empty and the IDE's path arrives alone.
  sim::SimProgram program;
  program.Unit(1, {"a.cpp"})
      .Memory(kVariable, std::vector<std::uint8_t>(4096, 0))
      .Symbol("&__MV_DBG_SRCPATH", kVariable);
  sim::SimProcess& p = host.Debugger().StartProgram(program);
  p.SourcePath = "C:\\src";
  host.Debugger().Notify(p);
  EXPECT_EQ(Held(p), "C:\\src");
}

// A failed read leaves both sides untouched, since there is nothing to join. When the write fails,
// SourcePath already has the joined value while the program keeps its own. A null heldAfter means
// that the variable's content is not checked.
TEST_F(SourcePath, FailedReadsAndWritesAreInternalErrorsAndTheIdeGoesOn) {
  struct Case {
    const char* name;
    void (*fault)(sim::InjectedFaults&);
    const char* error;
    const char* sourcePathAfter;
    const char* heldAfter;
  } cases[] = {
      {"read fails", [](sim::InjectedFaults& f) { f.getBytesFails = TDbkRet::AccessDenied; },
       "IsOk(DbkRet)", "C:\\src;", "C:\\lib"},
      {"write fails", [](sim::InjectedFaults& f) { f.setBytesFails = TDbkRet::AccessDenied; },
       "IsOk(DbkRet) && (numBytes == pathLen)", "C:\\src;C:\\lib", "C:\\lib"},
      {"write falls short", [](sim::InjectedFaults& f) { f.setBytesShortBy = 3; },
       "IsOk(DbkRet) && (numBytes == pathLen)", "C:\\src;C:\\lib", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reports pile up in the host, and each case expects exactly one.
    host.InternalErrors().Clear();
    sim::InjectedFaults faults;
    c.fault(faults);
    sim::SimProcess& p = Run("C:\\lib", faults);
    p.SourcePath = "C:\\src;";
    host.Debugger().Notify(p);
    EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
    EXPECT_EQ(p.SourcePath, c.sourcePathAfter);
    if (c.heldAfter) {
      EXPECT_EQ(Held(p), c.heldAfter);
    }
    host.Debugger().EndProcess(p);
  }
}

// The variable takes 4095 characters and a NUL. 5000 + 10 leaves none of the program's value, 4090
// + 10 leaves 5 of its characters, and 10 + 4095 leaves 4085.
TEST_F(SourcePath, ALongPathFillsTheVariableAndNoMore) {
  struct Case {
    std::size_t ideLength;
    std::size_t programLength;
  } cases[] = {{5000, 10}, {4090, 10}, {10, 4095}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ideLength << " + " << c.programLength);
    sim::SimProgram program;
    // Run is not used here: with a value of 4095 characters its marker would begin at offset 4096,
    // outside the variable. The 16 bytes mapped right behind the variable reveal a write that goes
    // too far.
    program.Unit(1, {"a.cpp"})
        .Variable("__MV_DBG_SRCPATH", kVariable, 4096, std::string(c.programLength, 'p'))
        .Memory(kVariable + 4096, std::vector<std::uint8_t>(16, '#'));
    sim::SimProcess& p = host.Debugger().StartProgram(program);
    const std::string ide(c.ideLength, 'i');
    p.SourcePath = ide.c_str();
    host.Debugger().Notify(p);
    const std::string joined = ide + std::string(c.programLength, 'p');
    EXPECT_EQ(Held(p), joined.substr(0, 4095));
    EXPECT_EQ(p.ReadMemory(kVariable + 4096, 1), std::vector<std::uint8_t>{'#'})
        << "wrote past the variable";
    EXPECT_EQ(p.SourcePath.str(), joined) << "the IDE's path keeps the whole join";
    EXPECT_TRUE(Errors().empty());
    host.Debugger().EndProcess(p);
  }
}

}  // namespace
