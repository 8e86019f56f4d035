/*
 * Bump allocation from a chain of 256 KiB blocks: Allocate moves next_ forward and takes another
 * block when the rest of the last one is too small, and Release empties the whole chain at once.
 * No slot is freed singly, and no destructor of an object is run here, so the owner must have
 * ended the objects before Release.
 */
#include "store/Mvslotblocks.h"

#include <new>
#include <utility>

#include "store/Mvpoison.h"

TMVSlotBlocks::TMVSlotBlocks(std::size_t slotBytes)
    : slotBytes_(slotBytes), slotsPerBlock_((kBlockBytes - sizeof(Header)) / slotBytes_) {}

TMVSlotBlocks::~TMVSlotBlocks() {
  Release();
  if (spare_) mvpoison::Unpoison(spare_, kBlockBytes);
  ::operator delete (spare_, std::align_val_t{alignof(Header)});
}

void* TMVSlotBlocks::Allocate(std::size_t bytes) {
  // With 48-byte slots, 100 bytes take (100 + 47) / 48 = 3 slots; 0 bytes still take one.
  const std::size_t slots = bytes <= slotBytes_ ? 1 : (bytes + slotBytes_ - 1) / slotBytes_;
  if (slots > slotsPerBlock_) throw std::bad_alloc();
  const std::size_t room = slots * slotBytes_;
  if (!next_ || static_cast<std::size_t>(end_ - next_) < room) {
    void* block = spare_ ? std::exchange(spare_, nullptr)
                         : ::operator new (kBlockBytes, std::align_val_t{alignof(Header)});
    // Release poisoned the spare, and the header is written into it next.
    mvpoison::Unpoison(block, kBlockBytes);
    auto* header = new (block) Header;
    (last_ ? last_->next : first_) = header;
    last_ = header;
    next_ = reinterpret_cast<char*>(header + 1);
    end_ = next_ + slotsPerBlock_ * slotBytes_;
  }
  void* object = next_;
  next_ += room;
  return object;
}

void TMVSlotBlocks::Release() {
  for (Header* block = first_; block;) {
    Header* next = block->next;
    block->~Header();
    if (spare_) {
      ::operator delete (block, std::align_val_t{alignof(Header)});
    } else {
      // A line that outlived its log must still be caught where the checker runs, as
      // it is in a block given back to the system.
      mvpoison::Poison(block, kBlockBytes);
      spare_ = block;
    }
    block = next;
  }
  first_ = last_ = nullptr;
  next_ = end_ = nullptr;
}
