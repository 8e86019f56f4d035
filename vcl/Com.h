// The component object model's base: interface identifiers, result codes, IUnknown,
// a counted interface pointer and the reference-counted object template.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

#include "vcl/Interlocked.h"

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

constexpr bool Succeeded(HRESULT hr) {
  return hr >= 0;
}
constexpr bool Failed(HRESULT hr) {
  return hr < 0;
}

struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};

  // From the registry form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", braces optional.
  static constexpr GUID Parse(const char* text) {
    GUID g;
    int pos = (text[0] == '{') ? 1 : 0;
    auto hex = [&](int digits) {
      std::uint32_t v = 0;
      for (int i = 0; i < digits; ++i) {
        char c = text[pos++];
        v = v * 16 + static_cast<std::uint32_t>(c >= '0' && c <= '9'   ? c - '0'
                                                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                                       : c - 'A' + 10);
      }
      return v;
    };
    g.Data1 = hex(8);
    ++pos;
    g.Data2 = static_cast<std::uint16_t>(hex(4));
    ++pos;
    g.Data3 = static_cast<std::uint16_t>(hex(4));
    ++pos;
    g.Data4[0] = static_cast<std::uint8_t>(hex(2));
    g.Data4[1] = static_cast<std::uint8_t>(hex(2));
    ++pos;
    for (int i = 2; i < 8; ++i)
      g.Data4[i] = static_cast<std::uint8_t>(hex(2));
    return g;
  }

  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return false;
    return true;
  }
};
using IID = GUID;

std::string GuidToString(const GUID& g);
inline std::ostream& operator<<(std::ostream& out, const GUID& g) {
  return out << GuidToString(g);
}

class IUnknown {
 public:
  static constexpr IID iid = GUID::Parse("00000000-0000-0000-C000-000000000046");
  virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;  // objects go through Release, never delete
};

// The run-time's base interface: IUnknown under another name, with the same identifier.
class IInterface : public IUnknown {
 public:
  using Base = IUnknown;
  static constexpr IID iid = IUnknown::iid;

 protected:
  ~IInterface() = default;
};

// A counted reference to an interface: copying adds a reference, destruction releases.
template <class T>
class TComPtr {
 public:
  TComPtr() = default;
  TComPtr(std::nullptr_t) {}  // NOLINT
  // Takes a new reference to p.
  explicit TComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  TComPtr(const TComPtr& other) : TComPtr(other.p_) {}
  TComPtr(TComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  TComPtr& operator=(const TComPtr& other) {
    TComPtr(other).Swap(*this);
    return *this;
  }
  TComPtr& operator=(TComPtr&& other) noexcept {
    TComPtr(std::move(other)).Swap(*this);
    return *this;
  }
  ~TComPtr() { Reset(); }

  // Adopts a reference the caller already holds (no AddRef).
  static TComPtr Adopt(T* p) {
    TComPtr r;
    r.p_ = p;
    return r;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Releases what is held and gives the location for an out-parameter to fill.
  T** ReleaseAndGetAddressOf() {
    Reset();
    return &p_;
  }
  // Gives up the reference without releasing it.
  T* Detach() { return std::exchange(p_, nullptr); }
  void Swap(TComPtr& other) noexcept { std::swap(p_, other.p_); }

  // Asks the object for another of its interfaces.
  template <class U>
  HRESULT As(TComPtr<U>& out) const {
    if (!p_) {
      out.Reset();
      return E_POINTER;
    }
    return p_->QueryInterface(U::iid, reinterpret_cast<void**>(out.ReleaseAndGetAddressOf()));
  }

 private:
  T* p_ = nullptr;
};

namespace com_detail {
// Walks an interface's chain of bases (each names its Base) looking for iid.
template <class Self, class I>
bool FindInChain(Self* self, const IID& iid, void** out) {
  if (I::iid == iid) {
    *out = static_cast<I*>(self);
    return true;
  }
  if constexpr (requires { typename I::Base; })
    return FindInChain<Self, typename I::Base>(self, iid, out);
  return false;
}
template <class Self, class... Is>
bool FindInterface(Self* self, const IID& iid, void** out) {
  return (FindInChain<Self, Is>(self, iid, out) || ...);
}
template <class... Is>
struct InterfaceList {};
}  // namespace com_detail

// The interfaces a class implements, in the order of its bases.  A class that
// TComObject is to serve declares `using ComInterfaces = TComInterfaces<IFoo, IBar>;`.
template <class... Is>
using TComInterfaces = com_detail::InterfaceList<Is...>;

// The reference-counted object: T with a counter and IUnknown's three operations.
// The counter starts at 0; the creator sets the count it holds.
template <class T>
class TComObject final : public T {
 public:
  template <class... Args>
  explicit TComObject(Args&&... args) : T(std::forward<Args>(args)...) {}
  ~TComObject() override = default;

  std::int32_t RefCount = 0;

  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IUnknown::iid) {
      *object = static_cast<IUnknown*>(FirstInterface(typename T::ComInterfaces{}));
    } else if (!Search(iid, object, typename T::ComInterfaces{})) {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&RefCount)); }
  ULONG Release() override {
    std::int32_t count = InterlockedDecrement(&RefCount);
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
  }

 private:
  template <class First, class... Rest>
  First* FirstInterface(com_detail::InterfaceList<First, Rest...>) {
    return static_cast<First*>(this);
  }
  template <class... Is>
  bool Search(const IID& iid, void** object, com_detail::InterfaceList<Is...>) {
    return com_detail::FindInterface<TComObject, Is...>(this, iid, object);
  }
};
