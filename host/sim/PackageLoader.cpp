/*
 * Opens package libraries, resolves their symbols, runs their registration entry and keeps them in
 * a process-wide list. A library counts as already loaded when its handle is in that list.
 */
#include "host/sim/PackageLoader.h"

#include <cstring>
#include <exception>
#include <memory>

#include "host/IdeServices.h"
#include "host/sim/SharedLibrary.h"

namespace sim {

namespace {

// Held through unique_ptr so that references returned by LoadPackage stay valid when the vector
// grows.
std::vector<std::unique_ptr<LoadedPackage>>& Packages() {
  static std::vector<std::unique_ptr<LoadedPackage>> packages;
  return packages;
}

// Closes the library before raising, so it may be used only before the package's code is
// registered, and the handle is dead afterwards.
void* Symbol(void* handle, const std::string& path, const char* name, const char* kind) {
  void* address = library::Find(handle, name);
  if (!address) {
    library::Close(handle);
    throw EPackageError("Package '" + path + "' has no " + kind + " '" + name + "'");
  }
  return address;
}

// Reads the variable at the moment of the call, so later changes by the package are seen.
void* ReadPointer(const void* variable) {
  void* value = nullptr;
  if (variable) std::memcpy(&value, variable, sizeof value);
  return value;
}

}  // namespace

void* LoadedPackage::ProductStartup() const {
  return ReadPointer(productStartupVariable);
}

void* LoadedPackage::LineBuffer() const {
  return ReadPointer(lineBufferVariable);
}

const LoadedPackage& LoadPackage(const std::string& path) {
  if (!TobraneIDE || !MainFormCreated)
    throw EPackageError("Cannot load package '" + path + "': the IDE's services are not up");
  std::string why;
  void* handle = library::Open(path, why);
  if (!handle) throw EPackageError("Cannot load package '" + path + "': " + why);
  // Compared by handle, not path, so two paths to one library find the same entry.
  for (const auto& loaded : Packages())
    if (loaded->handle == handle) {
      library::Close(handle);  // the first load keeps it open
      return *loaded;
    }

  auto package = std::make_unique<LoadedPackage>();
  package->path = path;
  package->handle = handle;
  void* entry = Symbol(handle, path, "IDERegister", "registration entry");
  package->productStartupVariable = Symbol(handle, path, "_ProductStartup", "exported variable");
  package->lineBufferVariable = Symbol(handle, path, "_MVLineBuffer", "exported variable");
  // The entry is a function: its address comes as an object pointer from the loader.
  static_assert(sizeof entry == sizeof package->ideRegister);
  std::memcpy(&package->ideRegister, &entry, sizeof entry);

  // Taken before the move empties package; the object itself stays where it is.
  LoadedPackage& registered = *package;
  // Listed before the entry runs: if registration raises, the package stays open and listed, and a
  // later load returns it without a second call.
  Packages().push_back(std::move(package));
  try {
    registered.ideRegister();
  } catch (const std::exception& e) {
    throw EPackageError("IDERegister of package '" + path + "' failed: " + e.what());
  }
  return registered;
}

std::vector<const LoadedPackage*> LoadedPackages() {
  std::vector<const LoadedPackage*> list;
  for (const auto& p : Packages())
    list.push_back(p.get());
  return list;
}

}  // namespace sim
