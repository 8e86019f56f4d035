// The store's storage for its lines and their child lists: objects of one size that
// live until the blocks are given back together, side by side in the order they were
// made, with no heap block (and no allocator overhead) for each.  Private to the store.
//
// Blocks are aligned to their size, so an object's block, and with it the object's
// number (its slot, counted over every block made), is found from its address alone.
//
// Where the address checker runs, a block given back is poisoned while it waits to be
// used again; every call that poisons or unpoisons is in Mvslotblocks.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

class TMVSlotBlocks {
 public:
  static constexpr std::size_t kBlockBytes = std::size_t{256} << 10;

  // Slots of slotBytes, a multiple of the alignment of what they hold.
  explicit TMVSlotBlocks(std::size_t slotBytes);
  ~TMVSlotBlocks();  // gives the blocks back; the objects in them must be gone
  TMVSlotBlocks(const TMVSlotBlocks&) = delete;
  TMVSlotBlocks& operator=(const TMVSlotBlocks&) = delete;

  // Room for an object of `bytes` (several slots side by side when it is larger than
  // one), aligned as a block's header is.  Raises std::bad_alloc when no block can be
  // had, EListError when the slots' numbers would pass the largest int.
  void* Allocate(std::size_t bytes);
  // Gives every block back (one is kept for the blocks made next); numbering goes on
  // after the slots given out so far.
  void Release();

  // The number of the first slot of an object that Allocate of blocks with slots of
  // slotBytes gave.
  static int SlotOf(const void* object, std::size_t slotBytes) {
    const Header* header = reinterpret_cast<const Header*>(
        reinterpret_cast<std::uintptr_t>(object) & ~(kBlockBytes - 1));
    const std::size_t offset =
        reinterpret_cast<std::uintptr_t>(object) - reinterpret_cast<std::uintptr_t>(header + 1);
    return header->firstSlot + static_cast<int>(offset / slotBytes);
  }

 private:
  struct alignas(16) Header {
    int firstSlot = 0;       // the number of the block's first slot
    Header* next = nullptr;  // the block made after it, or null
  };
  static_assert(sizeof(Header) == 16, "a block's header is 16 bytes, with 32- or 64-bit pointers");
  static_assert((kBlockBytes & (kBlockBytes - 1)) == 0,
                "an object's block is found by masking its address");

  std::size_t slotBytes_;
  int slotsPerBlock_;
  Header* first_ = nullptr;  // the blocks, linked in the order they were made
  Header* last_ = nullptr;
  char* next_ = nullptr;  // the last block's next free slot, or null
  char* end_ = nullptr;
  int nextBlockSlot_ = 0;  // the number of the next block's first slot
  // One block given back and kept for the next: a log cleared at every run would
  // otherwise take a fresh block from the system, and fault in its pages, every time.
  void* spare_ = nullptr;
};
