/*
 * Finds properties, fields and methods by exact, case-sensitive name, scanning a class's own list
 * before its base's. The result points into the description's own list, or is null once the chain
 * of bases ends.
 */
#include "vcl/ClassInfo.h"

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
  for (const TClassInfo* c = this; c; c = c->parent_)
    for (const TPropInfo& p : c->properties_)
      if (p.name.view() == name) return &p;
  return nullptr;
}

const TFieldInfo* TClassInfo::FindField(std::string_view name) const {
  for (const TClassInfo* c = this; c; c = c->parent_)
    for (const TFieldInfo& f : c->fields_)
      if (f.name.view() == name) return &f;
  return nullptr;
}

const TMethodInfo* TClassInfo::FindMethod(std::string_view name) const {
  for (const TClassInfo* c = this; c; c = c->parent_)
    for (const TMethodInfo& m : c->methods_)
      if (m.name.view() == name) return &m;
  return nullptr;
}
