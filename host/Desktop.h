// The IDE's desktop, as the package sees it: the tool-window classes an IDE window
// derives from, the desktop's registry of window classes, and bringing a window up.
//
//   TDesktopForm          a window the desktop saves and restores under DesktopName;
//                         the IDE's edit commands (copy = 3) and its edit-state query
//                         reach the window through it
//   TDockableForm         a desktop window that may dock into other IDE windows
//   TDockableToolbarForm  a dockable window with a toolbar, and the host's commands
//                         ToolbarCmd, StayOnTopCmd, DockableCmd and ZoomWindowCmd
//   TCommandButton        the IDE's toolbar button: a speed button with its own images
#pragma once

#include <cstdint>

#include "vcl/Actions.h"
#include "vcl/Buttons.h"
#include "vcl/ClassInfo.h"
#include "vcl/Forms.h"
#include "vcl/ImageList.h"
#include "vcl/Menus.h"
#include "vcl/Sets.h"
#include "vcl/Splitter.h"
#include "vcl/ToolBar.h"

// Which edit commands a window offers; member 3 is copy.
using TEditState = TSmallSet<16>;

// The edit commands the IDE sends to the window that has the focus.
inline constexpr std::uint8_t kEditCommandCopy = 3;

class TDesktopForm : public TForm {
 public:
  DECLARE_CLASS_INFO
  // The name the desktop saves the window's state under.
  AnsiString DesktopName;

  explicit TDesktopForm(TComponent* AOwner);

  // An edit command of the IDE (cut, copy, paste, ...); a desktop form does nothing
  // with any.
  virtual void ExecuteEditCommand(std::uint8_t Command);
  // The IDE's edit-state query: the desktop form offers nothing of its own and lets
  // the window add what it offers.
  TEditState GetEditState();
  virtual TEditState AddEditState(TEditState State);
};

class TDockableForm : public TDesktopForm {
 public:
  DECLARE_CLASS_INFO
  explicit TDockableForm(TComponent* AOwner);

  bool Dockable() const { return dockable_; }
  void SetDockable(bool dockable) { dockable_ = dockable; }

 private:
  bool dockable_ = true;
};

class TCommandButton : public TSpeedButton {
 public:
  DECLARE_CLASS_INFO
  explicit TCommandButton(TComponent* AOwner);
  ~TCommandButton() override;

  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* images);
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TCustomImageList* images_ = nullptr;
};

// The toolbar form's components.
#define TDOCKABLETOOLBARFORM_FIELDS(F) \
  F(TSplitter, Splitter1)              \
  F(TToolBar, ToolBar1)                \
  F(TActionList, DockActionList)       \
  F(TActionList, ToolActionList)       \
  F(TAction, ToolbarCmd)               \
  F(TAction, StayOnTopCmd)             \
  F(TAction, DockableCmd)              \
  F(TAction, ZoomWindowCmd)            \
  F(TPopupMenu, ToolbarPopupMenu)      \
  F(TPopupMenu, PopupMenu1)

class TDockableToolbarForm : public TDockableForm {
 public:
  DECLARE_CLASS_INFO
  PUBLISHED_FIELDS(TDockableToolbarForm, TDOCKABLETOOLBARFORM_FIELDS)

  explicit TDockableToolbarForm(TComponent* AOwner);

  // Lays the toolbar's buttons out one after the other from its left edge.
  virtual void ResizeButtons();

  // The host's commands, bound by the form's resource.
  void ToolbarCmdExecute(TObject* Sender);
  void ToolbarCmdUpdate(TObject* Sender);
  void StayOnTopCmdExecute(TObject* Sender);
  void StayOnTopCmdUpdate(TObject* Sender);
  void DockableCmdExecute(TObject* Sender);
  void DockableCmdUpdate(TObject* Sender);
  void ZoomWindowCmdExecute(TObject* Sender);
  void ZoomWindowCmdUpdate(TObject* Sender);
};

// Registers a window class with the desktop, which saves and restores windows of the
// class under DesktopName.
void RegisterDesktopFormClass(const TClassInfo* FormClass, const AnsiString& Name,
                              const AnsiString& DesktopName);

// Brings the window up: visible, in front, focused.
void FocusWindow(TCustomForm* Form);
