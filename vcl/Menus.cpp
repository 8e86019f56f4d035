/*
 * Keeps menu items in a tree in which a parent lists its sub-items and a sub-item points back at
 * its parent. Insert and Delete change both sides together, and a destroyed item takes itself out
 * of its parent's list. A menu holds its tree through a root item it creates, and hands resource
 * children on to that root. An action reaches an item through a TMenuActionLink, which copies
 * property changes to the item and runs the action on Click.
 */
#include "vcl/Menus.h"

#include <algorithm>
#include <string>

#include "vcl/Controls.h"
#include "vcl/ImageList.h"

// Built once, on the first call; each property name is tied to the setter that takes its value.
const TClassInfo& TMenuItem::StaticClass() {
  static const TClassInfo info = TClassBuilder<TMenuItem, TComponent>("TMenuItem")
                                     .Creatable()
                                     .Property("Caption", &TMenuItem::SetCaption)
                                     .Property("Checked", &TMenuItem::SetChecked)
                                     .Property("Visible", &TMenuItem::SetVisible)
                                     .Property("Enabled", &TMenuItem::SetEnabled)
                                     .Property("HelpContext", &TMenuItem::SetHelpContext)
                                     .Property("Hint", &TMenuItem::SetHint)
                                     .Property("ImageIndex", &TMenuItem::SetImageIndex)
                                     .Property("ShortCut", &TMenuItem::SetShortCut)
                                     .Property("Action", &TMenuItem::SetAction)
                                     .Property("OnClick", &TMenuItem::SetOnClick);
  return info;
}

const TClassInfo& TMenu::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TMenu, TComponent>("TMenu").Creatable().Property("Images", &TMenu::SetImages);
  return info;
}

const TClassInfo& TPopupMenu::StaticClass() {
  static const TClassInfo info = TClassBuilder<TPopupMenu, TMenu>("TPopupMenu")
                                     .Creatable()
                                     .Property("AutoPopup", &TPopupMenu::SetAutoPopup)
                                     .Property("OnPopup", &TPopupMenu::SetOnPopup);
  return info;
}

const TClassInfo& TMainMenu::StaticClass() {
  static const TClassInfo info = TClassBuilder<TMainMenu, TMenu>("TMainMenu").Creatable();
  return info;
}

// --- TMenuItem -----------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

// The link points back at this item, so it goes first. Leaving the parent keeps a dangling pointer
// out of its list. Clear then destroys the sub-items, whose destructors call Remove on this item
// while items_ still exists.
TMenuItem::~TMenuItem() {
  actionLink_.reset();
  if (parent_) parent_->Remove(this);
  Clear();
}

void TMenuItem::SetAction(TBasicAction* action) {
  if (!action) {
    actionLink_.reset();
    return;
  }
  // The link is made for the first action and reused for later ones; it is told whether the item
  // is still loading.
  if (!actionLink_) actionLink_ = std::make_unique<TMenuActionLink>(this);
  actionLink_->SetAction(action, ComponentState().Contains(csLoading));
}

void TMenuItem::Click() {
  if (!enabled_) return;
  TBasicAction* action = Action();
  // An OnClick equal to the action's OnExecute does not count as the item's own handler, so the
  // action runs through its link. Action() is non-null only when actionLink_ exists, so the link
  // needs no check.
  if (action && (!onClick_ || onClick_ == action->OnExecute()))
    actionLink_->Execute();
  else if (onClick_)
    onClick_(this);
}

TMenuItem* TMenuItem::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EMenuError("Menu index out of range (" + std::to_string(index) + ") in '" + Name().str() +
                     "'");
  return items_[static_cast<std::size_t>(index)];
}

void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item) throw EMenuError("No menu item to insert into '" + Name().str() + "'");
  // A menu's root has no parent but has menu_ set, so the second test keeps a root from becoming a
  // sub-item.
  if (item->parent_ || item->menu_)
    throw EMenuError("Menu item '" + item->Name().str() + "' is already in a menu");
  // Climbs from this item to its root: putting an ancestor below itself would close a loop that
  // GetParentMenu could not leave.
  for (const TMenuItem* p = this; p; p = p->parent_)
    if (p == item)
      throw EMenuError("Menu item '" + item->Name().str() + "' cannot be inserted into itself");
  if (index < 0 || index > Count())
    throw EMenuError("Menu index out of range (" + std::to_string(index) + ") in '" + Name().str() +
                     "'");
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
}

void TMenuItem::Delete(int index) {
  TMenuItem* item = Items(index);
  items_.erase(items_.begin() + index);
  item->parent_ = nullptr;
}

