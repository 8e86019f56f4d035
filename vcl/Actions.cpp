/*
 * Keeps actions, the links that follow them and the lists that order them pointing at each other
 * correctly while any of them comes or goes. A link and its action hold plain pointers to each
 * other, as do an action and its list, so both sides are changed together and each destructor
 * clears the other side. A changed property is stored first and then passed to the links through
 * ForEachLink. Execution travels the other way: a link calls its action, which refreshes itself
 * through Update before it decides whether to run its handler.
 */
#include "vcl/Actions.h"

#include <algorithm>
#include <string>

#include "vcl/ImageList.h"

const TClassInfo& TBasicAction::StaticClass() {
  static const TClassInfo info = TClassBuilder<TBasicAction, TComponent>("TBasicAction")
                                     .Creatable()
                                     .Property("OnExecute", &TBasicAction::SetOnExecute)
                                     .Property("OnUpdate", &TBasicAction::SetOnUpdate);
  return info;
}

const TClassInfo& TContainedAction::StaticClass() {
  static const TClassInfo info = TClassBuilder<TContainedAction, TBasicAction>("TContainedAction")
                                     .Creatable()
                                     .Property("Category", &TContainedAction::SetCategory)
                                     .Property("ActionList", &TContainedAction::SetActionList);
  return info;
}

const TClassInfo& TCustomAction::StaticClass() {
  // Built once, on the first call. The properties are bound to the setters and not to the fields,
  // so a value written through this description also reaches the links.
  static const TClassInfo info = TClassBuilder<TCustomAction, TContainedAction>("TCustomAction")
                                     .Creatable()
                                     .Property("Caption", &TCustomAction::SetCaption)
                                     .Property("Hint", &TCustomAction::SetHint)
                                     .Property("ImageIndex", &TCustomAction::SetImageIndex)
                                     .Property("HelpContext", &TCustomAction::SetHelpContext)
                                     .Property("Checked", &TCustomAction::SetChecked)
                                     .Property("Enabled", &TCustomAction::SetEnabled)
                                     .Property("Visible", &TCustomAction::SetVisible)
                                     .Property("ShortCut", &TCustomAction::SetShortCut);
  return info;
}

const TClassInfo& TAction::StaticClass() {
  static const TClassInfo info = TClassBuilder<TAction, TCustomAction>("TAction").Creatable();
  return info;
}

const TClassInfo& TActionList::StaticClass() {
  static const TClassInfo info = TClassBuilder<TActionList, TComponent>("TActionList")
                                     .Creatable()
                                     .Property("Images", &TActionList::SetImages);
  return info;
}

// --- links -------------------------------------------------------------------------

TActionLink::~TActionLink() {
  // Without this the action would keep a dangling pointer and call it at the next property change.
  if (action_) std::erase(action_->links_, this);
}

void TActionLink::SetAction(TBasicAction* action, bool onlyDefaults) {
  // A link joins only when the action differs, so it stands at most once in links_ and hears each
  // change once.
  if (action_ != action) {
    // Listed with the new action first: should that fail, the link is as it was, and an
    // action never ends without telling a link that points to it.
    if (action) action->links_.push_back(this);
    if (action_) std::erase(action_->links_, this);
    action_ = action;
  }
  // Runs even when the action stayed the same, so setting it again takes the values afresh. The
  // cast gives null for no action and for one that is not a TCustomAction; the client then keeps
  // what it shows.
  if (auto* custom = dynamic_cast<TCustomAction*>(action_)) TakeValues(*custom, onlyDefaults);
}

bool TActionLink::Execute() {
  return action_ && action_->Execute();
}

// --- TBasicAction --------------------------------------------------------------------

TBasicAction::TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}

TBasicAction::~TBasicAction() {
  // The links belong to their clients, so they are only detached here; a later Execute on them
  // returns false.
  for (TActionLink* link : links_)
    link->action_ = nullptr;
  links_.clear();
}

// Compares addresses only and never follows the pointer, so ForEachLink can ask about a link that
// was destroyed during its walk.
bool TBasicAction::IsLinked(const TActionLink* link) const {
  return std::find(links_.begin(), links_.end(), link) != links_.end();
}

bool TBasicAction::Execute() {
  if (!onExecute_) return false;
  onExecute_(this);
  return true;
}

bool TBasicAction::Update() {
  if (!onUpdate_) return false;
  onUpdate_(this);
  return true;
}

// --- TContainedAction ----------------------------------------------------------------

TContainedAction::TContainedAction(TComponent* AOwner) : TBasicAction(AOwner) {}

TContainedAction::~TContainedAction() {
  // Takes the action out of its list, which would otherwise keep a pointer to freed memory.
  SetActionList(nullptr);
}

void TContainedAction::SetActionList(TActionList* list) {
  // Joining the same list again changes nothing, so the action keeps its position and does not
  // move to the end.
  if (list == actionList_) return;
  if (actionList_) std::erase(actionList_->actions_, this);
  actionList_ = list;
  if (actionList_) actionList_->actions_.push_back(this);
}

int TContainedAction::Index() const {
  return actionList_ ? actionList_->IndexOf(this) : -1;
}

