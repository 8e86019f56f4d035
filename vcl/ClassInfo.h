// Class descriptions: what the library knows of a class at run time.
//
// A description names the class and its base and lists what a form resource may touch:
//   - properties, set from a resource value through the class's own setters;
//   - published fields, the members that receive the components a resource creates;
//   - published methods, the handlers that event properties are bound to by name.
// It also carries the class's form resource, if it has one, and for component classes
// that a resource or a host may create by class reference, a creator.
//
// Each class that has a description declares it with DECLARE_CLASS_INFO in its public
// section and builds it once, on first use, with TClassBuilder in its source file.
#pragma once

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "vcl/AnsiString.h"
#include "vcl/Closure.h"
#include "vcl/System.h"

class TComponent;

#define DECLARE_CLASS_INFO                       \
  static const TClassInfo& StaticClass();        \
  const TClassInfo& ClassType() const override { \
    return StaticClass();                        \
  }

// Published fields, each named once.  A class lists its fields in a macro that takes
// the entry macro, one F(Type, Name) entry a field:
//
//   #define TMYFORM_FIELDS(F) F(TTreeView, Tree) F(TPopupMenu, Menu)
//   class TMyForm : public TForm {
//    public:
//     DECLARE_CLASS_INFO
//     PUBLISHED_FIELDS(TMyForm, TMYFORM_FIELDS)   // TTreeView* Tree = nullptr; ...
//
// and its description takes them with TClassBuilder::PublishedFields().  A field's
// name is then written in the class and in the resource and nowhere else.
#define VCL_DECLARE_FIELD_(Type, Name) Type* Name = nullptr;
#define VCL_PUBLISH_FIELD_(Type, Name) builder.Field(#Name, &PublishingClass_::Name);
#define PUBLISHED_FIELDS(Class, LIST)            \
  LIST(VCL_DECLARE_FIELD_)                       \
  using PublishingClass_ = Class;                \
  template <class Builder>                       \
  static void PublishFields_(Builder& builder) { \
    LIST(VCL_PUBLISH_FIELD_)                     \
  }

// One value of a form resource, as the reader parsed it.
struct TPropValue {
  enum Kind { Integer, String, Identifier, Set, Block };
  Kind kind = Integer;
  long long number = 0;           // Integer
  AnsiString text;                // String or Identifier
  std::vector<AnsiString> items;  // Set: the identifiers between the brackets;
                                  // Block: the raw lines of a multi-line value
  int line = 0;                   // where it stands in the resource, for messages
};

// What a property setter may ask of the reader while a resource is read.
class TPropContext {
 public:
  virtual ~TPropContext() = default;
  // Runs once every component of the resource exists (references to components).
  virtual void Defer(std::function<void()> fixup) = 0;
  // A component of the form being read, by name; null when there is none.
  virtual TObject* FindComponent(const AnsiString& name) = 0;
  // The form (or data module) whose resource is read; handlers are its methods.
  virtual TObject* Root() = 0;
  // Reports a malformed value; does not return.
  [[noreturn]] virtual void Fail(const std::string& message) = 0;
};

// Names of an enumeration's values, for properties of that type.  Specialise
// EnumNames<E>() beside the enumeration.
template <class E>
const std::vector<std::pair<const char*, E>>& EnumNames();

struct TPropInfo {
  AnsiString name;
  std::function<void(TObject& object, const TPropValue& value, TPropContext& context)> set;
};

struct TFieldInfo {
  AnsiString name;
  // Stores the component in the field; false when the component is of the wrong class.
  std::function<bool(TObject& root, TObject* component)> set;
  // Whether the field holds a component.
  std::function<bool(const TObject& root)> filled;
};

struct TMethodInfo {
  AnsiString name;
  const std::type_info* signature = nullptr;  // typeid of the matching TClosure type
  void* invoker = nullptr;                    // TClosure<...>::Invoker, type-erased
  void* (*adjust)(TObject*) = nullptr;        // root object -> the method's class
  std::vector<unsigned char> method;          // TClosure<...>::MethodBytes

  template <class... Args>
  bool Matches() const {
    return *signature == typeid(TClosure<Args...>);
  }

