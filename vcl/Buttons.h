// Speed buttons: the flat buttons of toolbars, which can stay pressed.
//
// Down can be set whatever the group.  Buttons with the same non-zero GroupIndex under
// one parent form a group: pressing one releases the others, and the pressed one of a
// group comes up again only when AllowAllUp is set.  A click (Click, as a user would)
// on a grouped button presses it (or, with AllowAllUp, releases a pressed one), then
// executes the action or runs OnClick; a disabled button ignores it.  A button linked to an action
// also follows the action's image index.
#pragma once

#include "vcl/Controls.h"

class TSpeedButton : public TControl {
 public:
  DECLARE_CLASS_INFO
  explicit TSpeedButton(TComponent* AOwner);

  bool Down() const { return down_; }
  bool GetDown() const { return down_; }
  void SetDown(bool down);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int index) { groupIndex_ = index; }
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool allow) { allowAllUp_ = allow; }
  bool Flat() const { return flat_; }
  void SetFlat(bool flat) { flat_ = flat; }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index) { imageIndex_ = index; }

  void Click() override;

 protected:
  std::unique_ptr<TActionLink> CreateActionLink() override;

 private:
  bool down_ = false;
  int groupIndex_ = 0;
  bool allowAllUp_ = false;
  bool flat_ = false;
  int imageIndex_ = -1;
};
