#include "integration/Mvcmds.h"

#include <algorithm>
#include <array>
#include <memory>

#include "host/Desktop.h"
#include "host/IdeServices.h"
#include "host/PropertySheets.h"
#include "integration/Mvsrcpath.h"
#include "logwindow/Mvlog.h"
#include "options/Mvoptions.h"
#include "store/Mvline.h"
#include "vcl/Application.h"

extern const char MvcmdsFormResource[];

TProductStartup* ProductStartup = nullptr;

namespace {
using TBreakpointObject = TComObject<TDbkMVEvBreakpoint>;

TBreakpointObject* BreakpointAt(TList* list, int index) {
  return static_cast<TBreakpointObject*>(list->Get(index));
}
}  // namespace

// ---------------------------------------------------------------------------------------
// TMVCommands

const TClassInfo& TMVCommands::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TMVCommands, TDataModule>("TMVCommands")
          .Creatable()
          .Resource(MvcmdsFormResource)
          .PublishedFields()
          .Method("MVLogCommandExecute", &TMVCommands::MVLogCommandExecute)
          .Method("DataModuleCreate", &TMVCommands::DataModuleCreate)
          .Method("DataModuleDestroy", &TMVCommands::DataModuleDestroy);
  return info;
}

TMVCommands::TMVCommands(TComponent* Owner) : TDataModule(Owner) {
  ReadFormResource(StaticClass());
  // A module that fails to come to be (its destructor never runs) takes back whatever
  // it gave the host, so that no event calls into an object that is gone.
  try {
    Debugger->EvProcessCreated->Add(TNotifyEvent(this, &TMVCommands::ProcessCreated));
    Debugger->EvProcessDestroyed->Add(TNotifyEvent(this, &TMVCommands::ProcessDestroyed));
    Debugger->EvStateChanged->Add(TNotifyEvent(this, &TMVCommands::DebuggerStateChanged));
    RegisterPropertySheetClass(&TMVOptionsPage::StaticClass());
    MVLineBuffer = new TMVLineBuffer;
    Breakpoints = new TList;
  } catch (...) {
    Unhook();
    delete MVLineBuffer;
    MVLineBuffer = nullptr;
    throw;
  }
}

void TMVCommands::Unhook() {
  // Removing a handler that was never added, and unregistering a class that was never
  // registered, do nothing.
  Debugger->EvProcessCreated->Remove(TNotifyEvent(this, &TMVCommands::ProcessCreated));
  Debugger->EvProcessDestroyed->Remove(TNotifyEvent(this, &TMVCommands::ProcessDestroyed));
  Debugger->EvStateChanged->Remove(TNotifyEvent(this, &TMVCommands::DebuggerStateChanged));
  UnregisterPropertySheetClass(&TMVOptionsPage::StaticClass());
}

TMVCommands::~TMVCommands() {
  Unhook();
  // Processes still being debugged lose their breakpoints and notifications here, so
  // that nothing is left subscribed to, or referenced by, a module that is gone.
  if (Breakpoints) {
    while (Breakpoints->Count() > 0) {
      TBreakpointObject* breakpoint = BreakpointAt(Breakpoints, Breakpoints->Count() - 1);
      Breakpoints->Delete(Breakpoints->Count() - 1);
      breakpoint->Process->EvProcessNotify->Remove(
          TNotifyEvent(this, &TMVCommands::WriteSourcePath));
      breakpoint->Detach();
      breakpoint->Release();
    }
  }
  // Windows listen to the line buffer, so they must go first.  At the IDE's end they
  // are gone already (Application destroys them before the module); when the module
  // goes first (its merge failed, the startup component was freed) they go here.
  ReleaseMarvoltLog();
  delete MVLineBuffer;
  MVLineBuffer = nullptr;
  delete Breakpoints;
  Breakpoints = nullptr;
}

void TMVCommands::MVLogCommandExecute(TObject*) {
  FocusWindow(GetMarvoltLog());
}

