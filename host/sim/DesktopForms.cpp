/*
 * Describes the desktop window classes to the form system and gives them their base behaviour. The
 * plain forms supply neutral edit handling, while the toolbar form loads its controls from a
 * resource in its constructor, before any handler can use them. Its commands come in pairs:
 * Execute flips a state held by the toolbar or the form itself, and Update copies that state to
 * the command's check mark, so no separate flag has to be kept in step.
 */
#include "host/Desktop.h"

#include "vcl/Application.h"

extern const char DockableToolbarFormFormResource[];

// ---------------------------------------------------------------------------------------
// TDesktopForm, TDockableForm

const TClassInfo& TDesktopForm::StaticClass() {
  static const TClassInfo info = TClassBuilder<TDesktopForm, TForm>("TDesktopForm");
  return info;
}

TDesktopForm::TDesktopForm(TComponent* AOwner) : TForm(AOwner) {}

void TDesktopForm::ExecuteEditCommand(std::uint8_t) {}

TEditState TDesktopForm::GetEditState() {
  // Starts from a default state, which AddEditState returns unchanged here.
  return AddEditState(TEditState());
}

TEditState TDesktopForm::AddEditState(TEditState State) {
  return State;
}

const TClassInfo& TDockableForm::StaticClass() {
  static const TClassInfo info = TClassBuilder<TDockableForm, TDesktopForm>("TDockableForm");
  return info;
}

TDockableForm::TDockableForm(TComponent* AOwner) : TDesktopForm(AOwner) {}

// ---------------------------------------------------------------------------------------
// TCommandButton

const TClassInfo& TCommandButton::StaticClass() {
  static const TClassInfo info = TClassBuilder<TCommandButton, TSpeedButton>("TCommandButton")
                                     .Creatable()
                                     .Property("Images", &TCommandButton::SetImages);
  return info;
}

TCommandButton::TCommandButton(TComponent* AOwner) : TSpeedButton(AOwner) {}

TCommandButton::~TCommandButton() {
  // Withdraws the free notification, so that the image list does not keep a pointer to a destroyed
  // button.
  SetImages(nullptr);
}

void TCommandButton::SetImages(TCustomImageList* images) {
  if (images_ == images) return;
  // The old list must forget the button before the pointer is replaced, or it would go on
  // notifying a button that no longer uses it.
  if (images_) images_->RemoveFreeNotification(this);
  images_ = images;
  if (images_) images_->FreeNotification(this);
}

void TCommandButton::Notification(TComponent* AComponent, TOperation Operation) {
  TSpeedButton::Notification(AComponent, Operation);
  // The list is already being destroyed, so the pointer is just dropped, without a call back into
  // the list.
  if (Operation == opRemove && AComponent == images_) images_ = nullptr;
}

// ---------------------------------------------------------------------------------------
// TDockableToolbarForm

const TClassInfo& TDockableToolbarForm::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TDockableToolbarForm, TDockableForm>("TDockableToolbarForm")
          .Creatable()
          .Resource(DockableToolbarFormFormResource)
          .PublishedFields()
          .Method("ToolbarCmdExecute", &TDockableToolbarForm::ToolbarCmdExecute)
          .Method("ToolbarCmdUpdate", &TDockableToolbarForm::ToolbarCmdUpdate)
          .Method("StayOnTopCmdExecute", &TDockableToolbarForm::StayOnTopCmdExecute)
          .Method("StayOnTopCmdUpdate", &TDockableToolbarForm::StayOnTopCmdUpdate)
          .Method("DockableCmdExecute", &TDockableToolbarForm::DockableCmdExecute)
          .Method("DockableCmdUpdate", &TDockableToolbarForm::DockableCmdUpdate)
          .Method("ZoomWindowCmdExecute", &TDockableToolbarForm::ZoomWindowCmdExecute)
          .Method("ZoomWindowCmdUpdate", &TDockableToolbarForm::ZoomWindowCmdUpdate);
  return info;
}

TDockableToolbarForm::TDockableToolbarForm(TComponent* AOwner) : TDockableForm(AOwner) {
  // Names this class explicitly, so constructing a derived form reads this class's resource here.
  ReadFormResource(StaticClass());
}

// Packs the visible controls from the left edge in index order. Hidden ones take no room: with
// widths 20, 30 (hidden) and 25, the third lands at 20.
void TDockableToolbarForm::ResizeButtons() {
  int left = 0;
  for (int i = 0; i < ToolBar1->ControlCount(); ++i) {
    TControl* button = ToolBar1->Controls(i);
    if (!button->Visible()) continue;
    button->SetLeft(left);
    left += button->Width();
  }
}

void TDockableToolbarForm::ToolbarCmdExecute(TObject*) {
  ToolBar1->SetVisible(!ToolBar1->Visible());
  // Reads the visibility after the flip, so the splitter shows and hides together with the
  // toolbar.
  Splitter1->SetVisible(ToolBar1->Visible());
}

void TDockableToolbarForm::ToolbarCmdUpdate(TObject*) {
  ToolbarCmd->SetChecked(ToolBar1->Visible());
}

void TDockableToolbarForm::StayOnTopCmdExecute(TObject*) {
  SetFormStyle(FormStyle() == fsStayOnTop ? fsNormal : fsStayOnTop);
}

void TDockableToolbarForm::StayOnTopCmdUpdate(TObject*) {
  StayOnTopCmd->SetChecked(FormStyle() == fsStayOnTop);
}

void TDockableToolbarForm::DockableCmdExecute(TObject*) {
  SetDockable(!Dockable());
}

void TDockableToolbarForm::DockableCmdUpdate(TObject*) {
  DockableCmd->SetChecked(Dockable());
}

void TDockableToolbarForm::ZoomWindowCmdExecute(TObject*) {
  // Anything but maximized becomes maximized, so a minimized window is not restored to normal
  // first.
  SetWindowState(WindowState() == wsMaximized ? wsNormal : wsMaximized);
}

void TDockableToolbarForm::ZoomWindowCmdUpdate(TObject*) {
  ZoomWindowCmd->SetChecked(WindowState() == wsMaximized);
}
