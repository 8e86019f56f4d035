// Builds without the address checker: there is nobody to tell.
#include "store/Mvpoison.h"

namespace mvpoison {

void Poison(const void*, std::size_t) {}

void Unpoison(const void*, std::size_t) {}

}  // namespace mvpoison
