// The page classes of the project options dialog, as RegisterPropertySheetClass and
// UnregisterPropertySheetClass leave them: in registration order, each once.
#pragma once

#include <vector>

#include "host/PropertySheets.h"

namespace sim {

class PropertySheetRegistry {
 public:
  PropertySheetRegistry();
  ~PropertySheetRegistry();
  PropertySheetRegistry(const PropertySheetRegistry&) = delete;
  PropertySheetRegistry& operator=(const PropertySheetRegistry&) = delete;

  // The registry that is up (the IDE's), or null.
  static PropertySheetRegistry* Current();

  // Raises EInvalidOperation for a null class, a class that does not derive from
  // TPropertySheet and one without a creator, naming the class.
  void Register(const TClassInfo* pageClass);
  void Unregister(const TClassInfo* pageClass);
  const std::vector<const TClassInfo*>& Classes() const { return classes_; }

 private:
  std::vector<const TClassInfo*> classes_;
};

}  // namespace sim
