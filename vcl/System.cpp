#include "vcl/System.h"

#include "vcl/ClassInfo.h"

TObject::~TObject() = default;

const TClassInfo& TObject::StaticClass() {
  static const TClassInfo info("TObject", nullptr);
  return info;
}

const TClassInfo& TObject::ClassType() const { return StaticClass(); }

AnsiString TObject::ClassName() const { return ClassType().Name(); }

bool TObject::InheritsFrom(const TClassInfo& cls) const { return ClassType().InheritsFrom(cls); }

void TObject::Free() {
  BeforeDestruction();
  delete this;
}
