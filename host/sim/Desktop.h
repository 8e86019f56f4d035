// The simulated IDE desktop: the window classes registered with it, and what it does
// with the IDE's windows (edit commands to the focused window, bringing a window up,
// restoring a saved layout).
#pragma once

#include <string>
#include <vector>

#include "host/Desktop.h"
#include "host/sim/HostServices.h"

namespace sim {

struct DesktopClass {
  const TClassInfo* formClass = nullptr;
  std::string name;
  std::string desktopName;
};

// Takes the desktop slot of the host's services while it lives.
class Desktop final : public DesktopService {
 public:
  Desktop() = default;
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // RegisterDesktopFormClass lands here.  A class registered again replaces its entry.
  void RegisterFormClass(const TClassInfo* formClass, const AnsiString& name,
                         const AnsiString& desktopName) override;
  const std::vector<DesktopClass>& FormClasses() const { return classes_; }
  const DesktopClass* FindFormClass(const std::string& desktopName) const;

  // FocusWindow lands here: the window is shown and brought to the front.
  void Focus(TCustomForm* form) override;

  // Restores a saved layout that has a window of every registered class: each class is
  // constructed from its class reference, owned by Application, and shown.  Returns the
  // windows made, in registration order.
  std::vector<TCustomForm*> RestoreLayout();

  // The IDE's Edit menu, sent to a window as the IDE sends it to the focused one.
  static void ExecuteEditCommand(TDesktopForm& form, std::uint8_t command) {
    form.ExecuteEditCommand(command);
  }
  static TEditState QueryEditState(TDesktopForm& form) { return form.GetEditState(); }

 private:
  std::vector<DesktopClass> classes_;
  ServiceSlot<DesktopService> slot_{&HostServices::desktop, this};
};

}  // namespace sim
