// The toolbar: a windowed control along the top of its parent whose child controls are
// its buttons, with the image list the buttons draw from.
#pragma once

#include "vcl/Controls.h"

class TCustomImageList;

class TToolBar : public TWinControl {
 public:
  DECLARE_CLASS_INFO
  explicit TToolBar(TComponent* AOwner);
  ~TToolBar() override;

  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* images);
  // The buttons are the child controls, in order.
  int ButtonCount() const { return ControlCount(); }
  TControl* Buttons(int index) const { return Controls(index); }
  bool Flat() const { return flat_; }
  void SetFlat(bool flat) { flat_ = flat; }

  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TCustomImageList* images_ = nullptr;
  bool flat_ = true;
};
