/*
 * Brings up the IDE's services, publishes them through the package's globals, and drives a main
 * window that Application owns. The pointer to that window is the state the methods share:
 * CreateMainForm sets it, the watcher clears it, and the menu methods check it before they reach
 * for the menu. Creating the window must come before announcing it, while menu lookups and clicks
 * need only the window.
 */
#include "host/sim/Ide.h"

#include "host/IdeServices.h"
#include "host/sim/ComponentWatcher.h"
#include "host/sim/IdeMainForm.h"
#include "host/sim/SimIdeServices.h"
#include "vcl/Application.h"

namespace sim {

namespace {
constinit Ide* current = nullptr;
}

Ide* Ide::Current() {
  return current;
}

Ide::Ide() {
  // Both checks precede any creation, so a refused constructor leaves the globals of the running
  // IDE untouched.
  if (current) throw EInvalidOperation("Ide: an IDE is up already");
  if (!::Application || !::Screen)
    throw EInvalidOperation("Ide: the IDE needs the component library's Application and Screen");
  mainFormCreated_ = std::make_unique<TEvent>();
  forms_ = std::make_unique<FormRegistry>();
  pageClasses_ = std::make_unique<PropertySheetRegistry>();
  keyboard_ = New<SimKeyboard>();
  services_ = New<SimIdeServices>(*this);
  // The main window is dropped as soon as its destruction begins, before its menus and
  // lists go, so that no service hands out a part of a window that is going.
  watcher_ = New<TComponentWatcher>([this](TComponent* gone) {
    // Compared by address, so the end of any other form leaves the pointer alone.
    if (gone == mainForm_) mainForm_ = nullptr;
  });
  ::Screen->AddFormDestroyListener(watcher_);
  TobraneIDE = services_;
  MainFormCreated = mainFormCreated_.get();
  MainKBD = keyboard_;
  MVInstalled = false;
  current = this;
}

Ide::~Ide() {
  current = nullptr;
  TobraneIDE = nullptr;
  MainFormCreated = nullptr;
  MainKBD = nullptr;
  MVInstalled = false;
  // The watcher's callback captures this and writes mainForm_, so it goes while the object is
  // whole.
  FreeAndNil(watcher_);
  mainForm_ = nullptr;
  FreeAndNil(services_);
  FreeAndNil(keyboard_);
  pageClasses_.reset();
  forms_.reset();
  mainFormCreated_.reset();
}

TTobraneIDE& Ide::Services() {
  return *services_;
}

TIdeMainForm& Ide::CreateMainForm(const MainFormOptions& options) {
  if (mainForm_) throw EInvalidOperation("Ide: the IDE's main window exists already");
  if (!::Application)
    throw EInvalidOperation("Ide: Application is gone; no main window can be made");
  auto* form = New<TIdeMainForm>(::Application);
  if (!options.withCpuItem)
    if (TComponent* cpu = form->FindComponent("ViewCPUItem")) cpu->Free();
  mainForm_ = form;
  watcher_->Watch(form);  // also when the Screen has gone first
  ::Application->SetMainForm(form);
  form->Show();
  return *form;
}

void Ide::AnnounceMainForm() {
  if (!mainForm_)
    throw EInvalidOperation("Ide: MainFormCreated needs a main window; create it first");
  // The flag is not reset when the window goes, so a second main window cannot be announced
  // either.
  if (announced_) throw EInvalidOperation("Ide: MainFormCreated has been sent already");
  // Set before sending: a handler that raises, or calls back into this method, still finds the
  // announcement used up.
  announced_ = true;
  mainFormCreated_->Send(mainForm_);
}

TMenuItem* Ide::FindItem(std::string_view name) const {
  if (!mainForm_ || !mainForm_->MainMenu1) return nullptr;
  return FindItemInMenu(*mainForm_->MainMenu1, name);
}

bool Ide::ClickMenuItem(std::string_view name) {
  if (!mainForm_) throw EInvalidOperation("Ide: no main window, so no menu to choose from");
  TMenuItem* item = FindItem(name);
  if (!item)
    throw EInvalidOperation("Ide: the main menu has no item named '" + std::string(name) + "'");
  if (!UserCanChoose(*item)) return false;
  // A handler may free the item or the main window, so neither is touched after the click.
  item->Click();
  return true;
}

std::vector<MenuLine> Ide::MainMenuLines() const {
  if (!mainForm_ || !mainForm_->MainMenu1) return {};
  return ListMenu(*mainForm_->MainMenu1, keyboard_);
}

}  // namespace sim
