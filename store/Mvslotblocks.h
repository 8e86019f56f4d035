// The store's storage for its lines and their child lists: objects of one size that
// live until the blocks are given back together, side by side in the order they were
// made, with no heap block (and no allocator overhead) for each.  Private to the store.
//
// Where the address checker runs, a block given back is poisoned while it waits to be
// used again (Mvpoison.h); every call that poisons or unpoisons is in Mvslotblocks.cpp.
#pragma once

#include <cstddef>

class TMVSlotBlocks {
 public:
  static constexpr std::size_t kBlockBytes = std::size_t{256} << 10;

  // Slots of slotBytes, a multiple of the alignment of what they hold.
  explicit TMVSlotBlocks(std::size_t slotBytes);
  ~TMVSlotBlocks();  // gives the blocks back; the objects in them must be gone
  TMVSlotBlocks(const TMVSlotBlocks&) = delete;
  TMVSlotBlocks& operator=(const TMVSlotBlocks&) = delete;

  // Room for an object of `bytes` (several slots side by side when it is larger than
  // one): a whole number of slots from a block's 16-byte aligned start.  Raises
  // std::bad_alloc when no block can be had.
  void* Allocate(std::size_t bytes);
  // Gives every block back (one is kept for the blocks made next).
  void Release();

 private:
  struct alignas(16) Header {
    Header* next = nullptr;  // the block made after it, or null
  };
  static_assert(sizeof(Header) == 16, "a block's header is 16 bytes, with 32- or 64-bit pointers");

  std::size_t slotBytes_;
  std::size_t slotsPerBlock_;
  Header* first_ = nullptr;  // the blocks, linked in the order they were made
  Header* last_ = nullptr;
  char* next_ = nullptr;  // the last block's next free slot, or null
  char* end_ = nullptr;
  // One block given back and kept for the next: a log cleared at every run would
  // otherwise take a fresh block from the system, and fault in its pages, every time.
  void* spare_ = nullptr;
};