void TMenuItem::Remove(TMenuItem* item) {
  int index = IndexOf(item);
  if (index >= 0) Delete(index);
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TMenuItem::Clear() {
  // Free runs the sub-item's destructor, which takes it out of items_; that is what ends the loop.
  while (!items_.empty())
    items_.back()->Free();
}

int TMenuItem::MenuIndex() const {
  return parent_ ? parent_->IndexOf(this) : -1;
}

void TMenuItem::SetMenuIndex(int index) {
  if (!parent_) return;
  auto& siblings = parent_->items_;
  // The index counts positions after the item is taken out: moving A to 2 in A B C D gives B C A
  // D, and 9 is clamped to 3, the end.
  std::erase(siblings, this);
  index = std::clamp(index, 0, static_cast<int>(siblings.size()));
  siblings.insert(siblings.begin() + index, this);
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* root = this;
  while (root->parent_)
    root = root->parent_;
  return root->menu_;
}

bool TMenuItem::InsertResourceChild(TComponent* child, int position) {
  auto* item = dynamic_cast<TMenuItem*>(child);
  if (!item) return false;
  // A negative position appends and one past the end is cut to Count(), so Insert raises no range
  // error: 7 among 3 sub-items becomes 3.
  Insert(position < 0 ? Count() : std::min(position, Count()), item);
  return true;
}

int TMenuItem::IndexOfResourceChild(const TComponent* child) const {
  auto* item = dynamic_cast<const TMenuItem*>(child);
  return item ? IndexOf(item) : -1;
}

// --- TMenuActionLink -----------------------------------------------------------------

void TMenuActionLink::CaptionChanged(const AnsiString& old, const AnsiString& value) {
  // The item follows the action only while it still has the action's old value: when the caption
  // goes from Open to Close, an item reading Open changes and one reading Open file keeps its
  // text. The other handlers below work alike.
  if (client_->Caption() == old) client_->SetCaption(value);
}
void TMenuActionLink::HintChanged(const AnsiString& old, const AnsiString& value) {
  if (client_->Hint() == old) client_->SetHint(value);
}
void TMenuActionLink::HelpContextChanged(int old, int value) {
  if (client_->HelpContext() == old) client_->SetHelpContext(value);
}
void TMenuActionLink::ImageIndexChanged(int old, int value) {
  if (client_->ImageIndex() == old) client_->SetImageIndex(value);
}
void TMenuActionLink::EnabledChanged(bool old, bool value) {
  if (client_->Enabled() == old) client_->SetEnabled(value);
}
void TMenuActionLink::VisibleChanged(bool old, bool value) {
  if (client_->Visible() == old) client_->SetVisible(value);
}
void TMenuActionLink::CheckedChanged(bool old, bool value) {
  if (client_->Checked() == old) client_->SetChecked(value);
}
void TMenuActionLink::ShortCutChanged(TShortCut old, TShortCut value) {
  if (client_->ShortCut() == old) client_->SetShortCut(value);
}

// With onlyDefaults, a value that differs from the item's initial one stays: ImageIndex 5 is kept,
// -1 takes the action's, and a disabled item stays disabled.
void TMenuActionLink::TakeValues(const TCustomAction& a, bool onlyDefaults) {
  if (!onlyDefaults || client_->Caption().IsEmpty()) client_->SetCaption(a.Caption());
  if (!onlyDefaults || client_->Hint().IsEmpty()) client_->SetHint(a.Hint());
  if (!onlyDefaults || client_->HelpContext() == 0) client_->SetHelpContext(a.HelpContext());
  if (!onlyDefaults || client_->ImageIndex() < 0) client_->SetImageIndex(a.ImageIndex());
  if (!onlyDefaults || client_->Enabled()) client_->SetEnabled(a.Enabled());
  if (!onlyDefaults || client_->Visible()) client_->SetVisible(a.Visible());
  if (!onlyDefaults || !client_->Checked()) client_->SetChecked(a.Checked());
  if (!onlyDefaults || client_->ShortCut() == 0) client_->SetShortCut(a.ShortCut());
}

// --- TMenu ---------------------------------------------------------------------------

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), items_(New<TMenuItem>(nullptr)) {
  items_->menu_ = this;
}

// The root was created without an owner, so the menu must free it; the root's destructor then
// destroys the sub-items.
TMenu::~TMenu() {
  SetImages(nullptr);
  items_->Free();
}

void TMenu::SetImages(TCustomImageList* images) {
  if (images == images_) return;
  if (images_) RemoveFreeNotification(images_);
  images_ = images;
  // Asks to be told when the list is destroyed, so that Notification can clear images_ before it
  // dangles.
  if (images_) FreeNotification(images_);
}

void TMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == images_) images_ = nullptr;
}

bool TMenu::InsertResourceChild(TComponent* child, int position) {
  return items_->InsertResourceChild(child, position);
}

int TMenu::IndexOfResourceChild(const TComponent* child) const {
  return items_->IndexOfResourceChild(child);
}

// --- TPopupMenu ----------------------------------------------------------------------

void TPopupMenu::Popup(int x, int y, TControl* component) {
  if (popupComponent_ && popupComponent_ != component) RemoveFreeNotification(popupComponent_);
  popupComponent_ = component;
  if (component) FreeNotification(component);
  popupPoint_ = {x, y};
  ++popupCount_;
  // Runs last, so that the handler already sees the new component, point and count.
  if (onPopup_) onPopup_(this);
}

void TPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TMenu::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == popupComponent_) popupComponent_ = nullptr;
}
