// The package inside the IDE: the commands data module that follows every debugged
// process, and the startup component that creates it once the IDE's main form exists.
//
//   TMVCommands      owns the line buffer and one error-event breakpoint per debugged
//                    process; empties the log's tree when debugging starts, shows the
//                    log at a stop that asked for it, and hands the IDE's source path to
//                    the checker's run-time in the debugged program.
//   TProductStartup  made by IDERegister; on MainFormCreated it creates the data module
//                    and merges the "Marvolt Log" command into the IDE's images, action
//                    list and menu (before "ViewCPUItem"), then reports the checker
//                    installed.
#pragma once

#include <string>
#include <unordered_map>

#include "capture/Mvbkpt.h"
#include "host/Debugger.h"
#include "vcl/Actions.h"
#include "vcl/DataModule.h"
#include "vcl/ImageList.h"
#include "vcl/Lists.h"
#include "vcl/Menus.h"

// The data module's components, in the order of its members.
#define TMVCOMMANDS_FIELDS(F) \
  F(TActionList, ActionList1) \
  F(TPopupMenu, PopupMenu1)   \
  F(TAction, MVLogCommand)    \
  F(TImageList, ImageList1)   \
  F(TMenuItem, ViewMarvoltLogItem)

class TMVCommands : public TDataModule {
 public:
  DECLARE_CLASS_INFO

  PUBLISHED_FIELDS(TMVCommands, TMVCOMMANDS_FIELDS)
  // One entry per live debugged process, in order of creation, each holding one counted
  // reference to its breakpoint (TComObject<TDbkMVEvBreakpoint>*).
  TList* Breakpoints = nullptr;

  explicit TMVCommands(TComponent* Owner);
  ~TMVCommands() override;

  void MVLogCommandExecute(TObject* Sender);
  void ProcessCreated(TObject* Sender);
  void ProcessDestroyed(TObject* Sender);
  void DebuggerStateChanged(TObject* Sender);
  void WriteSourcePath(TObject* Sender);

  void DataModuleCreate(TObject* Sender);
  void DataModuleDestroy(TObject* Sender);

 private:
  // Takes the module's handlers off the debugger's events and its page class off the
  // options dialog.
  void Unhook();

  // What the last write put into each process's variable, and what SourcePath was then:
  // a notification that finds both unchanged would only repeat them.
  struct SourcePathWrite {
    std::string written;
    std::string sourcePath;
  };
  std::unordered_map<TProcess*, SourcePathWrite> lastWrite_;
};

class TProductStartup : public TComponent {
 public:
  DECLARE_CLASS_INFO

  TMVCommands* Commands = nullptr;  // null until MainFormCreated and after it is destroyed
  int* ImageIndexMap = nullptr;     // during the merge: data-module image -> IDE image

  explicit TProductStartup(TComponent* Owner);
  ~TProductStartup() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  void HandleMainFormCreated(TObject* Sender);
  // Moves Item into the IDE's menu just before the item named AnchorName, and Action
  // into the IDE's action list.
  void MergeMenuItem(AnsiString AnchorName, TCustomAction* Action, TMenuItem* Item);

 private:
  void Merge();
  // After a failed merge: the module's menu item out of the IDE's menu and back to it.
  void TakeBackMenuItem(TMVCommands* Module);
};

// Set once by IDERegister and never freed by the package.  Exported as _ProductStartup.
extern TProductStartup* ProductStartup asm("_ProductStartup");
