/*
 * Implements controls: published properties, bounds, nesting in a parent, alignment and following
 * an action. A parent's list and its children's parent pointers are changed together by
 * InsertControlAt and RemoveControl. Changes to bounds, visibility, alignment or membership lead
 * to the parent's AlignControls, which calls SetBounds back on the children; the flags
 * settingBounds_ and aligning_ stop that round trip from repeating itself.
 */
#include "vcl/Controls.h"

#include <algorithm>
#include <string>

#include "vcl/Menus.h"

template <>
const std::vector<std::pair<const char*, TAlign>>& EnumNames<TAlign>() {
  static const std::vector<std::pair<const char*, TAlign>> names = {
      {"alNone", alNone}, {"alTop", alTop},     {"alBottom", alBottom},
      {"alLeft", alLeft}, {"alRight", alRight}, {"alClient", alClient},
  };
  return names;
}

template <>
const std::vector<std::pair<const char*, TAnchorKind>>& EnumNames<TAnchorKind>() {
  static const std::vector<std::pair<const char*, TAnchorKind>> names = {
      {"akLeft", akLeft}, {"akTop", akTop}, {"akRight", akRight}, {"akBottom", akBottom}};
  return names;
}

const TClassInfo& TControl::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TControl, TComponent>("TControl")
          .Creatable()
          .Property("Left", &TControl::SetLeft)
          .Property("Top", &TControl::SetTop)
          .Property("Width", &TControl::SetWidth)
          .Property("Height", &TControl::SetHeight)
          .Property("Visible", &TControl::SetVisible)
          .Property("Enabled", &TControl::SetEnabled)
          .Property("Caption", &TControl::SetCaption)
          .Property("Hint", &TControl::SetHint)
          .Property("ShowHint", &TControl::SetShowHint)
          .Property("HelpContext", &TControl::SetHelpContext)
          .Property("TabOrder", &TControl::SetTabOrder)
          .Property("Align", &TControl::SetAlign)
          .Property("Anchors", &TControl::SetAnchors)
          .Property("Color", &TControl::SetColor)
          .Property("Font.Color",
                    [](TControl& c, const TPropValue& v, TPropContext& ctx) {
                      // The dotted font names have no setter on the control, so each converts its
                      // value here and hands it to the control's font.
                      c.Font()->SetColor(TPropConvert<TColor>::From(v, ctx));
                    })
          .Property("Font.Name",
                    [](TControl& c, const TPropValue& v, TPropContext& ctx) {
                      c.Font()->SetName(TPropConvert<AnsiString>::From(v, ctx));
                    })
          .Property("Font.Size",
                    [](TControl& c, const TPropValue& v, TPropContext& ctx) {
                      c.Font()->SetSize(TPropConvert<int>::From(v, ctx));
                    })
          .Property("PopupMenu", &TControl::SetPopupMenu)
          .Property("Action", &TControl::SetAction)
          .Property("OnClick", &TControl::SetOnClick)
          .Property("OnDblClick", &TControl::SetOnDblClick)
          .Property("OnResize", &TControl::SetOnResize);
  return info;
}

const TClassInfo& TWinControl::StaticClass() {
  static const TClassInfo info = TClassBuilder<TWinControl, TControl>("TWinControl").Creatable();
  return info;
}

// --- TControl ------------------------------------------------------------------------

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
  // The link points back to this control, so it goes before the control is taken apart.
  actionLink_.reset();
  if (parent_) parent_->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  // If parent is null here, parent_ is not, because equal values returned above.
  if (parent)
    parent->InsertControlAt(this, -1);
  else
    parent_->RemoveControl(this);
}

// Only stores the four values: no clamping, no alignment and no events.
void TControl::InitBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (settingBounds_) {
    // The parent's alignment corrects a change made just now: the outer call reports.
    InitBounds(left, top, width, height);
    return;
  }
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  // Kept to decide after alignment whether the size really changed. Take a visible alTop control
  // 300 wide in a client area of that width: asked for width 100, it is put back to 300 by the
  // nested call, and if the height is the same nothing is reported.
  int oldWidth = width_, oldHeight = height_;
  InitBounds(left, top, width, height);
  settingBounds_ = true;
  try {
    // When AlignControls is itself the caller, its aligning_ flag makes this call return at once.
    if (parent_ && align_ != alNone) parent_->AlignControls();
  } catch (...) {
    // Left set, the flag would make every later SetBounds store its values without aligning or
    // reporting.
    settingBounds_ = false;
    throw;
  }
  // Cleared before the reports, so a resize handler that calls SetBounds gets a complete call.
  settingBounds_ = false;
  if (width_ != oldWidth || height_ != oldHeight) {
    SizeChanged();
    if (!Loading()) Resize();
  }
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  // Alignment leaves hidden controls out, so the neighbours must close or reopen the gap.
  if (parent_ && align_ != alNone) parent_->AlignControls();
}