void TMVCommands::ProcessCreated(TObject* Sender) {
  auto* process = dynamic_cast<TProcess*>(Sender);
  if (!process) return;
  // A process announced again already has its breakpoint and its notifications.
  for (int i = 0; i < Breakpoints->Count(); ++i)
    if (BreakpointAt(Breakpoints, i)->Process == process) return;
  TMarvoltLog* log = GetMarvoltLog();
  if (log->ClearOnStartup && Debugger->GetProcessCount() <= 1) log->mvTreeView->Items()->Clear();
  process->EvProcessNotify->Add(TNotifyEvent(this, &TMVCommands::WriteSourcePath));
  // A process the module cannot follow whole is not followed at all: nothing of it may
  // be left that the module's end would not find in Breakpoints.
  TBreakpointObject* breakpoint = nullptr;
  try {
    breakpoint = new TBreakpointObject(process);
    breakpoint->RefCount = 1;
    breakpoint->Attach();
    Breakpoints->Add(breakpoint);
  } catch (...) {
    if (breakpoint) {
      breakpoint->Detach();
      breakpoint->Release();
    }
    process->EvProcessNotify->Remove(TNotifyEvent(this, &TMVCommands::WriteSourcePath));
    throw;
  }
}

void TMVCommands::ProcessDestroyed(TObject* Sender) {
  auto* process = dynamic_cast<TProcess*>(Sender);
  if (!process) return;
  process->EvProcessNotify->Remove(TNotifyEvent(this, &TMVCommands::WriteSourcePath));
  lastWrite_.erase(process);
  for (int i = Breakpoints->Count() - 1; i >= 0; --i) {
    TBreakpointObject* breakpoint = BreakpointAt(Breakpoints, i);
    if (breakpoint->Process != process) continue;
    breakpoint->Detach();
    Breakpoints->Delete(i);
    breakpoint->Release();
    break;
  }
}

void TMVCommands::DebuggerStateChanged(TObject*) {
  if (Debugger->GetProcessState() != kProcessStateStopped) return;
  TMarvoltLog* log = GetMarvoltLog();
  if (!log->ShowOnStop) return;
  log->Show();
  log->ShowOnStop = false;
}

void TMVCommands::WriteSourcePath(TObject* Sender) {
  auto* process = dynamic_cast<TProcess*>(Sender);
  if (!process) return;
  std::int32_t address = SilentGetSymbolAddress("__MV_DBG_SRCPATH");
  if (address == 0) address = SilentGetSymbolAddress("&__MV_DBG_SRCPATH");
  if (address == 0) return;

  // What the program holds: read whole, so that its text ends at its first NUL or at
  // the end of its bytes, never beyond them.
  auto held = std::make_unique<std::array<char, kSourcePathSize>>();
  int numBytes = 0;
  TDbkRet DbkRet = process->GetBytes(address, kSourcePathSize, held->data(), &numBytes);
  if (!IsOk(DbkRet)) {
    InternalError("IsOk(DbkRet)", "Mvcmds.cpp", __LINE__);
    return;
  }
  // What the read says it moved is all that was read, whatever else landed in the
  // buffer: none for a count below 0, all asked for one above.
  std::fill(held->begin() + std::clamp(numBytes, 0, kSourcePathSize), held->end(), '\0');

  // A notification that finds the variable as the last one left it, with SourcePath
  // unchanged, would only write the same text again and lengthen SourcePath by it.
  const std::string_view program = ProgramSourcePath(*held);
  auto last = lastWrite_.find(process);
  if (last != lastWrite_.end() && last->second.written == program &&
      last->second.sourcePath == process->SourcePath.view())
    return;

  const auto join =
      std::make_unique<TSourcePathJoin>(JoinSourcePath(process->SourcePath.view(), *held));
  process->SourcePath = AnsiString(join->SourcePath);
  lastWrite_[process] = {std::string(join->Bytes.data()), join->SourcePath};

  const int pathLen = join->Length;
  numBytes = 0;
  DbkRet = process->SetBytes(address, pathLen, join->Bytes.data(), &numBytes);
  if (!(IsOk(DbkRet) && (numBytes == pathLen)))
    InternalError("IsOk(DbkRet) && (numBytes == pathLen)", "Mvcmds.cpp", __LINE__);
}

// ---------------------------------------------------------------------------------------
// Desktop registration of the log window

void TMVCommands::DataModuleCreate(TObject*) {
  TMarvoltLog*& window = GetMarvoltLogRef();
  RegisterDesktopFormClass(&TMarvoltLog::StaticClass(), "MarvoltLog", "MarvoltLog");
  TobraneIDE->RegisterFormVariable("MarvoltLog", reinterpret_cast<void*>(&window));
}

