#include "AllocationFailure.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace sweep {

namespace {
// Plain globals: they are read by operator new before any constructor could run.
bool armed = false;
std::uint64_t made = 0;
std::uint64_t failAt = 0;
bool failed = false;
std::atomic<std::int64_t> outstanding{0};

// True when this allocation is the one to fail.
bool ShouldFail() {
  if (!armed) return false;
  ++made;
  if (failAt != 0 && made == failAt) {
    failed = true;
    return true;
  }
  return false;
}

void* Allocate(std::size_t size, std::size_t alignment, bool nothrow) {
  if (ShouldFail()) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  if (size == 0) size = 1;
  void* p = nullptr;
  if (alignment != 0) {  // the aligned forms, whose deletes are ReleaseAligned
    // Not aligned_alloc: not every C library has it (Windows' has not, its free could
    // not take the block back).  The block from malloc is found again just before the
    // aligned address, where ReleaseAligned looks for it.
    if (void* raw = std::malloc(size + alignment + sizeof(void*))) {
      const auto start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
      p = reinterpret_cast<void*>((start + alignment - 1) / alignment * alignment);
      static_cast<void**>(p)[-1] = raw;
    }
  } else {
    p = std::malloc(size);
  }
  if (!p) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  ++outstanding;
  return p;
}

void Release(void* p) noexcept {
  if (!p) return;
  --outstanding;
  std::free(p);
}

void ReleaseAligned(void* p) noexcept {
  if (!p) return;
  --outstanding;
  std::free(static_cast<void**>(p)[-1]);
}
}  // namespace

void Arm(std::uint64_t n) {
  made = 0;
  failAt = n;
  failed = false;
  armed = true;
}

std::uint64_t Disarm() {
  armed = false;
  return made;
}

bool Failed() {
  return failed;
}

std::int64_t Outstanding() {
  return outstanding.load();
}

Unarmed::Unarmed() : wasArmed_(armed) {
  armed = false;
}

Unarmed::~Unarmed() {
  armed = wasArmed_;
}

}  // namespace sweep

// The replacements.  Every new goes through Allocate and every delete through Release.
void* operator new(std::size_t size) {
  return sweep::Allocate(size, 0, false);
}
void* operator new[](std::size_t size) {
  return sweep::Allocate(size, 0, false);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return sweep::Allocate(size, 0, true);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return sweep::Allocate(size, 0, true);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return sweep::Allocate(size, static_cast<std::size_t>(alignment), false);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return sweep::Allocate(size, static_cast<std::size_t>(alignment), false);
}
void operator delete(void* p) noexcept {
  sweep::Release(p);
}
void operator delete[](void* p) noexcept {
  sweep::Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  sweep::Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  sweep::Release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  sweep::ReleaseAligned(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  sweep::ReleaseAligned(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  sweep::ReleaseAligned(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  sweep::ReleaseAligned(p);
}
