// Forms: the top-level windows.
//
// A form starts hidden.  Show makes it visible and the Screen's active form; Hide (and
// Close, whose default is to hide) makes it invisible, and when it was the active form
// the most recently active form that is still visible becomes active, or none.  Forms
// join the Screen's list when they are created and leave it when they are destroyed.
//
// A form's client area is its bounds less a 4-pixel frame on each side and a 19-pixel
// caption.  The first time a form is shown, its windowed controls get a resize notice
// (OnResize), as the platform's do when their windows are created.  poScreenCenter
// centres the form on the Screen at that first showing.  FormStyle and WindowState are
// kept for the host to read; the stand-in has no separate stay-on-top order.  A form
// whose resource sets Visible = true is shown (and active) once the resource is read.
#pragma once

#include "vcl/Controls.h"

enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

template <>
const std::vector<std::pair<const char*, TPosition>>& EnumNames<TPosition>();
template <>
const std::vector<std::pair<const char*, TFormStyle>>& EnumNames<TFormStyle>();
template <>
const std::vector<std::pair<const char*, TWindowState>>& EnumNames<TWindowState>();

using TCloseEvent = TClosure<TObject*, TCloseAction&>;

class TCustomForm : public TWinControl {
 public:
  DECLARE_CLASS_INFO
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;
  // Tells the Screen's destroy listeners that the form goes.
  void BeforeDestruction() override;

  // Visible, then the active form.
  void Show();
  void Hide() { SetVisible(false); }
  void SetVisible(bool visible) override;
  // OnClose decides (caHide unless it says otherwise): caHide hides, caFree releases the
  // form, caMinimize minimizes it, caNone does nothing.
  void Close();
  // Frees the form at the Application's next Idle or ProcessMessages, outside the
  // handlers that are running now.  Without Application it is freed at once.
  void Release();
  // The Screen's active form is this one.
  bool Active() const;
  // Makes a visible form the active one.
  void BringToFront();

  TRect ClientRect() const override;
  void SetClientWidth(int width);
  void SetClientHeight(int height);

  TPosition Position() const { return position_; }
  void SetPosition(TPosition position) { position_ = position; }
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle style) { formStyle_ = style; }
  TWindowState WindowState() const { return windowState_; }
  void SetWindowState(TWindowState state) { windowState_ = state; }
  int PixelsPerInch() const { return pixelsPerInch_; }
  void SetPixelsPerInch(int ppi) { pixelsPerInch_ = ppi; }
  int TextHeight() const { return textHeight_; }
  void SetTextHeight(int height) { textHeight_ = height; }

  const TCloseEvent& OnClose() const { return onClose_; }
  void SetOnClose(const TCloseEvent& handler) { onClose_ = handler; }
  const TNotifyEvent& OnShow() const { return onShow_; }
  void SetOnShow(const TNotifyEvent& handler) { onShow_ = handler; }
  const TNotifyEvent& OnHide() const { return onHide_; }
  void SetOnHide(const TNotifyEvent& handler) { onHide_ = handler; }
  const TNotifyEvent& OnActivate() const { return onActivate_; }
  void SetOnActivate(const TNotifyEvent& handler) { onActivate_ = handler; }
  const TNotifyEvent& OnDeactivate() const { return onDeactivate_; }
  void SetOnDeactivate(const TNotifyEvent& handler) { onDeactivate_ = handler; }

 protected:
  bool RequiresResourceContainer() const override { return false; }
  void Loaded() override;

 private:
  friend class TScreen;
  void FirstShow();
  static void NotifyWindowsCreated(TWinControl* parent);

  TPosition position_ = poDesigned;
  TFormStyle formStyle_ = fsNormal;
  TWindowState windowState_ = wsNormal;
  int pixelsPerInch_ = 96;
  int textHeight_ = 13;
  bool shownBefore_ = false;
  bool destroyAnnounced_ = false;
  TCloseEvent onClose_;
  TNotifyEvent onShow_;
  TNotifyEvent onHide_;
  TNotifyEvent onActivate_;
  TNotifyEvent onDeactivate_;
};

class TForm : public TCustomForm {
 public:
  DECLARE_CLASS_INFO
  explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
};
