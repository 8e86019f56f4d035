#include "host/PropertySheets.h"

#include <string>

#include "host/sim/PropertySheetRegistry.h"

// Inherited options keep the ordinary caption colour; overridden ones stand out in blue.
TColor OverrideCaptionColor[2] = {clWindowText, clBlue};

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

void RegisterPropertySheetClass(const TClassInfo* PageClass) {
  sim::PropertySheetRegistry* registry = sim::PropertySheetRegistry::Current();
  if (!registry)
    throw EInvalidOperation(std::string("RegisterPropertySheetClass: the IDE is not up to take ") +
                            (PageClass ? PageClass->Name() : "a class"));
  registry->Register(PageClass);
}

void UnregisterPropertySheetClass(const TClassInfo* PageClass) {
  // Called from destructors, also after the IDE has gone: nothing is left to forget then.
  if (sim::PropertySheetRegistry* registry = sim::PropertySheetRegistry::Current())
    registry->Unregister(PageClass);
}
