// The IDE's services, as the package sees them: the IDE's action list, image list,
// menus and form registry, the announcement that the main window exists, the keyboard
// service's accelerator texts, and the flag that says the checker is installed.
#pragma once

#include "host/Event.h"
#include "vcl/Actions.h"
#include "vcl/Component.h"
#include "vcl/ImageList.h"
#include "vcl/Menus.h"

class TCustomForm;

class TTobraneIDE : public TObject {
 public:
  // The IDE's action list, which holds every IDE command, by category.
  virtual TActionList* GetActionList() = 0;
  // The IDE's image list, the images of its commands and menus.
  virtual TCustomImageList* GetImageList() = 0;
  // The component that owns the IDE's menu items.
  virtual TComponent* GetMenuOwner() = 0;
  virtual TMainMenu* GetMainMenu() = 0;
  // The IDE's component of that name (a menu item, usually), or null.
  virtual TComponent* FindMenuItem(const AnsiString& Name) = 0;
  // Registers the location of a form variable (a TCustomForm-derived pointer) under
  // Name.  The IDE may free the form it holds; it then sets the variable to null, and it
  // never leaves the variable pointing to a form that was freed.
  virtual void RegisterFormVariable(const AnsiString& Name, void* Location) = 0;
  // Forgets the location; neither it nor the form it holds is touched.
  virtual void UnregisterFormVariable(void* Location) = 0;

 protected:
  TTobraneIDE() = default;
  ~TTobraneIDE() override = default;
};

extern TTobraneIDE* TobraneIDE;

// Sent once, when the IDE's main window exists.
extern TEvent* MainFormCreated;

class TKeyboardService : public TObject {
 public:
  // Brings the accelerator texts shown in Menu in line with the IDE's key bindings.
  virtual void SetMenuAccelText(TMenu* Menu) = 0;

 protected:
  TKeyboardService() = default;
  ~TKeyboardService() override = default;
};

extern TKeyboardService* MainKBD;

// Set by the checker's package once it has merged itself into the IDE.
extern bool MVInstalled;
