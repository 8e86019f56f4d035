/*
 * Builds the page base class's run-time class record once, creatable and with OnBroadcast as a
 * property, and passes a broadcast message by reference to that event's handler, or drops it when
 * none is set.
 */
#include "host/PropertySheets.h"

const TClassInfo& TPropertySheet::StaticClass() {
  static const TClassInfo info = TClassBuilder<TPropertySheet, TWinControl>("TPropertySheet")
                                     .Creatable()
                                     .Property("OnBroadcast", &TPropertySheet::SetOnBroadcast);
  return info;
}

TPropertySheet::TPropertySheet(TComponent* AOwner) : TWinControl(AOwner) {}

void TPropertySheet::Broadcast(TPropertySheetMessage& Message) {
  if (onBroadcast_) onBroadcast_(this, Message);
}
