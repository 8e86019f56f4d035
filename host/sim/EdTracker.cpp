// Edit-position tracking that stays cheap with a million items and thousands of edits.
//
// Edits are not applied to the items as they come.  Each tracker composes the edits
// made since it last folded them in into one TLineEditMap, and an item's present line
// is its stored line seen through that map.  An item added while edits are pending is
// stored as a preimage under the map, which gives the same present line and follows
// every later edit the same way.  Only an item on a line that the pending edits
// inserted has no preimage; it is kept "eager": its line is the present one and is
// moved by each edit directly.  The map is applied to the other items and dropped (a
// fold) when the pending edits or the eager items reach the threshold K, and when the
// tracker is unbound.
//
// Line edits move lines only: an item keeps its column, also when its line is deleted
// and it moves to the first line of the deletion.  Lines beyond the 32-bit range are
// clamped to it.
//
// Costs with n items and K = sqrt(n) (at least 64, at most 4096): Add O(log K);
// GetTrackPos O(log K); an edit O(K) to compose and to move the eager items, plus a fold
// of O(n log K) every K edits at most, so O(sqrt(n) log K) amortized.  16 bytes per
// item, in blocks that never move: the first ones small and doubling, so that a file
// with a few lines takes little, then 4096 items each.
#include <algorithm>
#include <bit>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/Editor.h"
#include "host/sim/HostRules.h"
#include "host/sim/LineEditMap.h"
#include "host/sim/TrackedEditBuffer.h"

namespace {
constexpr int kMinFoldThreshold = 64;
constexpr int kMaxFoldThreshold = 4096;
constexpr int kBlockBits = 12;
constexpr int kBlockSize = 1 << kBlockBits;
constexpr int kFirstBlockBits = 6;
constexpr int kSmallBlocks = kBlockBits - kFirstBlockBits;               // 64, 128, ... 2048 items
constexpr int kSmallItems = (1 << kBlockBits) - (1 << kFirstBlockBits);  // their sum

// Block b holds the items from BlockStart(b) on.
int BlockSize(std::size_t b) {
  return b < kSmallBlocks ? 1 << (kFirstBlockBits + static_cast<int>(b)) : kBlockSize;
}

struct Item {
  void* data;
  std::int32_t line;  // under the pending map, or the present line when eager
  std::int16_t column;
  bool eager;
};
static_assert(sizeof(Item) <= 16, "an item must stay small: trackers hold millions");
}  // namespace

struct TEdTracker::Impl final : TLineEditListener {
  std::vector<std::unique_ptr<Item[]>> blocks;
  int count = 0;
  int capacity = 0;      // of the blocks
  TLineEditMap pending;  // the edits since the last fold
  int pendingEdits = 0;
  std::vector<int> eager;  // indexes of the eager items
  TTrackedEditBuffer* buffer = nullptr;
  // Still bound to a buffer the editor destroyed: a real tracker would reach into freed
  // memory at its next call, so every call breaks off.
  bool bufferGone = false;
  std::string boundFile;  // the bound buffer's file, for that message

  void CheckAlive(const char* operation) const {
    if (bufferGone)
      sim::ContractBroken(std::string("TEdTracker::") + operation +
                          " on a tracker still bound to the edit buffer of \"" + boundFile +
                          "\", which the editor destroyed; a tracker must be unbound before "
                          "its buffer goes");
  }

  Item& At(int index) { return const_cast<Item&>(std::as_const(*this).At(index)); }
  const Item& At(int index) const {
    if (index < kSmallItems) {
      const unsigned scaled = static_cast<unsigned>(index >> kFirstBlockBits) + 1;
      const int b = std::bit_width(scaled) - 1;
      return blocks[static_cast<std::size_t>(b)]
                   [index - ((1 << (kFirstBlockBits + b)) - (1 << kFirstBlockBits))];
    }
    const int rest = index - kSmallItems;
    return blocks[static_cast<std::size_t>(kSmallBlocks + (rest >> kBlockBits))]
                 [rest & (kBlockSize - 1)];
  }

  void CheckIndex(int index, const char* operation) const {
    if (index < 0 || index >= count)
      throw EListError(std::string("TEdTracker::") + operation + ": item index " +
                       std::to_string(index) + " out of bounds (" + std::to_string(count) +
                       " items)");
  }

  // K: the least power of two from kMinFoldThreshold whose square reaches the count,
  // at most kMaxFoldThreshold.  Asked at every Add and every edit, it changes only when
  // the count leaves the range it was worked out for.
  int FoldThreshold() const {
    if (count > thresholdUpTo || count < thresholdFrom) {
      int k = kMinFoldThreshold;
      while (k < kMaxFoldThreshold && static_cast<long long>(k) * k < count)
        k *= 2;
      threshold = k;
      thresholdUpTo = k < kMaxFoldThreshold ? static_cast<long long>(k) * k
                                            : std::numeric_limits<long long>::max();
      thresholdFrom = k > kMinFoldThreshold ? static_cast<long long>(k / 2) * (k / 2) + 1 : 0;
    }
    return threshold;
  }
  mutable int threshold = kMinFoldThreshold;
  mutable long long thresholdFrom = 0;
  mutable long long thresholdUpTo = -1;  // worked out at the first call

