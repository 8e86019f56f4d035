// Menus: menu items in a tree, popup menus and main menus.
//
// A menu's Items is its invisible root item; the items below it are the menu's
// entries.  Sub-items are listed, not owned: the owner of an item (the form, usually)
// destroys it, and an item that is destroyed leaves its parent and destroys its own
// sub-items.  Delete and Remove only take an item out of its parent.  An index out of
// range, inserting an item that already has a parent, or inserting an item into itself
// raise EMenuError.  A caption of "-" makes the item a separator.
#pragma once

#include <memory>
#include <vector>

#include "vcl/Actions.h"
#include "vcl/Component.h"
#include "vcl/Graphics.h"

class TMenu;
class TControl;
class TCustomImageList;

class EMenuError : public Exception {
 public:
  using Exception::Exception;
};

class TMenuItem : public TComponent {
 public:
  DECLARE_CLASS_INFO
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;

  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& caption) { caption_ = caption; }
  bool IsLine() const { return caption_ == "-"; }
  bool Checked() const { return checked_; }
  bool GetChecked() const { return checked_; }
  void SetChecked(bool checked) { checked_ = checked; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int context) { helpContext_ = context; }
  const AnsiString& Hint() const { return hint_; }
  void SetHint(const AnsiString& hint) { hint_ = hint; }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index) { imageIndex_ = index; }
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut shortCut) { shortCut_ = shortCut; }

  TBasicAction* Action() const { return actionLink_ ? actionLink_->Action() : nullptr; }
  void SetAction(TBasicAction* action);

  const TNotifyEvent& OnClick() const { return onClick_; }
  void SetOnClick(const TNotifyEvent& handler) { onClick_ = handler; }
  // What choosing the item does: when enabled, executes its action (unless OnClick is a
  // handler of the item's own) or runs OnClick.
  virtual void Click();

  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const;
  TMenuItem* operator[](int index) const { return Items(index); }
  void Add(TMenuItem* item) { Insert(Count(), item); }
  void Insert(int index, TMenuItem* item);
  // Takes the sub-item at index out (it is not destroyed).
  void Delete(int index);
  // Takes item out when it is a sub-item; nothing otherwise.
  void Remove(TMenuItem* item);
  int IndexOf(const TMenuItem* item) const;
  // Destroys every sub-item.
  void Clear();
  TMenuItem* Parent() const { return parent_; }
  // Position among the parent's sub-items (-1 without parent); setting it moves the item
  // there, clamped to the parent's range.
  int MenuIndex() const;
  void SetMenuIndex(int index);
  // The menu the item is in, or null.
  TMenu* GetParentMenu() const;

 protected:
  bool InsertResourceChild(TComponent* child, int position) override;
  int IndexOfResourceChild(const TComponent* child) const override;
  bool RequiresResourceContainer() const override { return true; }

 private:
  friend class TMenu;
  AnsiString caption_;
  AnsiString hint_;
  bool checked_ = false;
  bool visible_ = true;
  bool enabled_ = true;
  int helpContext_ = 0;
  int imageIndex_ = -1;
  TShortCut shortCut_ = 0;
  TNotifyEvent onClick_;
  std::unique_ptr<TActionLink> actionLink_;
  std::vector<TMenuItem*> items_;
  TMenuItem* parent_ = nullptr;
  TMenu* menu_ = nullptr;  // set on a menu's root item only
};

// The link of a menu item: every property an action has.
class TMenuActionLink : public TActionLink {
 public:
  explicit TMenuActionLink(TMenuItem* client) : client_(client) {}
  void CaptionChanged(const AnsiString& old, const AnsiString& value) override;
  void HintChanged(const AnsiString& old, const AnsiString& value) override;
  void HelpContextChanged(int old, int value) override;
  void ImageIndexChanged(int old, int value) override;
  void EnabledChanged(bool old, bool value) override;
  void VisibleChanged(bool old, bool value) override;
  void CheckedChanged(bool old, bool value) override;
  void ShortCutChanged(TShortCut old, TShortCut value) override;

 protected:
  void TakeValues(const TCustomAction& action, bool onlyDefaults) override;

 private:
  TMenuItem* client_;
};

class TMenu : public TComponent {
 public:
  DECLARE_CLASS_INFO
  explicit TMenu(TComponent* AOwner);
  ~TMenu() override;

  TMenuItem* Items() const { return items_; }
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* images);

  void Notification(TComponent* AComponent, TOperation Operation) override;

 protected:
  bool InsertResourceChild(TComponent* child, int position) override;
  int IndexOfResourceChild(const TComponent* child) const override;

 private:
  TMenuItem* items_;
  TCustomImageList* images_ = nullptr;
};

class TPopupMenu : public TMenu {
 public:
  DECLARE_CLASS_INFO
  explicit TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}

  // Opens the menu at (x, y): OnPopup runs; the menu remembers where and for which
  // control it was opened (the stand-in shows nothing: a driver then clicks an item).
  void Popup(int x, int y, TControl* component = nullptr);
  TControl* PopupComponent() const { return popupComponent_; }
  TPoint PopupPoint() const { return popupPoint_; }
  int PopupCount() const { return popupCount_; }
  const TNotifyEvent& OnPopup() const { return onPopup_; }
  void SetOnPopup(const TNotifyEvent& handler) { onPopup_ = handler; }
  bool AutoPopup() const { return autoPopup_; }
  void SetAutoPopup(bool autoPopup) { autoPopup_ = autoPopup; }

  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TNotifyEvent onPopup_;
  TControl* popupComponent_ = nullptr;
  TPoint popupPoint_;
  int popupCount_ = 0;
  bool autoPopup_ = true;
};

class TMainMenu : public TMenu {
 public:
  DECLARE_CLASS_INFO
  explicit TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}
};
