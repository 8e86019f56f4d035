/*
 * Builds the main window from its form resource and logs the commands and clicks that reach it;
 * the handler names registered in StaticClass must match those in the resource, since form events
 * are bound by name.
 */
#include "host/sim/IdeMainForm.h"

extern const char IdeMainFormFormResource[];

namespace sim {

const TClassInfo& TIdeMainForm::StaticClass() {
  static const TClassInfo info = TClassBuilder<TIdeMainForm, TForm>("TIdeMainForm")
                                     .Resource(IdeMainFormFormResource)
                                     .PublishedFields()
                                     .Method("CommandExecute", &TIdeMainForm::CommandExecute)
                                     .Method("MenuItemClick", &TIdeMainForm::MenuItemClick);
  return info;
}

TIdeMainForm::TIdeMainForm(TComponent* AOwner) : TForm(AOwner) {
  ReadFormResource(StaticClass());
}

void TIdeMainForm::CommandExecute(TObject* Sender) {
  // A null Sender, or one that is no component, is logged as "?".
  auto* component = dynamic_cast<TComponent*>(Sender);
  executed_.push_back(component ? component->Name().str() : std::string("?"));
}

void TIdeMainForm::MenuItemClick(TObject* Sender) {
  CommandExecute(Sender);
}

}  // namespace sim
