/*
 * Keeps the list of page classes that the options dialog walks when it opens, checking each class
 * on entry so that the dialog can call its creator untested.
 */
#include "host/sim/PropertySheetRegistry.h"

#include <algorithm>
#include <string>

namespace sim {

void PropertySheetRegistry::Register(const TClassInfo* pageClass) {
  if (!pageClass) throw EInvalidOperation("RegisterPropertySheetClass: no class given");
  if (!pageClass->InheritsFrom(TPropertySheet::StaticClass()))
    throw EInvalidOperation(std::string("RegisterPropertySheetClass: ") + pageClass->Name() +
                            " is not a TPropertySheet");
  if (!pageClass->creator())
    throw EInvalidOperation(std::string("RegisterPropertySheetClass: ") + pageClass->Name() +
                            " cannot be created by class reference");
  // Registering a class again keeps its first position.
  if (std::find(classes_.begin(), classes_.end(), pageClass) == classes_.end())
    classes_.push_back(pageClass);
}

void PropertySheetRegistry::Unregister(const TClassInfo* pageClass) {
  // A class that is not listed is simply not found, and the others keep their order.
  std::erase(classes_, pageClass);
}

}  // namespace sim
