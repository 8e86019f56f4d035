#include "host/sim/FormRegistry.h"

#include <algorithm>
#include <cstring>

#include "host/sim/ComponentWatcher.h"
#include "host/sim/HostRules.h"
#include "vcl/Application.h"

namespace sim {

namespace {

// The variable is the package's, of the package's form type: read and written as bytes
// so that no pointer of another type is made to alias it.
TCustomForm* Read(const void* location) {
  TCustomForm* form = nullptr;
  std::memcpy(&form, location, sizeof form);
  return form;
}

void Clear(void* location) {
  TCustomForm* none = nullptr;
  std::memcpy(location, &none, sizeof none);
}

}  // namespace

FormRegistry::FormRegistry() {
  if (!::Screen) throw EInvalidOperation("The form registry needs the Screen, which is not up");
  screen_ = ::Screen;
  watcher_ = New<TComponentWatcher>([this](TComponent* gone) {
    if (gone == screen_)
      screen_ = nullptr;
    else
      FormDestroying(gone);
  });
  screen_->AddFormDestroyListener(watcher_);
}

FormRegistry::~FormRegistry() {
  // Freeing the watcher takes it off the Screen's listeners, if the Screen is still up.
  FreeAndNil(watcher_);
}

void FormRegistry::Register(const AnsiString& name, void* location) {
  if (name.IsEmpty())
    throw EInvalidOperation("RegisterFormVariable: a form variable needs a window name");
  if (!location)
    throw EInvalidOperation("RegisterFormVariable: no variable location given for '" + name.str() +
                            "'");
  std::erase_if(entries_,
                [&](const Entry& e) { return e.name == name.view() && e.location != location; });
  for (Entry& e : entries_)
    if (e.location == location) {
      e.name = name.str();
      return;
    }
  entries_.push_back({name.str(), location});
}

void FormRegistry::Unregister(void* location) {
  std::erase_if(entries_, [&](const Entry& e) { return e.location == location; });
}

bool FormRegistry::IsRegistered(const void* location) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return e.location == location; });
}

TCustomForm* FormRegistry::FormOf(std::string_view name) const {
  for (const Entry& e : entries_)
    if (e.name == name) return Read(e.location);
  return nullptr;
}

bool FormRegistry::FreeForm(std::string_view name) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.name == name; });
  if (it == entries_.end()) return false;
  void* location = it->location;
  TCustomForm* form = Read(location);
  if (!form) return false;
  // Null first: the variable never names a form that is being destroyed.
  Clear(location);
  form->Free();
  return true;
}

void FormRegistry::FormDestroying(TComponent* component) {
  if (!Kindness(HostKindness::RegistryNullsEveryFreedForm)) return;
  auto* form = dynamic_cast<TCustomForm*>(component);
  if (!form) return;
  for (const Entry& e : entries_)
    if (Read(e.location) == form) Clear(e.location);
}

}  // namespace sim
