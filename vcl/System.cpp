#include "vcl/System.h"

#include "vcl/ClassInfo.h"

TObject::~TObject() = default;

const TClassInfo& TObject::StaticClass() {
  static const TClassInfo info("TObject", nullptr);
  return info;
}

const TClassInfo& TObject::ClassType() const {
  return StaticClass();
}

AnsiString TObject::ClassName() const {
  return ClassType().Name();
}

bool TObject::InheritsFrom(const TClassInfo& cls) const {
  return ClassType().InheritsFrom(cls);
}

void TObject::Free() {
  // The object goes whatever BeforeDestruction does: should it throw, the exception
  // passes on, but nothing is left alive that its holder has already let go of.
  struct Delete {
    TObject* object;
    ~Delete() { delete object; }
  } deleteAtEnd{this};
  BeforeDestruction();
}
