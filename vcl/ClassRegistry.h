// The classes a form resource can create, by name.
//
// The library's own creatable classes are known from the first lookup on; a host or a
// package adds its classes with RegisterClass before it reads resources that name them.
// Registering the same description twice is harmless; a different description under a
// name that is taken raises EComponentError.
#pragma once

#include <string_view>

#include "vcl/ClassInfo.h"

void RegisterClass(const TClassInfo& cls);
void UnregisterClass(const TClassInfo& cls);
// The registered class of that name (exact spelling), or null.
const TClassInfo* FindClass(std::string_view name);
