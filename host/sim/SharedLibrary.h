// A shared library opened at run time, and the addresses of the names it exports: the
// platform's own loader, dlopen on Linux and LoadLibrary on Windows.  Each platform's
// code is one unit of host/sim/platform/, which the build chooses; what loads a library
// (the package loader, its tests) is the same on both.
#pragma once

#include <string>

namespace sim::library {

// Opens the library at path with its own references bound now, so that one that lacks a
// name fails here rather than mid-run.  Opening a library that is open already gives the
// same handle again (and must be closed once more).  nullptr when it cannot be opened,
// with the system's reason in why.
void* Open(const std::string& path, std::string& why);

// The address of the name the library exports, or nullptr.
void* Find(void* library, const char* name);

// Gives up one opening; the library goes when no opening is left.
void Close(void* library);

}  // namespace sim::library