  template <class... Args>
  TClosure<Args...> Bind(TObject* root) const {
    typename TClosure<Args...>::MethodBytes bytes;
    std::memcpy(bytes.bytes, method.data(), sizeof bytes.bytes);
    return TClosure<Args...>(adjust(root),
                             reinterpret_cast<typename TClosure<Args...>::Invoker>(invoker), bytes);
  }
};

class TClassInfo {
 public:
  using Creator = TComponent* (*)(TComponent* owner);

  TClassInfo(const char* name, const TClassInfo* parent) : name_(name), parent_(parent) {}

  const char* Name() const { return name_; }
  const TClassInfo* Parent() const { return parent_; }
  bool InheritsFrom(const TClassInfo& other) const {
    for (const TClassInfo* c = this; c; c = c->parent_)
      if (c == &other) return true;
    return false;
  }

  // Creates a component of this class (New<T>(owner)); null for classes that cannot
  // be created by class reference.
  Creator creator() const { return creator_; }
  // The class's own form resource (not its bases'), or null.
  const char* formResource() const { return formResource_; }

  // Lookups walk from this class to its bases; the nearest declaration wins.
  const TPropInfo* FindProperty(std::string_view name) const;
  const TFieldInfo* FindField(std::string_view name) const;
  const TMethodInfo* FindMethod(std::string_view name) const;
  // The fields this class itself publishes, not its bases'.
  const std::vector<TFieldInfo>& OwnFields() const { return fields_; }

 private:
  template <class C, class Base>
  friend class TClassBuilder;

  const char* name_;
  const TClassInfo* parent_;
  Creator creator_ = nullptr;
  const char* formResource_ = nullptr;
  std::vector<TPropInfo> properties_;
  std::vector<TFieldInfo> fields_;
  std::vector<TMethodInfo> methods_;
};

// How a resource value becomes a C++ value of type V.  Specialised for the value types
// that properties use; component pointers and closures are resolved by name.
template <class V, class Enable = void>
struct TPropConvert;

template <>
struct TPropConvert<int> {
  static int From(const TPropValue& v, TPropContext& c) {
    if (v.kind != TPropValue::Integer) c.Fail("an integer is expected");
    if (v.number < INT_MIN || v.number > INT_MAX) c.Fail("integer out of range");
    return static_cast<int>(v.number);
  }
};

template <>
struct TPropConvert<bool> {
  static bool From(const TPropValue& v, TPropContext& c) {
    if (v.kind == TPropValue::Identifier && v.text == "true") return true;
    if (v.kind == TPropValue::Identifier && v.text == "false") return false;
    c.Fail("true or false is expected");
    return false;
  }
};

template <>
struct TPropConvert<AnsiString> {
  static AnsiString From(const TPropValue& v, TPropContext& c) {
    if (v.kind != TPropValue::String) c.Fail("a quoted string is expected");
    return v.text;
  }
};

template <class E>
struct TPropConvert<E, std::enable_if_t<std::is_enum_v<E>>> {
  static E From(const TPropValue& v, TPropContext& c) {
    if (v.kind == TPropValue::Identifier)
      for (const auto& [name, value] : EnumNames<E>())
        if (v.text == name) return value;
    c.Fail("unknown value '" + v.text.str() + "'");
    return E{};
  }
};

// A setter's parameter type without reference and const.
template <class V>
using TPropArg = std::remove_cv_t<std::remove_reference_t<V>>;

template <class C, class Base>
class TClassBuilder {
 public:
  explicit TClassBuilder(const char* name) : info_(name, &Base::StaticClass()) {
    static_assert(std::is_base_of_v<Base, C>);
  }

  TClassBuilder& Creatable() {
    info_.creator_ = [](TComponent* owner) -> TComponent* { return New<C>(owner); };
    return *this;
  }

  TClassBuilder& Resource(const char* text) {
    info_.formResource_ = text;
    return *this;
  }

