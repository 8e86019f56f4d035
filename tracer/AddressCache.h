// A per-address memo in front of the debugging information's tables: a lookup there is a
// few binary searches (about a microsecond for a line and a description), here a tenth of
// that.  Reports name the same few code addresses again and again, so the cache is small
// and simple: when it is full it starts again empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace tracer {

template <typename Value>
class AddressCache {
 public:
  explicit AddressCache(std::size_t capacity = 65536) : capacity_(capacity) {}

  void SetEnabled(bool enabled) {
    enabled_ = enabled;
    entries_.clear();
  }

  // The stored value of address; null when there is none.
  const Value* Find(std::uint64_t address) const {
    if (!enabled_) return nullptr;
    auto found = entries_.find(address);
    return found == entries_.end() ? nullptr : &found->second;
  }

  void Store(std::uint64_t address, const Value& value) {
    if (!enabled_) return;
    if (entries_.size() >= capacity_) entries_.clear();
    entries_.insert_or_assign(address, value);
  }

  void Clear() { entries_.clear(); }

 private:
  std::size_t capacity_;
  bool enabled_ = true;
  std::unordered_map<std::uint64_t, Value> entries_;
};

}  // namespace tracer
