// The library loader on Windows: LoadLibrary, whose DLL is bound in full when it loads.
#include <windows.h>

#include "host/sim/SharedLibrary.h"

namespace sim::library {

namespace {

// The system's text for an error code, without the line end it comes with.
std::string SystemMessage(DWORD error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length && text ? std::string(text, length) : std::string();
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  if (message.empty()) message = "system error " + std::to_string(error);
  return message;
}

}  // namespace

void* Open(const std::string& path, std::string& why) {
  // No dialog box for a DLL that cannot be loaded: the caller says why.
  const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE library = LoadLibraryA(path.c_str());
  const DWORD error = GetLastError();
  SetErrorMode(mode);
  if (!library) why = SystemMessage(error);
  return reinterpret_cast<void*>(library);
}

void* Find(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void Close(void* library) {
  FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace sim::library
