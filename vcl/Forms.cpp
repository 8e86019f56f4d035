/*
 * Takes top-level windows through creation, first showing, activation, hiding, closing and
 * destruction. Visibility changes go through SetVisible, which raises the form's events and keeps
 * the Screen's active form in step. While a resource is loading it only stores the flag, and
 * Loaded does the showing afterwards. Both paths share FirstShow, which shownBefore_ limits to one
 * run per form. Screen and Application may be null, so they are tested before each use.
 */
#include "vcl/Forms.h"

#include "vcl/Application.h"

template <>
const std::vector<std::pair<const char*, TPosition>>& EnumNames<TPosition>() {
  static const std::vector<std::pair<const char*, TPosition>> names = {
      {"poDesigned", poDesigned},
      {"poDefault", poDefault},
      {"poDefaultPosOnly", poDefaultPosOnly},
      {"poDefaultSizeOnly", poDefaultSizeOnly},
      {"poScreenCenter", poScreenCenter},
      {"poDesktopCenter", poDesktopCenter},
      {"poMainFormCenter", poMainFormCenter},
      {"poOwnerFormCenter", poOwnerFormCenter},
  };
  return names;
}

template <>
const std::vector<std::pair<const char*, TFormStyle>>& EnumNames<TFormStyle>() {
  static const std::vector<std::pair<const char*, TFormStyle>> names = {
      {"fsNormal", fsNormal},
      {"fsMDIChild", fsMDIChild},
      {"fsMDIForm", fsMDIForm},
      {"fsStayOnTop", fsStayOnTop}};
  return names;
}

template <>
const std::vector<std::pair<const char*, TWindowState>>& EnumNames<TWindowState>() {
  static const std::vector<std::pair<const char*, TWindowState>> names = {
      {"wsNormal", wsNormal}, {"wsMinimized", wsMinimized}, {"wsMaximized", wsMaximized}};
  return names;
}

const TClassInfo& TCustomForm::StaticClass() {
  static const TClassInfo info = TClassBuilder<TCustomForm, TWinControl>("TCustomForm")
                                     .Creatable()
                                     .Property("Position", &TCustomForm::SetPosition)
                                     .Property("FormStyle", &TCustomForm::SetFormStyle)
                                     .Property("WindowState", &TCustomForm::SetWindowState)
                                     .Property("PixelsPerInch", &TCustomForm::SetPixelsPerInch)
                                     .Property("TextHeight", &TCustomForm::SetTextHeight)
                                     .Property("ClientWidth", &TCustomForm::SetClientWidth)
                                     .Property("ClientHeight", &TCustomForm::SetClientHeight)
                                     .Property("OnClose", &TCustomForm::SetOnClose)
                                     .Property("OnShow", &TCustomForm::SetOnShow)
                                     .Property("OnHide", &TCustomForm::SetOnHide)
                                     .Property("OnActivate", &TCustomForm::SetOnActivate)
                                     .Property("OnDeactivate", &TCustomForm::SetOnDeactivate);
  return info;
}

const TClassInfo& TForm::StaticClass() {
  static const TClassInfo info = TClassBuilder<TForm, TCustomForm>("TForm").Creatable();
  return info;
}

namespace {
constexpr int kFrame = 4;
constexpr int kCaption = 19;
}  // namespace

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
  InitVisible(false);
  InitBounds(0, 0, 320, 240);
  if (Screen) Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
  // A form deleted without Free had no BeforeDestruction: its listeners hear of it here.
  if (Screen && !destroyAnnounced_) Screen->FormDestroying(this);
  // A Release may still be queued for this form; left there, it would later free an object that is
  // already gone.
  if (Application) Application->CancelRelease(this);
  if (Screen) Screen->RemoveForm(this);
}

void TCustomForm::BeforeDestruction() {
  TWinControl::BeforeDestruction();
  // Keeps the destructor from announcing the same form a second time.
  destroyAnnounced_ = true;
  if (Screen) Screen->FormDestroying(this);
}

TRect TCustomForm::ClientRect() const {
  // The initial 320 by 240 bounds give a client area of 312 by 213. A form smaller than its own
  // frame gets 0 rather than a negative size.
  return TRect(0, 0, std::max(0, Width() - 2 * kFrame),
               std::max(0, Height() - 2 * kFrame - kCaption));
}

void TCustomForm::SetClientWidth(int width) {
  SetWidth(width + 2 * kFrame);
}

void TCustomForm::SetClientHeight(int height) {
  // Reverses ClientRect: a client height of 213 becomes 213 + 8 + 19 = 240.
  SetHeight(height + 2 * kFrame + kCaption);
}

void TCustomForm::SetVisible(bool visible) {
  // Setting the same value again raises no events and does not activate the form, which is why
  // Show calls BringToFront itself.
  if (visible == Visible()) return;
  TWinControl::SetVisible(visible);
  if (Loading()) return;
  if (visible) {
    // Comes before OnShow, so the handler finds the form already centred and its controls already
    // notified.
    if (!shownBefore_) FirstShow();
    if (onShow_) onShow_(this);
    BringToFront();
  } else {
    if (onHide_) onHide_(this);
    // Visible() is already false here, so the Screen can pass over this form when it looks for the
    // next active one.
    if (Screen) Screen->FormHidden(this);
  }
}

void TCustomForm::Loaded() {
  TWinControl::Loaded();
  // Visible = true read from a resource showed nothing while the form was loading.
  if (Visible() && !shownBefore_) {
    FirstShow();
    if (onShow_) onShow_(this);
    BringToFront();
  }
}

void TCustomForm::Show() {
  SetVisible(true);
  BringToFront();
}

void TCustomForm::FirstShow() {
  // Set before any notice goes out, so a resize handler that hides and shows the form again does
  // not start a second first showing.
  shownBefore_ = true;
  // On a 1024 by 768 screen, a 320 by 240 form goes to 352, 264. Any other position leaves the
  // bounds as they are.
  if (position_ == poScreenCenter && Screen)
    SetBounds((Screen->Width() - Width()) / 2, (Screen->Height() - Height()) / 2, Width(),
              Height());
  NotifyWindowsCreated(this);
}

void TCustomForm::NotifyWindowsCreated(TWinControl* parent) {
  // Parents before children; a handler may take controls away, so each child is looked
  // at again before its own children are.
  for (int i = 0; i < parent->ControlCount(); ++i) {
    auto* child = dynamic_cast<TWinControl*>(parent->Controls(i));
    if (!child) continue;
    child->Resize();
    // After Resize the child may be removed or even deleted, so the pointer is only compared, not
    // followed, until it is found again at the same index.
    if (i < parent->ControlCount() && parent->Controls(i) == child) NotifyWindowsCreated(child);
  }
}

void TCustomForm::Close() {
  TCloseAction action = caHide;
  if (onClose_) onClose_(this, action);
  switch (action) {
    case caHide:
      Hide();
      break;
    case caFree:
      Release();
      break;
    // Only the state is stored: the form stays visible and OnHide is not raised.
    case caMinimize:
      SetWindowState(wsMinimized);
      break;
    case caNone:
      break;
  }
}

void TCustomForm::Release() {
  if (Application)
    Application->QueueRelease(this);
  else
    Free();
}

bool TCustomForm::Active() const {
  return Screen && Screen->ActiveForm() == this;
}

void TCustomForm::BringToFront() {
  if (Visible() && Screen) Screen->Activate(this);
}
