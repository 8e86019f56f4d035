// Builds with the address checker: its interface marks the memory.
#include <sanitizer/asan_interface.h>

#include "store/Mvpoison.h"

namespace mvpoison {

void Poison(const void* memory, std::size_t bytes) {
  ASAN_POISON_MEMORY_REGION(memory, bytes);
}

void Unpoison(const void* memory, std::size_t bytes) {
  ASAN_UNPOISON_MEMORY_REGION(memory, bytes);
}

}  // namespace mvpoison
