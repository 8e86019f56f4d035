// A method bound to its object: the library's event-handler type.
//
// A closure holds the object, the member function and a small trampoline that calls one
// with the other.  Two closures are equal when they name the same method of the same
// object, which is what lets an event remove exactly the handler it was given.
#pragma once

#include <cstring>
#include <type_traits>

class TObject;

template <class... Args>
class TClosure {
 public:
  // The raw bytes of a member-function pointer; every such pointer fits on the
  // platforms we build for (checked below).
  struct MethodBytes {
    alignas(void*) unsigned char bytes[2 * sizeof(void*)] = {};
    friend bool operator==(const MethodBytes& a, const MethodBytes& b) {
      return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
    }
  };
  using Invoker = void (*)(void* object, const MethodBytes& method, Args... args);

  TClosure() = default;

  // Object of class C, method declared in C or in one of its bases B.  (This release of
  // the formatter would join the requires clause to the constructor's line.)
  // clang-format off
  template <class C, class B>
    requires std::is_base_of_v<B, C>
  TClosure(C* object, void (B::*method)(Args...))
      : object_(static_cast<void*>(static_cast<B*>(object))),
        invoke_(&Trampoline<B>),
        method_(Pack(method)) {}
  // clang-format on

  // Assembles a closure from parts made by Pack/Trampoline; used by the class
  // descriptions that bind published methods by name.
  TClosure(void* object, Invoker invoke, const MethodBytes& method)
      : object_(object), invoke_(invoke), method_(method) {}

  template <class B>
  static MethodBytes Pack(void (B::*method)(Args...)) {
    static_assert(sizeof(method) <= sizeof(MethodBytes::bytes), "member pointer too large");
    MethodBytes packed;
    std::memcpy(packed.bytes, &method, sizeof(method));
    return packed;
  }

  template <class B>
  static void Trampoline(void* object, const MethodBytes& packed, Args... args) {
    void (B::*method)(Args...);
    std::memcpy(&method, packed.bytes, sizeof(method));
    (static_cast<B*>(object)->*method)(args...);
  }

  explicit operator bool() const { return invoke_ != nullptr; }
  void operator()(Args... args) const {
    if (invoke_) invoke_(object_, method_, args...);
  }
  void* Object() const { return object_; }

  friend bool operator==(const TClosure& a, const TClosure& b) {
    return a.object_ == b.object_ && a.invoke_ == b.invoke_ && a.method_ == b.method_;
  }

 private:
  void* object_ = nullptr;
  Invoker invoke_ = nullptr;
  MethodBytes method_;
};

// The common handler shape: a method that takes the sender.
using TNotifyEvent = TClosure<TObject*>;
