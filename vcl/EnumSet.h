// Sets of enumeration values, the shape of the platform's set-typed properties
// (Anchors = [akLeft, akTop], a component's state).
//
// Members are the enumeration's values, each below 64.  A form resource writes a set as
// identifiers between brackets; the identifiers are those of EnumNames<E>().
#pragma once

#include <cstdint>
#include <initializer_list>

#include "vcl/ClassInfo.h"

template <class E>
class TEnumSet {
 public:
  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<E> members) {
    for (E m : members)
      Include(m);
  }

  constexpr TEnumSet& Include(E m) {
    bits_ |= Bit(m);
    return *this;
  }
  constexpr TEnumSet& Exclude(E m) {
    bits_ &= ~Bit(m);
    return *this;
  }
  constexpr bool Contains(E m) const { return (bits_ & Bit(m)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr std::uint64_t Bits() const { return bits_; }

  friend constexpr bool operator==(const TEnumSet&, const TEnumSet&) = default;

 private:
  static constexpr std::uint64_t Bit(E m) {
    auto n = static_cast<unsigned>(m);
    return n < 64 ? std::uint64_t{1} << n : 0;
  }
  std::uint64_t bits_ = 0;
};

template <class E>
struct TPropConvert<TEnumSet<E>> {
  static TEnumSet<E> From(const TPropValue& v, TPropContext& c) {
    if (v.kind != TPropValue::Set) c.Fail("a set in brackets is expected");
    TEnumSet<E> result;
    for (const AnsiString& item : v.items) {
      bool known = false;
      for (const auto& [name, value] : EnumNames<E>())
        if (item == name) {
          result.Include(value);
          known = true;
        }
      if (!known) c.Fail("unknown set member '" + item.str() + "'");
    }
    return result;
  }
};
