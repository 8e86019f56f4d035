// Small sets of numbered members, laid out as the platform lays them out: member n is
// bit n % 8 of byte n / 8.  Used for the editor's show modes and the desktop's edit state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>

template <int Members>
class TSmallSet {
 public:
  static constexpr int kBytes = (Members + 7) / 8;

  constexpr TSmallSet() = default;
  constexpr TSmallSet(std::initializer_list<int> members) {
    for (int m : members)
      Include(m);
  }

  constexpr TSmallSet& Include(int m) {
    if (m >= 0 && m < Members)
      bytes_[m / 8] = static_cast<std::uint8_t>(bytes_[m / 8] | (1u << (m % 8)));
    return *this;
  }
  constexpr TSmallSet& Exclude(int m) {
    if (m >= 0 && m < Members)
      bytes_[m / 8] = static_cast<std::uint8_t>(bytes_[m / 8] & ~(1u << (m % 8)));
    return *this;
  }
  constexpr TSmallSet& operator<<(int m) { return Include(m); }
  constexpr bool Contains(int m) const {
    return m >= 0 && m < Members && (bytes_[m / 8] & (1u << (m % 8))) != 0;
  }
  constexpr bool Empty() const {
    for (std::uint8_t b : bytes_)
      if (b) return false;
    return true;
  }
  constexpr std::uint8_t Byte(int index) const { return bytes_[index]; }

  friend constexpr bool operator==(const TSmallSet& a, const TSmallSet& b) {
    for (int i = 0; i < kBytes; ++i)
      if (a.bytes_[i] != b.bytes_[i]) return false;
    return true;
  }
  friend std::ostream& operator<<(std::ostream& out, const TSmallSet& s) {
    out << '{';
    bool first = true;
    for (int m = 0; m < Members; ++m)
      if (s.Contains(m)) {
        out << (first ? "" : ", ") << m;
        first = false;
      }
    return out << '}';
  }

 private:
  std::uint8_t bytes_[kBytes] = {};
};
