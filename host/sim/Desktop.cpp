#include "host/sim/Desktop.h"

namespace sim {

namespace {
constinit Desktop* current = nullptr;
}

Desktop::Desktop() {
  if (current) throw EInvalidOperation("Desktop: a desktop is up already");
  current = this;
}

Desktop::~Desktop() {
  current = nullptr;
}

Desktop* Desktop::Current() {
  return current;
}

void Desktop::RegisterFormClass(const TClassInfo* formClass, const AnsiString& name,
                                const AnsiString& desktopName) {
  for (DesktopClass& c : classes_)
    if (c.desktopName == desktopName.view()) {
      c = {formClass, name.str(), desktopName.str()};
      return;
    }
  classes_.push_back({formClass, name.str(), desktopName.str()});
}

const DesktopClass* Desktop::FindFormClass(const std::string& desktopName) const {
  for (const DesktopClass& c : classes_)
    if (c.desktopName == desktopName) return &c;
  return nullptr;
}

}  // namespace sim
