// The page classes of the project options dialog, as RegisterPropertySheetClass and
// UnregisterPropertySheetClass leave them: in registration order, each once.
#pragma once

#include <vector>

#include "host/PropertySheets.h"
#include "host/sim/HostServices.h"

namespace sim {

// Takes the page-class slot of the host's services while it lives.
class PropertySheetRegistry final : public PageClassService {
 public:
  PropertySheetRegistry() = default;
  PropertySheetRegistry(const PropertySheetRegistry&) = delete;
  PropertySheetRegistry& operator=(const PropertySheetRegistry&) = delete;

  // Raises EInvalidOperation for a null class, a class that does not derive from
  // TPropertySheet and one without a creator, naming the class.
  void Register(const TClassInfo* pageClass) override;
  void Unregister(const TClassInfo* pageClass) override;
  const std::vector<const TClassInfo*>& Classes() const override { return classes_; }

 private:
  std::vector<const TClassInfo*> classes_;
  ServiceSlot<PageClassService> slot_{&HostServices::pageClasses, this};
};

}  // namespace sim
