#include "AllocationFailure.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

// The C library's allocator is taken over where the C library lets a program replace it
// (glibc); elsewhere (Windows) only operator new is, over the C library's malloc.
#if defined(__GLIBC__)
// The allocator underneath: the address checker's where its run-time is in the process
// (it gives its allocator these names beside the ones this program takes over), else the
// C library's own, which it exports for programs that replace malloc.  This file is
// built without the checker's instrumentation, so which one is there is asked at run
// time: the checker's names are weak, and null without it.
extern "C" {
void* __interceptor_malloc(std::size_t size) __attribute__((weak));
void* __interceptor_calloc(std::size_t count, std::size_t size) __attribute__((weak));
void* __interceptor_realloc(void* p, std::size_t size) __attribute__((weak));
void* __interceptor_reallocarray(void* p, std::size_t count, std::size_t size)
    __attribute__((weak));
void __interceptor_free(void* p) __attribute__((weak));
void* __interceptor_memalign(std::size_t alignment, std::size_t size) __attribute__((weak));
void* __interceptor_aligned_alloc(std::size_t alignment, std::size_t size) __attribute__((weak));
int __interceptor_posix_memalign(void** out, std::size_t alignment, std::size_t size)
    __attribute__((weak));
void* __interceptor_valloc(std::size_t size) __attribute__((weak));
void* __interceptor_pvalloc(std::size_t size) __attribute__((weak));

void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
}
#endif

