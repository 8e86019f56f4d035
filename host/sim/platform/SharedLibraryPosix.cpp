// The library loader where the platform has dlopen.
#include <dlfcn.h>

#include "host/sim/SharedLibrary.h"

namespace sim::library {

void* Open(const std::string& path, std::string& why) {
  dlerror();
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* reason = dlerror();
    why = reason ? reason : "unknown reason";
  }
  return library;
}

void* Find(void* library, const char* name) {
  dlerror();
  return dlsym(library, name);
}

void Close(void* library) {
  dlclose(library);
}

}  // namespace sim::library