void TContainedAction::SetIndex(int index) {
  if (!actionList_) return;
  auto& list = actionList_->actions_;
  std::erase(list, this);
  // Clamped after the removal, against the shortened list. With A, B, C, moving A to 5 leaves B,
  // C, clamps to 2 and gives B, C, A; moving A to 1 gives B, A, C.
  index = std::clamp(index, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + index, this);
}

// --- TCustomAction -------------------------------------------------------------------

TCustomAction::TCustomAction(TComponent* AOwner) : TContainedAction(AOwner) {}

void TCustomAction::SetCaption(const AnsiString& caption) {
  // An equal value stops here, so a link that writes the same caption back does not start another
  // round of notifications.
  if (caption == caption_) return;
  // The old text is saved before it is overwritten because the links are given both values; the
  // copy only shares the buffer. The other non-boolean setters follow the same pattern.
  AnsiString old = caption_;
  caption_ = caption;
  ForEachLink([&](TActionLink& l) { l.CaptionChanged(old, caption); });
}

void TCustomAction::SetHint(const AnsiString& hint) {
  if (hint == hint_) return;
  AnsiString old = hint_;
  hint_ = hint;
  ForEachLink([&](TActionLink& l) { l.HintChanged(old, hint); });
}

void TCustomAction::SetImageIndex(int index) {
  if (index == imageIndex_) return;
  int old = imageIndex_;
  imageIndex_ = index;
  ForEachLink([&](TActionLink& l) { l.ImageIndexChanged(old, index); });
}

void TCustomAction::SetHelpContext(int context) {
  if (context == helpContext_) return;
  int old = helpContext_;
  helpContext_ = context;
  ForEachLink([&](TActionLink& l) { l.HelpContextChanged(old, context); });
}

void TCustomAction::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  // Past the equality test the old state can only be the opposite one, so it needs no saved copy.
  ForEachLink([&](TActionLink& l) { l.CheckedChanged(!checked, checked); });
}

void TCustomAction::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  ForEachLink([&](TActionLink& l) { l.EnabledChanged(!enabled, enabled); });
}

void TCustomAction::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  ForEachLink([&](TActionLink& l) { l.VisibleChanged(!visible, visible); });
}

void TCustomAction::SetShortCut(TShortCut shortCut) {
  if (shortCut == shortCut_) return;
  TShortCut old = shortCut_;
  shortCut_ = shortCut;
  ForEachLink([&](TActionLink& l) { l.ShortCutChanged(old, shortCut); });
}

bool TCustomAction::Execute() {
  // Comes before the test because an OnUpdate handler may change enabled_; the decision then rests
  // on the fresh state. A disabled action returns false even when it has an OnExecute handler.
  Update();
  return enabled_ && TBasicAction::Execute();
}

// --- TActionList ---------------------------------------------------------------------

TActionList::TActionList(TComponent* AOwner) : TComponent(AOwner) {}

TActionList::~TActionList() {
  // The list does not free its actions. Their back pointers are cleared so that an action
  // outliving the list does not reach into it from its own destructor.
  for (TContainedAction* a : actions_)
    a->actionList_ = nullptr;
  actions_.clear();
  SetImages(nullptr);
}

TContainedAction* TActionList::Actions(int index) const {
  if (index < 0 || index >= ActionCount())
    throw EListError("Action index out of bounds (" + std::to_string(index) + ") in '" +
                     Name().str() + "'");
  return actions_[static_cast<std::size_t>(index)];
}

int TActionList::IndexOf(const TContainedAction* action) const {
  auto it = std::find(actions_.begin(), actions_.end(), action);
  return it == actions_.end() ? -1 : static_cast<int>(it - actions_.begin());
}

void TActionList::SetImages(TCustomImageList* images) {
  if (images == images_) return;
  // The notification asked for on the old image list is withdrawn before the new one is
  // registered, so only the current list is watched.
  if (images_) RemoveFreeNotification(images_);
  images_ = images;
  if (images_) FreeNotification(images_);
}

void TActionList::UpdateActions() {
  // OnUpdate handlers may move actions between lists; walk a copy and skip leavers.
  std::vector<TContainedAction*> snapshot = actions_;
  // An action that joins during the walk is not in the copy and waits for the next call. One that
  // was destroyed has left actions_, and IndexOf looks for its address without following it.
  for (TContainedAction* a : snapshot)
    if (IndexOf(a) >= 0) a->Update();
}

void TActionList::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // The image list is going away, so the pointer is just dropped.
  if (Operation == opRemove && AComponent == images_) images_ = nullptr;
}

bool TActionList::InsertResourceChild(TComponent* child, int position) {
  auto* action = dynamic_cast<TContainedAction*>(child);
  if (!action) return false;
  action->SetActionList(this);
  // SetActionList has put a newcomer at the end, and a negative position leaves it there. Position
  // 0 moves it to the front.
  if (position >= 0) action->SetIndex(position);
  return true;
}

int TActionList::IndexOfResourceChild(const TComponent* child) const {
  auto* action = dynamic_cast<const TContainedAction*>(child);
  // A child that is not an action gives -1, the same answer as an action outside this list.
  return action ? IndexOf(action) : -1;
}
