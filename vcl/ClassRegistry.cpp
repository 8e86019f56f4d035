/*
 * Keeps the list that leads from a class name to its class description. It is a plain vector
 * scanned from the front, reached through one accessor, so whichever function runs first builds it
 * with the built-in classes. Registration keeps names unique, which lets lookup stop at the first
 * match.
 */
#include "vcl/ClassRegistry.h"

#include <algorithm>
#include <vector>

#include "vcl/Actions.h"
#include "vcl/Buttons.h"
#include "vcl/DataModule.h"
#include "vcl/Forms.h"
#include "vcl/ImageList.h"
#include "vcl/Menus.h"
#include "vcl/Splitter.h"
#include "vcl/StdCtrls.h"
#include "vcl/ToolBar.h"
#include "vcl/TreeView.h"

namespace {

// Initialization order between source files is unspecified, so a list built on first call can be
// used even from another file's static initializers.
std::vector<const TClassInfo*>& Registry() {
  // Filled on first use, never at load time.
  static std::vector<const TClassInfo*> classes = {
      &TComponent::StaticClass(),
      &TControl::StaticClass(),
      &TWinControl::StaticClass(),
      &TCustomForm::StaticClass(),
      &TForm::StaticClass(),
      &TDataModule::StaticClass(),
      &TBasicAction::StaticClass(),
      &TContainedAction::StaticClass(),
      &TCustomAction::StaticClass(),
      &TAction::StaticClass(),
      &TActionList::StaticClass(),
      &TMenuItem::StaticClass(),
      &TMenu::StaticClass(),
      &TPopupMenu::StaticClass(),
      &TMainMenu::StaticClass(),
      &TCustomTreeView::StaticClass(),
      &TTreeView::StaticClass(),
      &TToolBar::StaticClass(),
      &TSplitter::StaticClass(),
      &TSpeedButton::StaticClass(),
      &TCustomImageList::StaticClass(),
      &TImageList::StaticClass(),
      &TCheckBox::StaticClass(),
      &TGroupBox::StaticClass(),
  };
  return classes;
}

}  // namespace

void RegisterClass(const TClassInfo& cls) {
  auto& classes = Registry();
  for (const TClassInfo* c : classes) {
    // The same description is recognized by address before names are compared, so registering it
    // again returns instead of throwing.
    if (c == &cls) return;
    if (std::string_view(c->Name()) == cls.Name())
      throw EComponentError(std::string("A class named '") + cls.Name() +
                            "' is already registered");
  }
  classes.push_back(&cls);
}

void UnregisterClass(const TClassInfo& cls) {
  // Removes by address, not by name; a description that was not registered changes nothing.
  std::erase(Registry(), &cls);
}

const TClassInfo* FindClass(std::string_view name) {
  for (const TClassInfo* c : Registry())
    if (name == c->Name()) return c;
  return nullptr;
}