  int Add(std::int32_t line, std::int16_t column, void* data) {
    if (count == std::numeric_limits<int>::max())
      throw EListError("TEdTracker::Add: the tracker is full");
    Item item{data, line, column, false};
    if (pendingEdits > 0) {
      if (std::optional<std::int32_t> before = pending.Preimage(line))
        item.line = *before;
      else
        item.eager = true;
    }
    if (count == capacity) {  // may fail: nothing has changed yet
      const int size = BlockSize(blocks.size());
      blocks.push_back(std::make_unique<Item[]>(static_cast<std::size_t>(size)));
      capacity += size;
    }
    if (item.eager) {
      try {
        eager.push_back(count);
      } catch (const std::bad_alloc&) {
        // No room to keep it eager: fold, after which its line is the present one.
        Fold();
        item = Item{data, line, column, false};
      }
    }
    At(count) = item;
    const int index = count++;
    if (static_cast<int>(eager.size()) >= FoldThreshold()) Fold();
    return index;
  }

  TEdPos Position(int index) const {
    const Item& item = At(index);
    return TEdPos{item.column, item.eager ? item.line : pending.Map(item.line)};
  }

  // change is applied to the pending map and, as a map of its own, to the eager items;
  // direct is the same edit for one line of the present.  The edit is never lost:
  // should memory run out for keeping it pending, the tracker folds and applies it to
  // every item at once, which needs no memory.
  template <class Change, class Direct>
  void Edit(Change change, Direct direct) {
    if (count == 0) return;  // items added later start from the present lines
    try {
      std::optional<TLineEditMap> step;
      if (!eager.empty()) {
        step.emplace();
        change(*step);
      }
      change(pending);  // as it was, should this fail
      if (step)
        for (int index : eager) {
          Item& item = At(index);
          item.line = step->Map(item.line);
        }
    } catch (const std::bad_alloc&) {
      Fold();
      for (int i = 0; i < count; ++i) {
        Item& item = At(i);
        item.line = direct(item.line);
      }
      return;
    }
    if (++pendingEdits >= FoldThreshold()) Fold();
  }

  static std::int32_t Clamped(std::int64_t line) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        line, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  }

  void LinesInserted(std::int32_t before, std::int32_t n) override {
    if (n > 0)
      Edit([&](TLineEditMap& m) { m.Insert(before, n); },
           [&](std::int32_t line) {
             return line >= before ? Clamped(std::int64_t{line} + n) : line;
           });
  }
  void LinesDeleted(std::int32_t from, std::int32_t n) override {
    if (n > 0)
      Edit([&](TLineEditMap& m) { m.Delete(from, n); },
           [&](std::int32_t line) {
             if (line < from) return line;
             if (std::int64_t{line} < std::int64_t{from} + n) return from;
             return Clamped(std::int64_t{line} - n);
           });
  }
  void BufferDestroyed(bool unbound) override {
    if (!unbound) {
      bufferGone = true;
      return;
    }
    Fold();
    buffer = nullptr;
  }

  // Needs no memory and cannot fail.
  void Fold() noexcept {
    if (pendingEdits == 0 && eager.empty()) return;
    for (int i = 0; i < count; ++i) {
      Item& item = At(i);
      if (item.eager)
        item.eager = false;
      else
        item.line = pending.Map(item.line);
    }
    pending.Reset();
    pendingEdits = 0;
    eager.clear();
  }

  void Bind(TTrackedEditBuffer* next) {
    if (next == buffer) return;
    // What may fail comes first, while nothing has changed.
    std::string file = next ? next->GetFileName().str() : std::string();
    if (next) next->AddListener(this);
    if (buffer) {
      buffer->RemoveListener(this);
      Fold();
    }
    buffer = next;
    boundFile.swap(file);
  }
};

TEdTracker::TEdTracker(TObject* /*owner*/) : impl_(new Impl) {}

TEdTracker::~TEdTracker() {
  impl_->CheckAlive("~TEdTracker");
  if (impl_->buffer) impl_->buffer->RemoveListener(impl_);
  delete impl_;
}

void TEdTracker::SetEditBuffer(TEditBuffer* buffer) {
  impl_->CheckAlive("SetEditBuffer");
  TTrackedEditBuffer* tracked = nullptr;
  if (buffer) {
    tracked = dynamic_cast<TTrackedEditBuffer*>(buffer);
    if (!tracked)
      throw EInvalidOperation("TEdTracker::SetEditBuffer: the buffer of \"" +
                              buffer->GetFileName().str() +
                              "\" is not one of the editor's buffers and cannot be tracked");
  }
  impl_->Bind(tracked);
}

int TEdTracker::Add(std::int32_t line, std::int16_t column, void* data) {
  impl_->CheckAlive("Add");
  return impl_->Add(line, column, data);
}

int TEdTracker::GetCount() const {
  impl_->CheckAlive("GetCount");
  return impl_->count;
}

void* TEdTracker::GetData(int index) const {
  impl_->CheckAlive("GetData");
  impl_->CheckIndex(index, "GetData");
  return impl_->At(index).data;
}

TEdPos TEdTracker::GetTrackPos(int index) const {
  impl_->CheckAlive("GetTrackPos");
  impl_->CheckIndex(index, "GetTrackPos");
  return impl_->Position(index);
}