void TMVCommands::DataModuleDestroy(TObject*) {
  TobraneIDE->UnregisterFormVariable(reinterpret_cast<void*>(&MarvoltLogWindow));
}

// ---------------------------------------------------------------------------------------
// TProductStartup

const TClassInfo& TProductStartup::StaticClass() {
  static const TClassInfo info = TClassBuilder<TProductStartup, TComponent>("TProductStartup");
  return info;
}

TProductStartup::TProductStartup(TComponent* Owner) : TComponent(Owner) {
  MainFormCreated->Add(TNotifyEvent(this, &TProductStartup::HandleMainFormCreated));
}

TProductStartup::~TProductStartup() {
  MainFormCreated->Remove(TNotifyEvent(this, &TProductStartup::HandleMainFormCreated));
  if (Commands) Commands->Free();
}

void TProductStartup::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == Commands) Commands = nullptr;
}

void TProductStartup::HandleMainFormCreated(TObject*) {
  // A module the host will not let be made (it refuses the page class, the window class
  // or the window's variable, or memory runs out) leaves the package out: its failed
  // construction takes back what it did, and the exception reaches the host's sending
  // of MainFormCreated, which shows it as it shows what any handler raises.
  Commands = New<TMVCommands>(Application);
  try {
    Merge();
  } catch (...) {
    // The package stays out of the IDE: no half-merged command, no module (and with it
    // no window), nothing said to the user.
    delete[] ImageIndexMap;
    ImageIndexMap = nullptr;
    TMVCommands* doomed = Commands;
    Commands = nullptr;
    TakeBackMenuItem(doomed);
    doomed->Free();
  }
}

void TProductStartup::TakeBackMenuItem(TMVCommands* Module) {
  TMenuItem* item = Module->ViewMarvoltLogItem;
  if (!item || item->Owner() == Module) return;
  // The merge moved the item into the IDE's menu before it failed: out again, and back
  // to the module, so that it goes with it and the IDE shows no command that is gone.
  if (TMenuItem* parent = item->Parent()) parent->Remove(item);
  if (TComponent* owner = item->Owner()) owner->RemoveComponent(item);
  Module->InsertComponent(item);
}

void TProductStartup::Merge() {
  Commands->FreeNotification(this);
  TCustomImageList* ideImages = TobraneIDE->GetImageList();
  const int count = Commands->ImageList1->GetCount();
  ImageIndexMap = new int[static_cast<std::size_t>(count > 0 ? count : 1)];
  const int base = ideImages->GetCount();
  ideImages->AddImages(Commands->ImageList1);
  for (int i = 0; i < count; ++i)
    ImageIndexMap[i] = base + i;
  MergeMenuItem("ViewCPUItem", Commands->MVLogCommand, Commands->ViewMarvoltLogItem);
  MainKBD->SetMenuAccelText(TobraneIDE->GetMainMenu());
  delete[] ImageIndexMap;
  ImageIndexMap = nullptr;
  MVInstalled = true;
}

void TProductStartup::MergeMenuItem(AnsiString AnchorName, TCustomAction* Action, TMenuItem* Item) {
  auto* anchor = dynamic_cast<TMenuItem*>(TobraneIDE->FindMenuItem(AnchorName));
  if (!anchor || !anchor->Parent())
    throw EMenuError("no menu item named '" + AnchorName.str() + "' in the IDE's menu");
  if (TMenuItem* from = Item->Parent()) from->Delete(Item->MenuIndex());
  TComponent* dataModule = Item->Owner();
  if (dataModule) dataModule->RemoveComponent(Item);
  try {
    TobraneIDE->GetMenuOwner()->InsertComponent(Item);
  } catch (...) {
    if (dataModule) dataModule->InsertComponent(Item);  // so that it goes with the module
    throw;
  }
  anchor->Parent()->Insert(anchor->MenuIndex(), Item);
  if (Action) {
    const int image = Action->ImageIndex();
    if (image >= 0 && image < Commands->ImageList1->GetCount())
      Action->SetImageIndex(ImageIndexMap[image]);
    Action->SetActionList(TobraneIDE->GetActionList());
  }
}