void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  // Runs for alNone too, since the others may then take the strip this control gives up.
  if (parent_) parent_->AlignControls();
}

void TControl::SetPopupMenu(TPopupMenu* menu) {
  if (menu == popupMenu_) return;
  if (popupMenu_) RemoveFreeNotification(popupMenu_);
  popupMenu_ = menu;
  // The link lets Notification clear the pointer when a menu with a different owner is destroyed.
  if (popupMenu_) FreeNotification(popupMenu_);
}

void TControl::SetAction(TBasicAction* action) {
  if (!action) {
    actionLink_.reset();
    return;
  }
  if (!actionLink_) actionLink_ = CreateActionLink();
  actionLink_->SetAction(action, Loading());
}

std::unique_ptr<TActionLink> TControl::CreateActionLink() {
  return std::make_unique<TControlActionLink>(this);
}

void TControl::Click() {
  TBasicAction* action = Action();
  // The action runs when the control has no handler of its own, or has the same one as the action.
  // A different OnClick replaces the action's execution.
  if (action && (!onClick_ || onClick_ == action->OnExecute()))
    actionLink_->Execute();
  else if (onClick_)
    onClick_(this);
}

void TControl::DblClick() {
  if (onDblClick_) onDblClick_(this);
}

bool TControl::ContextPopup(int x, int y) {
  // The nearest menu wins, starting with this control and going up through its parents. Popup is
  // given the control that was asked, not the one holding the menu.
  for (TControl* c = this; c; c = c->parent_)
    if (c->popupMenu_) {
      c->popupMenu_->Popup(x, y, this);
      return true;
    }
  return false;
}

void TControl::Resize() {
  if (onResize_) onResize_(this);
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // This also happens when the menu merely leaves an owner it shares with this control.
  if (Operation == opRemove && AComponent == popupMenu_) popupMenu_ = nullptr;
}

// --- TControlActionLink --------------------------------------------------------------

void TControlActionLink::CaptionChanged(const AnsiString& old, const AnsiString& value) {
  // Only a control still showing the action's old value follows it. When the action goes from Open
  // to Load, a control captioned Open changes and one captioned Open file keeps its text. The four
  // methods below apply the same rule.
  if (client_->Caption() == old) client_->SetCaption(value);
}

void TControlActionLink::HintChanged(const AnsiString& old, const AnsiString& value) {
  if (client_->Hint() == old) client_->SetHint(value);
}

void TControlActionLink::HelpContextChanged(int old, int value) {
  if (client_->HelpContext() == old) client_->SetHelpContext(value);
}

void TControlActionLink::EnabledChanged(bool old, bool value) {
  if (client_->Enabled() == old) client_->SetEnabled(value);
}

void TControlActionLink::VisibleChanged(bool old, bool value) {
  if (client_->Visible() == old) client_->SetVisible(value);
}

void TControlActionLink::TakeValues(const TCustomAction& a, bool onlyDefaults) {
  // With onlyDefaults, a value is copied only over one still at its default: empty text, zero, or
  // true for the two flags. A control with caption Go and Enabled false keeps both.
  if (!onlyDefaults || client_->Caption().IsEmpty()) client_->SetCaption(a.Caption());
  if (!onlyDefaults || client_->Hint().IsEmpty()) client_->SetHint(a.Hint());
  if (!onlyDefaults || client_->HelpContext() == 0) client_->SetHelpContext(a.HelpContext());
  if (!onlyDefaults || client_->Enabled()) client_->SetEnabled(a.Enabled());
  if (!onlyDefaults || client_->Visible()) client_->SetVisible(a.Visible());
}

// --- TWinControl ---------------------------------------------------------------------

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // Keeps the removal of each child from realigning those that remain.
  tearingDown_ = true;
  // Children are freed whoever owns them. Each one's destructor calls RemoveControl, which
  // shortens the list and ends the loop.
  while (!controls_.empty())
    controls_.back()->Free();
}

TControl* TWinControl::Controls(int index) const {
  if (index < 0 || index >= ControlCount())
    throw EListError("Control index out of bounds (" + std::to_string(index) + ") in '" +
                     Name().str() + "'");
  return controls_[static_cast<std::size_t>(index)];
}

