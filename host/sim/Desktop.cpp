/*
 * Keeps window classes in a list keyed by desktop name and, when a layout is restored, creates and
 * shows one window per entry in list order. Registering only stores the class reference; whether
 * it can make a window is found out at the restore.
 */
#include "host/sim/Desktop.h"

#include "vcl/Application.h"

namespace sim {

void Desktop::RegisterFormClass(const TClassInfo* formClass, const AnsiString& name,
                                const AnsiString& desktopName) {
  // The entry is overwritten in place, so a class registered again keeps its first position in the
  // restore order.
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

void Desktop::Focus(TCustomForm* form) {
  if (!form) return;
  form->Show();
  form->BringToFront();
}

std::vector<TCustomForm*> Desktop::RestoreLayout() {
  if (!::Application)
    throw EInvalidOperation("Desktop: Application is gone; no window can be made");
  std::vector<TCustomForm*> made;
  for (const DesktopClass& c : classes_) {
    if (!c.formClass || !c.formClass->creator())
      throw EInvalidOperation("Desktop: the class registered as '" + c.desktopName +
                              "' cannot be created by class reference");
    TComponent* component = c.formClass->creator()(::Application);
    auto* form = dynamic_cast<TCustomForm*>(component);
    if (!form) {
      // Application already owns the component, so without this it would live on unused until
      // Application goes.
      component->Free();
      throw EInvalidOperation("Desktop: the class registered as '" + c.desktopName +
                              "' made no window");
    }
    form->Show();
    made.push_back(form);
  }
  return made;
}

}  // namespace sim
