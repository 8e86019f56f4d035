// Controls: components with a place on screen, and the windowed controls that contain
// other controls.
//
// Parent and owner are separate.  The owner (usually the form) destroys what it owns;
// the parent shows its child controls, in order, and destroys them when it is
// destroyed itself.  A control leaves its parent's and its owner's lists when it goes,
// whichever destroys it, so no control is freed twice.
//
// Alignment.  A windowed control places its visible aligned children within its client
// rectangle: first the alTop ones (by their Top, ties in child order) from the top
// down, then alBottom from the bottom up, alLeft from the left, alRight from the right,
// and alClient in what is left.  It realigns when its size changes, when a child joins,
// leaves, changes its alignment, visibility or size, and after a resource is read;
// not while it is being read.
//
// OnResize runs when a control's width or height actually changes (not while it is
// being read from a resource).
#pragma once

#include <memory>
#include <vector>

#include "vcl/Actions.h"
#include "vcl/Component.h"
#include "vcl/EnumSet.h"
#include "vcl/Graphics.h"

class TWinControl;
class TPopupMenu;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TEnumSet<TAnchorKind>;

template <>
const std::vector<std::pair<const char*, TAlign>>& EnumNames<TAlign>();
template <>
const std::vector<std::pair<const char*, TAnchorKind>>& EnumNames<TAnchorKind>();

class TControl : public TComponent {
 public:
  DECLARE_CLASS_INFO
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  TWinControl* GetParent() const { return parent_; }
  // Joins parent's children at the end (null: no parent).  Raises EInvalidOperation when
  // parent is the control itself or one of its children.
  virtual void SetParent(TWinControl* parent);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
  void SetTop(int top) { SetBounds(left_, top, width_, height_); }
  void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
  void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
  // Negative sizes count as 0.
  void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return TRect(left_, top_, left_ + width_, top_ + height_); }
  // The area that children and contents use, in the control's own coordinates.
  virtual TRect ClientRect() const { return TRect(0, 0, width_, height_); }
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled) { enabled_ = enabled; }

  const AnsiString& Caption() const { return caption_; }
  virtual void SetCaption(const AnsiString& caption) { caption_ = caption; }
  const AnsiString& Hint() const { return hint_; }
  void SetHint(const AnsiString& hint) { hint_ = hint; }
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool show) { showHint_ = show; }
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int context) { helpContext_ = context; }
  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int order) { tabOrder_ = order; }
  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors anchors) { anchors_ = anchors; }
  TColor Color() const { return color_; }
  void SetColor(TColor color) { color_ = color; }
  TFont* Font() { return &font_; }
  const TFont* Font() const { return &font_; }

  TPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TPopupMenu* menu);

  const TNotifyEvent& OnClick() const { return onClick_; }
  void SetOnClick(const TNotifyEvent& handler) { onClick_ = handler; }
  const TNotifyEvent& OnDblClick() const { return onDblClick_; }
  void SetOnDblClick(const TNotifyEvent& handler) { onDblClick_ = handler; }
  const TNotifyEvent& OnResize() const { return onResize_; }
  void SetOnResize(const TNotifyEvent& handler) { onResize_ = handler; }

  // The action the control shows, or null.
  TBasicAction* Action() const { return actionLink_ ? actionLink_->Action() : nullptr; }
  void SetAction(TBasicAction* action);
  TActionLink* ActionLink() const { return actionLink_.get(); }

  // What a click does: executes the action (unless OnClick is a handler of the
  // control's own) or runs OnClick.  The program's click: it does not look at Enabled
  // (the user cannot click a disabled control; the subclasses' user clicks check it).
  virtual void Click();
  // A double click: OnDblClick.
  virtual void DblClick();
  // A right click at (x, y) in the control: opens the popup menu of the control or of
  // its nearest parent that has one; false when there is none.
  bool ContextPopup(int x, int y);

  void Notification(TComponent* AComponent, TOperation Operation) override;

 protected:
  virtual void Resize();
  // After the width or height changed.
  virtual void SizeChanged() {}
  // Each control kind links the properties it has.
  virtual std::unique_ptr<TActionLink> CreateActionLink();
  bool RequiresResourceContainer() const override { return true; }
  bool Loading() const { return ComponentState().Contains(csLoading); }

  // Lets subclasses start with other sizes and visibility without notifications.
  void InitBounds(int left, int top, int width, int height);
  void InitVisible(bool visible) { visible_ = visible; }
  void InitAlign(TAlign align) { align_ = align; }

 private:
  friend class TWinControl;
  friend class TCustomForm;  // tells controls that their windows exist
  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  bool showHint_ = false;
  bool settingBounds_ = false;
  AnsiString caption_;
  AnsiString hint_;
  int helpContext_ = 0;
  int tabOrder_ = -1;
  TAlign align_ = alNone;
  TAnchors anchors_{akLeft, akTop};
  TColor color_ = clBtnFace;
  TFont font_;
  TPopupMenu* popupMenu_ = nullptr;
  TNotifyEvent onClick_;
  TNotifyEvent onDblClick_;
  TNotifyEvent onResize_;
  std::unique_ptr<TActionLink> actionLink_;
};

// The link of a plain control: caption, hint, help context, enabled, visible.
class TControlActionLink : public TActionLink {
 public:
  explicit TControlActionLink(TControl* client) : client_(client) {}
  void CaptionChanged(const AnsiString& old, const AnsiString& value) override;
  void HintChanged(const AnsiString& old, const AnsiString& value) override;
  void HelpContextChanged(int old, int value) override;
  void EnabledChanged(bool old, bool value) override;
  void VisibleChanged(bool old, bool value) override;

 protected:
  void TakeValues(const TCustomAction& action, bool onlyDefaults) override;
  TControl* Client() const { return client_; }

 private:
  TControl* client_;
};

class TWinControl : public TControl {
 public:
  DECLARE_CLASS_INFO
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  // An index out of range raises EListError.
  TControl* Controls(int index) const;
  int IndexOfControl(const TControl* control) const;
  // Makes control a child at index (clamped; -1: at the end), moving it from its
  // present parent, or within this one.
  void InsertControlAt(TControl* control, int index);
  // The child leaves (it then has no parent).
  void RemoveControl(TControl* control);

  // Places the aligned children now.
  void AlignControls();

 protected:
  void Loaded() override { AlignControls(); }
  void SizeChanged() override { AlignControls(); }
  bool InsertResourceChild(TComponent* child, int position) override;
  int IndexOfResourceChild(const TComponent* child) const override;

 private:
  std::vector<TControl*> controls_;
  bool aligning_ = false;
  bool tearingDown_ = false;
};
