// The IDE's registry of form variables: locations of the package's window variables,
// each under a window name, so that the desktop can free a window and clear its
// variable.
//
// The registry nulls a variable when it frees the form the variable holds (FreeForm).
// That is all the IDE promises.  Kinder (HostKindness::RegistryNullsEveryFreedForm),
// it also listens to the Screen and nulls every registered variable that holds a form
// whose destruction begins, whoever frees it (its owner at shutdown, a Release, a
// direct Free); forms freed once the Screen is gone are not seen.
//
// A variable holds a pointer to a class derived from TCustomForm by single inheritance,
// so that its value is the form's address; the registry reads and writes it as such.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vcl/Application.h"
#include "vcl/Forms.h"

namespace sim {

class TComponentWatcher;

class FormRegistry {
 public:
  // Listens to the Screen that is up; raises EInvalidOperation without one.
  FormRegistry();
  ~FormRegistry();
  FormRegistry(const FormRegistry&) = delete;
  FormRegistry& operator=(const FormRegistry&) = delete;

  // One entry per location and per name: registering a location again renames it, and
  // a name registered again with another location replaces the earlier location.  An
  // empty name or a null location raises EInvalidOperation.
  void Register(const AnsiString& name, void* location);
  // Forgets the location without reading it; an unknown location: nothing.
  void Unregister(void* location);

  // The desktop frees the window registered under name: the variable is set to null,
  // then the form it held is freed.  False when nothing is registered under name or the
  // variable is null.
  bool FreeForm(std::string_view name);

  // What is registered, for the IDE program and tests.
  struct Entry {
    std::string name;
    void* location = nullptr;
  };
  const std::vector<Entry>& Entries() const { return entries_; }
  bool IsRegistered(const void* location) const;
  // The form the variable registered under name holds, or null.
  TCustomForm* FormOf(std::string_view name) const;

 private:
  void FormDestroying(TComponent* form);

  std::vector<Entry> entries_;
  TComponentWatcher* watcher_ = nullptr;
  TScreen* screen_ = nullptr;  // null once the Screen is gone
};

}  // namespace sim
