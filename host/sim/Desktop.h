// The simulated IDE desktop: the window classes registered with it, and what it does
// with the IDE's windows (edit commands to the focused window, freeing a window).
#pragma once

#include <string>
#include <vector>

#include "host/Desktop.h"

namespace sim {

struct DesktopClass {
  const TClassInfo* formClass = nullptr;
  std::string name;
  std::string desktopName;
};

class Desktop {
 public:
  Desktop();
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // The desktop that is up, or null.
  static Desktop* Current();

  // RegisterDesktopFormClass lands here.  A class registered again replaces its entry.
  void RegisterFormClass(const TClassInfo* formClass, const AnsiString& name,
                         const AnsiString& desktopName);
  const std::vector<DesktopClass>& FormClasses() const { return classes_; }
  const DesktopClass* FindFormClass(const std::string& desktopName) const;

  // The IDE's Edit menu, sent to a window as the IDE sends it to the focused one.
  static void ExecuteEditCommand(TDesktopForm& form, std::uint8_t command) {
    form.ExecuteEditCommand(command);
  }
  static TEditState QueryEditState(TDesktopForm& form) { return form.GetEditState(); }

 private:
  std::vector<DesktopClass> classes_;
};

}  // namespace sim
