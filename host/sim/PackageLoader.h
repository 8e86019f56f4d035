// Loading an IDE package, a shared library, as the IDE loads its packages at its start:
// the library is opened, its registration entry IDERegister and its exported variables
// _ProductStartup and _MVLineBuffer are found by those names, and IDERegister is called.
//
// The IDE keeps its packages loaded until it exits, and so does the loader: a library
// is never closed once IDERegister has run, since the package's objects (its startup
// component, its data module, the handlers it subscribed) may run until the process
// ends.  For the same reason a library is registered once per process: loading it again,
// by the same path or another, gives the package loaded before without calling
// IDERegister again.  A library that fails before IDERegister (a missing entry or
// variable) is closed again, as nothing of it has run.
#pragma once

#include <string>
#include <vector>

#include "vcl/System.h"

namespace sim {

class EPackageError : public Exception {
 public:
  using Exception::Exception;
};

struct LoadedPackage {
  std::string path;
  void* handle = nullptr;
  void (*ideRegister)() = nullptr;
  void* productStartupVariable = nullptr;  // where the package keeps its startup component
  void* lineBufferVariable = nullptr;      // where it keeps its line buffer

  // The variables' present values.
  void* ProductStartup() const;
  void* LineBuffer() const;
};

// Loads the package at path and registers it.  Raises EPackageError naming the path and
// what is wrong: the library cannot be opened (with the system's reason), an entry or
// variable is missing (named), the IDE's services are not up to register with, or
// IDERegister raised (it has been called then and is not called again).
const LoadedPackage& LoadPackage(const std::string& path);

// Every package loaded in this process, in loading order.
std::vector<const LoadedPackage*> LoadedPackages();

}  // namespace sim
