// The IDE's services object behind TobraneIDE: the main window's lists and menu, and
// the form registry.  Before the main window exists (and after it is gone) the lists,
// the menu and the menu owner are null and FindMenuItem finds nothing.
#pragma once

#include "host/IdeServices.h"

namespace sim {

class Ide;

class SimIdeServices final : public TTobraneIDE {
 public:
  explicit SimIdeServices(Ide& ide) : ide_(ide) {}

  TActionList* GetActionList() override;
  TCustomImageList* GetImageList() override;
  // The main window, which owns the IDE's menu items.
  TComponent* GetMenuOwner() override;
  TMainMenu* GetMainMenu() override;
  // Among the menu owner's components, letter case aside.
  TComponent* FindMenuItem(const AnsiString& Name) override;
  void RegisterFormVariable(const AnsiString& Name, void* Location) override;
  void UnregisterFormVariable(void* Location) override;

 private:
  Ide& ide_;
};

}  // namespace sim
