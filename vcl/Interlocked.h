// Interlocked (atomic) increment and decrement of a plain 32-bit counter, as the
// platform offers them: the counter stays an ordinary field, and only these two calls
// change it concurrently.
#pragma once

#include <atomic>
#include <cstdint>

inline std::int32_t InterlockedIncrement(std::int32_t* target) {
  return std::atomic_ref<std::int32_t>(*target).fetch_add(1, std::memory_order_acq_rel) + 1;
}

inline std::int32_t InterlockedDecrement(std::int32_t* target) {
  return std::atomic_ref<std::int32_t>(*target).fetch_sub(1, std::memory_order_acq_rel) - 1;
}
