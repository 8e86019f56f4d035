// The root of the component library's object model.
//
// Objects of the library are created with New<T>(...) and destroyed with Free() (or
// FreeAndNil).  The pair gives every object the two hooks that the library's classes
// rely on and that plain new/delete cannot: AfterConstruction runs once the whole
// constructor chain has finished, BeforeDestruction before any destructor body runs.
// A data module, for instance, fires OnCreate and OnDestroy from them.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "vcl/AnsiString.h"

class TClassInfo;

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject();

  // The object's class as the library describes it (name, base, published members).
  // Classes that take part in form resources or that are handed around as class
  // references override it; others answer their nearest such base.
  virtual const TClassInfo& ClassType() const;
  static const TClassInfo& StaticClass();
  AnsiString ClassName() const;
  bool InheritsFrom(const TClassInfo& cls) const;

  virtual void AfterConstruction() {}
  virtual void BeforeDestruction() {}

  // BeforeDestruction, then the virtual destructor and the storage.
  void Free();
};

// Constructs a library object and runs its AfterConstruction.  If that throws, the
// object is destroyed again and the exception passes on.
template <class T, class... Args>
T* New(Args&&... args) {
  T* object = new T(std::forward<Args>(args)...);
  try {
    object->AfterConstruction();
  } catch (...) {
    delete object;
    throw;
  }
  return object;
}

template <class T>
void FreeAndNil(T*& object) {
  T* doomed = object;
  object = nullptr;
  if (doomed) doomed->Free();
}

// The library's exception root.  Errors of the library (a list index out of range, a
// malformed form resource, a failed conversion) are its subclasses.
class Exception : public std::exception {
 public:
  explicit Exception(AnsiString message) : message_(std::move(message)) {}
  const AnsiString& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  AnsiString message_;
};

class EListError : public Exception {
 public:
  using Exception::Exception;
};

class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

class EComponentError : public Exception {
 public:
  using Exception::Exception;
};

class EResourceError : public Exception {
 public:
  using Exception::Exception;
};

class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};