namespace sweep {

namespace {
// Plain globals: they are read by the first allocation, before any constructor could run.
bool armed = false;
// Disarm leaves the count and the failed flag standing; the next Arm resets them.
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

#if defined(__GLIBC__)
void* RealMalloc(std::size_t size) {
  return __interceptor_malloc ? __interceptor_malloc(size) : __libc_malloc(size);
}
void* RealCalloc(std::size_t count, std::size_t size) {
  return __interceptor_calloc ? __interceptor_calloc(count, size) : __libc_calloc(count, size);
}
void* RealRealloc(void* p, std::size_t size) {
  return __interceptor_realloc ? __interceptor_realloc(p, size) : __libc_realloc(p, size);
}
void* RealReallocArray(void* p, std::size_t count, std::size_t size) {
  if (__interceptor_reallocarray) return __interceptor_reallocarray(p, count, size);
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(p, bytes);
}
void RealFree(void* p) {
  if (__interceptor_free)
    __interceptor_free(p);
  else
    __libc_free(p);
}
void* RealMemalign(std::size_t alignment, std::size_t size) {
  return __interceptor_memalign ? __interceptor_memalign(alignment, size)
                                : __libc_memalign(alignment, size);
}
void* RealAlignedAlloc(std::size_t alignment, std::size_t size) {
  return __interceptor_aligned_alloc ? __interceptor_aligned_alloc(alignment, size)
                                     : __libc_memalign(alignment, size);
}
int RealPosixMemalign(void** out, std::size_t alignment, std::size_t size) {
  if (__interceptor_posix_memalign) return __interceptor_posix_memalign(out, alignment, size);
  // The C library's own checks, before its memalign.
  if (alignment == 0 || alignment % sizeof(void*) != 0 ||
      !std::has_single_bit(alignment / sizeof(void*)))
    return EINVAL;
  void* p = __libc_memalign(alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
void* RealValloc(std::size_t size) {
  return __interceptor_valloc ? __interceptor_valloc(size) : __libc_valloc(size);
}
void* RealPvalloc(std::size_t size) {
  return __interceptor_pvalloc ? __interceptor_pvalloc(size) : __libc_pvalloc(size);
}

#else
void* RealMalloc(std::size_t size) {
  return std::malloc(size);
}
void RealFree(void* p) {
  std::free(p);
}
#endif

// A block the allocator underneath gave, or null: counted when it is there.
void* Counted(void* p) {
  if (p) ++outstanding;
  return p;
}

void* NewBlock(std::size_t size, std::size_t alignment, bool nothrow) {
  if (ShouldFail()) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  if (size == 0) size = 1;
  void* p = nullptr;
  if (alignment != 0) {  // the aligned forms, whose deletes are GiveBackAligned
    // Not aligned_alloc: not every C library has it (Windows' has not, its free could
    // not take the block back).  The block from malloc is found again just before the
    // aligned address, where GiveBackAligned looks for it.
    if (void* raw = RealMalloc(size + alignment + sizeof(void*))) {
      const auto start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
      p = reinterpret_cast<void*>((start + alignment - 1) / alignment * alignment);
      static_cast<void**>(p)[-1] = raw;
    }
  } else {
    p = RealMalloc(size);
  }
  if (!p) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  return Counted(p);
}

void GiveBack(void* p) noexcept {
  if (!p) return;
  --outstanding;
  RealFree(p);
}

void GiveBackAligned(void* p) noexcept {
  if (!p) return;
  --outstanding;
  RealFree(static_cast<void**>(p)[-1]);
}

#if defined(__GLIBC__)
// The C library's way of failing: null, with errno saying why.
void* Refused() {
  errno = ENOMEM;
  return nullptr;
}

// A block resized: a new block when there was none, the block's end when it goes to
// nothing (the allocator frees it then), and otherwise a move the heap may refuse, the
// old block then staying as it was.
template <class Resize>
void* Resized(void* p, std::size_t bytes, Resize resize) {
  if (p && bytes == 0) {
    void* q = resize();
    if (!q) --outstanding;
    return q;
  }
  if (ShouldFail()) return Refused();
  void* q = resize();
  return p ? q : Counted(q);
}

#endif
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

// Remembers the earlier state so that these can nest: an inner one restores false, and the
// outermost restores true if the sweep was armed.
Unarmed::Unarmed() : wasArmed_(armed) {
  armed = false;
}

Unarmed::~Unarmed() {
  armed = wasArmed_;
}

}  // namespace sweep

#if defined(__GLIBC__)
// The C library's allocator, taken over for the whole process: the libraries under test,
// the standard library and the C library itself allocate through these.
extern "C" {
void* malloc(std::size_t size) noexcept {
  if (sweep::ShouldFail()) return sweep::Refused();
  return sweep::Counted(sweep::RealMalloc(size));
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  if (sweep::ShouldFail()) return sweep::Refused();
  return sweep::Counted(sweep::RealCalloc(count, size));
}
void* realloc(void* p, std::size_t size) noexcept {
  return sweep::Resized(p, size, [&] { return sweep::RealRealloc(p, size); });
}
void* reallocarray(void* p, std::size_t count, std::size_t size) noexcept {
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) return sweep::Refused();
  return sweep::Resized(p, bytes, [&] { return sweep::RealReallocArray(p, count, size); });
}
void free(void* p) noexcept {
  sweep::GiveBack(p);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
  if (sweep::ShouldFail()) return sweep::Refused();
  return sweep::Counted(sweep::RealMemalign(alignment, size));
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  if (sweep::ShouldFail()) return sweep::Refused();
  return sweep::Counted(sweep::RealAlignedAlloc(alignment, size));
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  if (sweep::ShouldFail()) return ENOMEM;
  const int error = sweep::RealPosixMemalign(out, alignment, size);
  if (error == 0) ++sweep::outstanding;
  return error;
}
void* valloc(std::size_t size) noexcept {
  if (sweep::ShouldFail()) return sweep::Refused();
  return sweep::Counted(sweep::RealValloc(size));
}
void* pvalloc(std::size_t size) noexcept {
  if (sweep::ShouldFail()) return sweep::Refused();
  return sweep::Counted(sweep::RealPvalloc(size));
}
}

#endif

// The replacements of operator new and delete, over the same allocator and count.
void* operator new(std::size_t size) {
  return sweep::NewBlock(size, 0, false);
}
void* operator new[](std::size_t size) {
  return sweep::NewBlock(size, 0, false);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return sweep::NewBlock(size, 0, true);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return sweep::NewBlock(size, 0, true);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return sweep::NewBlock(size, static_cast<std::size_t>(alignment), false);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return sweep::NewBlock(size, static_cast<std::size_t>(alignment), false);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return sweep::NewBlock(size, static_cast<std::size_t>(alignment), true);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return sweep::NewBlock(size, static_cast<std::size_t>(alignment), true);
}
void operator delete(void* p) noexcept {
  sweep::GiveBack(p);
}
void operator delete[](void* p) noexcept {
  sweep::GiveBack(p);
}
void operator delete(void* p, std::size_t) noexcept {
  sweep::GiveBack(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  sweep::GiveBack(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  sweep::GiveBackAligned(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  sweep::GiveBackAligned(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  sweep::GiveBackAligned(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  sweep::GiveBackAligned(p);
}
