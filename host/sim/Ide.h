// The simulated IDE: its services as the package sees them (TobraneIDE, MainFormCreated,
// MainKBD, MVInstalled, the page classes of the options dialog) and what drives them.
//
//   sim::Ide& ide = host.Ide();
//   ide.CreateMainForm();             // the main window, its menus, commands and images
//   ide.AnnounceMainForm();           // MainFormCreated, once
//   ide.ClickMenuItem("ViewCPUItem"); // as a user chooses it
//   std::cout << ide.PrintMainMenu();
//
// The constructor needs the component library's Application and Screen; it sets the
// globals, which the destructor sets back to null (MVInstalled to false).  The main
// window belongs to Application and goes when Application destroys its components;
// the IDE hears of it and its lists and menu are null from then on.  One IDE at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/Event.h"
#include "host/sim/FormRegistry.h"
#include "host/sim/MenuListing.h"
#include "host/sim/PropertySheetRegistry.h"
#include "host/sim/SimKeyboard.h"

namespace sim {

class SimIdeServices;
class TComponentWatcher;
class TIdeMainForm;

struct MainFormOptions {
  // Without it the window's Debug Windows menu lacks "ViewCPUItem", so that a command
  // merged before that item has nowhere to go.
  bool withCpuItem = true;
};

class Ide {
 public:
  Ide();
  ~Ide();
  Ide(const Ide&) = delete;
  Ide& operator=(const Ide&) = delete;

  // The IDE that is up, or null.
  static Ide* Current();

  // Creates the main window, owned by Application, makes it Application's main form
  // and shows it.  Raises EInvalidOperation while a main window exists.
  TIdeMainForm& CreateMainForm(const MainFormOptions& options = {});
  TIdeMainForm* MainForm() const { return mainForm_; }

  // Sends MainFormCreated (Sender: the main window).  Raises EInvalidOperation without a
  // main window and when it was sent before: the IDE announces its main window once.
  // What a handler raises passes on to the caller.
  void AnnounceMainForm();
  bool MainFormAnnounced() const { return announced_; }

  // The main menu's item of that component name, or null (also without a main window).
  TMenuItem* FindItem(std::string_view name) const;
  // Chooses the item as a user would: false, and nothing happens, when the user cannot
  // reach it (it or a menu above it is disabled or hidden, or it is a separator).  An
  // unknown name or no main window raises EInvalidOperation.
  bool ClickMenuItem(std::string_view name);
  // The main menu as a user sees it; empty without a main window.
  std::vector<MenuLine> MainMenuLines() const;
  std::string PrintMainMenu() const { return PrintMenu(MainMenuLines()); }

  TTobraneIDE& Services();
  FormRegistry& Forms() { return *forms_; }
  SimKeyboard& Keyboard() { return *keyboard_; }
  PropertySheetRegistry& PropertySheetClasses() { return *pageClasses_; }
  TEvent& MainFormCreatedEvent() { return *mainFormCreated_; }

 private:
  std::unique_ptr<TEvent> mainFormCreated_;
  std::unique_ptr<FormRegistry> forms_;
  std::unique_ptr<PropertySheetRegistry> pageClasses_;
  SimKeyboard* keyboard_ = nullptr;
  SimIdeServices* services_ = nullptr;
  TComponentWatcher* watcher_ = nullptr;  // hears of the main window's end
  TIdeMainForm* mainForm_ = nullptr;
  bool announced_ = false;
};

}  // namespace sim
