// Check boxes and group boxes.
//
// A check box runs OnClick whenever Checked changes, whether the user clicked it or the
// program set it, and not when Checked is set to the value it has (nor while the box is
// read from a resource).  Click() is the user's click: it toggles Checked, and does
// nothing on a disabled box.
#pragma once

#include "vcl/Controls.h"

class TCheckBox : public TWinControl {
 public:
  DECLARE_CLASS_INFO
  explicit TCheckBox(TComponent* AOwner);

  bool Checked() const { return checked_; }
  bool GetChecked() const { return checked_; }
  void SetChecked(bool checked);
  // The user's click.
  void Click() override;
  void Toggle() { Click(); }

 private:
  bool checked_ = false;
};

class TGroupBox : public TWinControl {
 public:
  DECLARE_CLASS_INFO
  explicit TGroupBox(TComponent* AOwner);
};
