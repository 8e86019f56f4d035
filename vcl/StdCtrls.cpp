/*
 * Registers the check box and the group box and gives each its starting bounds.
 */
#include "vcl/StdCtrls.h"

const TClassInfo& TCheckBox::StaticClass() {
  static const TClassInfo info = TClassBuilder<TCheckBox, TWinControl>("TCheckBox")
                                     .Creatable()
                                     .Property("Checked", &TCheckBox::SetChecked);
  return info;
}

const TClassInfo& TGroupBox::StaticClass() {
  static const TClassInfo info = TClassBuilder<TGroupBox, TWinControl>("TGroupBox").Creatable();
  return info;
}

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner) {
  InitBounds(0, 0, 97, 17);
}

void TCheckBox::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  // Calls the base Click by name: TCheckBox::Click would toggle the box again, without end. While
  // loading, the value changes without a click.
  if (!Loading()) TWinControl::Click();
}

void TCheckBox::Click() {
  if (Enabled()) SetChecked(!checked_);
}

TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner) {
  InitBounds(0, 0, 185, 105);
}
