/*
 * Implements a button that can stay pressed and the link that carries an action's image index to
 * it. Click goes through SetDown, which holds the group rules, before the base class's Click runs,
 * so handlers see the new state. CreateActionLink supplies the link.
 */
#include "vcl/Buttons.h"

const TClassInfo& TSpeedButton::StaticClass() {
  static const TClassInfo info = TClassBuilder<TSpeedButton, TControl>("TSpeedButton")
                                     .Creatable()
                                     .Property("Down", &TSpeedButton::SetDown)
                                     .Property("GroupIndex", &TSpeedButton::SetGroupIndex)
                                     .Property("AllowAllUp", &TSpeedButton::SetAllowAllUp)
                                     .Property("Flat", &TSpeedButton::SetFlat)
                                     .Property("ImageIndex", &TSpeedButton::SetImageIndex);
  return info;
}

namespace {

class TSpeedButtonActionLink : public TControlActionLink {
 public:
  explicit TSpeedButtonActionLink(TSpeedButton* client)
      : TControlActionLink(client), button_(client) {}
  void ImageIndexChanged(int old, int value) override {
    // A button whose index no longer equals the action's old one was set separately and keeps its
    // own.
    if (button_->ImageIndex() == old) button_->SetImageIndex(value);
  }

 protected:
  void TakeValues(const TCustomAction& a, bool onlyDefaults) override {
    TControlActionLink::TakeValues(a, onlyDefaults);
    // With onlyDefaults, an index of 0 or more stays; -1, the initial value, is replaced.
    if (!onlyDefaults || button_->ImageIndex() < 0) button_->SetImageIndex(a.ImageIndex());
  }

 private:
  TSpeedButton* button_;
};

}  // namespace

TSpeedButton::TSpeedButton(TComponent* AOwner) : TControl(AOwner) {
  InitBounds(0, 0, 23, 22);
}

std::unique_ptr<TActionLink> TSpeedButton::CreateActionLink() {
  return std::make_unique<TSpeedButtonActionLink>(this);
}

void TSpeedButton::SetDown(bool down) {
  if (down == down_) return;
  if (!down && groupIndex_ != 0 && !allowAllUp_ && !Loading()) return;  // a group keeps one pressed
  down_ = down;
  if (down && groupIndex_ != 0 && Parent())
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
      // Siblings are released by writing down_ directly: SetDown(false) would return early on them
      // when AllowAllUp is off.
      auto* other = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
      if (other && other != this && other->groupIndex_ == groupIndex_) other->down_ = false;
    }
}

void TSpeedButton::Click() {
  if (!Enabled()) return;  // the user's click
  if (groupIndex_ != 0) {
    if (!down_)
      SetDown(true);
    else if (allowAllUp_)
      SetDown(false);
  }
  TControl::Click();
}
