// Memory the store keeps for later but that nothing may touch meanwhile, made known to the
// address checker where the build has one, so that a stray read or write of it is caught
// as it would be in memory given back to the system.  Without a checker both do nothing.
// The build chooses the unit (store/checker/): the store's sources are the same on every
// platform and with every compiler, and the checker's interface exists only with it.
#pragma once

#include <cstddef>

namespace mvpoison {

void Poison(const void* memory, std::size_t bytes);
void Unpoison(const void* memory, std::size_t bytes);

}  // namespace mvpoison