  // A property set through a setter of C (or of a base of C).
  template <class B, class V>
  TClassBuilder& Property(const char* name, void (B::*setter)(V)) {
    using Arg = TPropArg<V>;
    info_.properties_.push_back({name, [setter](TObject& o, const TPropValue& v, TPropContext& c) {
                                   C& self = static_cast<C&>(o);
                                   if constexpr (std::is_pointer_v<Arg>) {
                                     SetReference<B, Arg>(self, setter, v, c);
                                   } else if constexpr (IsClosure<Arg>::value) {
                                     (self.*setter)(BindHandler<Arg>(v, c));
                                   } else {
                                     (self.*setter)(TPropConvert<Arg>::From(v, c));
                                   }
                                 }});
    return *this;
  }

  // A property with a setter of its own making: fn(C&, const TPropValue&, TPropContext&).
  template <class F>
  requires std::is_invocable_v<F, C&, const TPropValue&, TPropContext&> TClassBuilder& Property(
      const char* name, F fn) {
    info_.properties_.push_back({name, [fn](TObject& o, const TPropValue& v, TPropContext& c) {
                                   fn(static_cast<C&>(o), v, c);
                                 }});
    return *this;
  }

  // A published field that receives the resource's component of the same name.
  template <class F>
  TClassBuilder& Field(const char* name, F* C::*field) {
    info_.fields_.push_back(
        {name,
         [field](TObject& root, TObject* component) {
           F* typed = dynamic_cast<F*>(component);
           if (component && !typed) return false;
           static_cast<C&>(root).*field = typed;
           return true;
         },
         [field](const TObject& root) { return static_cast<const C&>(root).*field != nullptr; }});
    return *this;
  }

  // The fields C declares with PUBLISHED_FIELDS, in their order.
  TClassBuilder& PublishedFields() {
    static_assert(std::is_same_v<typename C::PublishingClass_, C>,
                  "the class declares no published fields of its own (PUBLISHED_FIELDS)");
    C::PublishFields_(*this);
    return *this;
  }

  // A published method, bindable by name to event properties of the same shape.
  template <class B, class... Args>
  TClassBuilder& Method(const char* name, void (B::*method)(Args...)) {
    using Closure = TClosure<Args...>;
    auto bytes = Closure::Pack(method);
    TMethodInfo info;
    info.name = name;
    info.signature = &typeid(Closure);
    info.invoker = reinterpret_cast<void*>(&Closure::template Trampoline<B>);
    info.adjust = [](TObject* root) -> void* { return static_cast<B*>(static_cast<C*>(root)); };
    info.method.assign(bytes.bytes, bytes.bytes + sizeof bytes.bytes);
    info_.methods_.push_back(std::move(info));
    return *this;
  }

  operator TClassInfo() { return std::move(info_); }  // NOLINT: the builder's result

 private:
  template <class T>
  struct IsClosure : std::false_type {};
  template <class... A>
  struct IsClosure<TClosure<A...>> : std::true_type {};

  template <class Closure>
  static Closure BindHandler(const TPropValue& v, TPropContext& c) {
    if (v.kind != TPropValue::Identifier) c.Fail("a method name is expected");
    TObject* root = c.Root();
    const TMethodInfo* m = root->ClassType().FindMethod(v.text.view());
    if (!m) c.Fail("no published method '" + v.text.str() + "' in " + root->ClassType().Name());
    if (*m->signature != typeid(Closure))
      c.Fail("method '" + v.text.str() + "' has the wrong shape");
    return BindAs(*m, root, static_cast<Closure*>(nullptr));
  }
  template <class... A>
  static TClosure<A...> BindAs(const TMethodInfo& m, TObject* root, TClosure<A...>*) {
    return m.template Bind<A...>(root);
  }

  template <class B, class Ptr, class V>
  static void SetReference(C& self, void (B::*setter)(V), const TPropValue& v, TPropContext& c) {
    using Target = std::remove_pointer_t<Ptr>;
    if (v.kind != TPropValue::Identifier) c.Fail("a component name is expected");
    AnsiString target = v.text;
    C* object = &self;
    TPropContext* context = &c;
    c.Defer([object, setter, target, context] {
      TObject* found = context->FindComponent(target);
      if (!found) context->Fail("no component named '" + target.str() + "'");
      auto* typed = dynamic_cast<Target*>(found);
      if (!typed) context->Fail("'" + target.str() + "' is not a " + Target::StaticClass().Name());
      (object->*setter)(typed);
    });
  }

  TClassInfo info_;
};
