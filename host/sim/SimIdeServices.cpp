/*
 * Answers the services interface by asking the Ide afresh on each call, for the main form's
 * components or for the form registry. It keeps no component pointers, so an answer cannot refer
 * to an earlier main form.
 */
#include "host/sim/SimIdeServices.h"

#include "host/sim/FormRegistry.h"
#include "host/sim/Ide.h"
#include "host/sim/IdeMainForm.h"

namespace sim {

TActionList* SimIdeServices::GetActionList() {
  TIdeMainForm* form = ide_.MainForm();
  return form ? form->ActionList1 : nullptr;
}

TCustomImageList* SimIdeServices::GetImageList() {
  TIdeMainForm* form = ide_.MainForm();
  return form ? form->ImageList1 : nullptr;
}

TComponent* SimIdeServices::GetMenuOwner() {
  return ide_.MainForm();
}

TMainMenu* SimIdeServices::GetMainMenu() {
  TIdeMainForm* form = ide_.MainForm();
  return form ? form->MainMenu1 : nullptr;
}

TComponent* SimIdeServices::FindMenuItem(const AnsiString& Name) {
  TComponent* owner = GetMenuOwner();
  return owner ? owner->FindComponent(Name) : nullptr;
}

void SimIdeServices::RegisterFormVariable(const AnsiString& Name, void* Location) {
  ide_.Forms().Register(Name, Location);
}

// The address alone identifies the entry here, so callers must pass the Location they registered.
void SimIdeServices::UnregisterFormVariable(void* Location) {
  ide_.Forms().Unregister(Location);
}

}  // namespace sim