int TWinControl::IndexOfControl(const TControl* control) const {
  auto it = std::find(controls_.begin(), controls_.end(), control);
  return it == controls_.end() ? -1 : static_cast<int>(it - controls_.begin());
}

void TWinControl::InsertControlAt(TControl* control, int index) {
  if (!control) return;
  // Refuses this control itself and any of its parents, either of which would close a loop in the
  // parent chain.
  for (const TControl* p = this; p; p = p->parent_)
    if (p == control)
      throw EInvalidOperation("'" + control->Name().str() + "' cannot be placed inside itself");
  if (control->parent_ == this) {
    // Moving within the same parent skips RemoveControl and its realignment. The index counts
    // positions without the moved control: in A, B, C, moving A to 2 leaves B, C and then gives B,
    // C, A.
    std::erase(controls_, control);
  } else if (control->parent_) {
    control->parent_->RemoveControl(control);
  }
  int count = ControlCount();
  if (index < 0 || index > count) index = count;
  controls_.insert(controls_.begin() + index, control);
  control->parent_ = this;
  if (control->align_ != alNone) AlignControls();
}

void TWinControl::RemoveControl(TControl* control) {
  if (!control || control->parent_ != this) return;
  std::erase(controls_, control);
  control->parent_ = nullptr;
  if (control->align_ != alNone) AlignControls();
}

void TWinControl::AlignControls() {
  // SetBounds on an aligned child calls back here, and aligning_ turns that call away.
  if (aligning_ || tearingDown_ || Loading() || ComponentState().Contains(csDestroying)) return;
  aligning_ = true;
  // Clears the flag on every way out, including an exception from a handler run by a placement.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{aligning_};
  TRect r = ClientRect();
  // Each kind takes its strip from what the earlier ones left in r. In a 300 by 200 area at 0,0,
  // an alTop control 30 high gets the full width, an alLeft one 50 wide gets 50 by 170 below it,
  // and alClient gets 250 by 170 at 50,30.
  for (TAlign kind : {alTop, alBottom, alLeft, alRight, alClient}) {
    // A separate list, because handlers may change controls_ during placement.
    std::vector<TControl*> group;
    for (TControl* c : controls_)
      if (c->align_ == kind && c->visible_) group.push_back(c);
    // Sorts by present position, outermost first. Far edges are negated: bottoms at 200 and 180
    // give -200 and -180, so the lower control is placed first.
    auto key = [kind](const TControl* c) {
      switch (kind) {
        case alTop:
          return c->top_;
        case alBottom:
          return -(c->top_ + c->height_);
        case alLeft:
          return c->left_;
        case alRight:
          return -(c->left_ + c->width_);
        default:
          return 0;
      }
    };
    // Stable, so controls with equal keys keep their order in the parent's list.
    std::stable_sort(group.begin(), group.end(),
                     [&](const TControl* a, const TControl* b) { return key(a) < key(b); });
    for (TControl* c : group) {
      // A handler run by one placement may take a later control away.
      if (IndexOfControl(c) < 0) continue;
      // Strips may use up more than the area: a 50 high alTop control in a height of 40 leaves
      // -10, taken as 0.
      int w = std::max(0, r.Width()), h = std::max(0, r.Height());
      switch (kind) {
        case alTop:
          c->SetBounds(r.Left, r.Top, w, c->height_);
          // Read again after SetBounds, so a height changed by a resize handler counts.
          r.Top += c->height_;
          break;
        case alBottom:
          c->SetBounds(r.Left, r.Bottom - c->height_, w, c->height_);
          r.Bottom -= c->height_;
          break;
        case alLeft:
          c->SetBounds(r.Left, r.Top, c->width_, h);
          r.Left += c->width_;
          break;
        case alRight:
          c->SetBounds(r.Right - c->width_, r.Top, c->width_, h);
          r.Right -= c->width_;
          break;
        default:
          // r is not reduced, so several alClient controls get the same rectangle.
          c->SetBounds(r.Left, r.Top, w, h);
          break;
      }
    }
  }
}

bool TWinControl::InsertResourceChild(TComponent* child, int position) {
  auto* control = dynamic_cast<TControl*>(child);
  // For null or a component that is not a control, nothing changes and the answer is false.
  if (!control) return false;
  InsertControlAt(control, position);
  return true;
}

int TWinControl::IndexOfResourceChild(const TComponent* child) const {
  auto* control = dynamic_cast<const TControl*>(child);
  return control ? IndexOfControl(control) : -1;
}
