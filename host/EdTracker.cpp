// Edit-position tracking that stays cheap with a million items and thousands of edits.
//
// Edits are not applied to the items as they come.  Each tracker keeps the edits made
// since it last folded them in, composed into TLineEditMaps, and an item's present line
// is its stored line seen through the map of its group.  Items added while edits are
// pending start a new group, whose map covers only the edits made after them; items are
// appended in order, so a group is a run of indexes.  Every kFoldEvery edits, and when
// the tracker is unbound, the maps are applied to the items once and dropped.
//
// Costs: Add O(1) amortized; GetTrackPos O(log groups + log pieces), both bounded by
// kFoldEvery; an edit O(pieces over all groups), bounded, plus a fold of O(items) every
// kFoldEvery edits; 16 bytes per item, in blocks that never move.
#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/Editor.h"
#include "host/LineEditMap.h"
#include "host/TrackedEditBuffer.h"

namespace {
constexpr int kFoldEvery = 64;
constexpr int kBlockBits = 12;
constexpr int kBlockSize = 1 << kBlockBits;

struct Item {
  void* data;
  std::int32_t line;  // as of the group's start, until the next fold
  std::int16_t column;
};
static_assert(sizeof(Item) <= 16, "an item must stay small: trackers hold millions");
}  // namespace

struct TEdTracker::Impl final : TLineEditListener {
  struct Group {
    int first;         // index of the group's first item
    TLineEditMap map;  // the pending edits made after the group began
  };

  std::vector<std::unique_ptr<Item[]>> blocks;
  int count = 0;
  std::vector<Group> groups{Group{0, {}}};
  int pendingEdits = 0;
  TTrackedEditBuffer* buffer = nullptr;

  Item& At(int index) { return blocks[index >> kBlockBits][index & (kBlockSize - 1)]; }
  const Item& At(int index) const { return blocks[index >> kBlockBits][index & (kBlockSize - 1)]; }

  const Group& GroupOf(int index) const {
    auto it = std::upper_bound(groups.begin(), groups.end(), index,
                               [](int i, const Group& g) { return i < g.first; });
    return *(it - 1);
  }

  void CheckIndex(int index, const char* operation) const {
    if (index < 0 || index >= count)
      throw EListError(std::string("TEdTracker::") + operation + ": item index " +
                       std::to_string(index) + " out of bounds (" + std::to_string(count) +
                       " items)");
  }

  int Add(std::int32_t line, std::int16_t column, void* data) {
    if (count == std::numeric_limits<int>::max())
      throw EListError("TEdTracker::Add: the tracker is full");
    if (!groups.back().map.IsIdentity()) groups.push_back(Group{count, {}});
    if ((count & (kBlockSize - 1)) == 0) blocks.push_back(std::make_unique<Item[]>(kBlockSize));
    At(count) = Item{data, line, column};
    return count++;
  }

  TEdPos Position(int index) const {
    const Item& item = At(index);
    return TEdPos{item.column, GroupOf(index).map.Map(item.line)};
  }

  template <class Change>
  void Edit(Change change) {
    if (count == 0) return;  // items added later start from the present lines
    for (Group& g : groups)
      change(g.map);
    if (++pendingEdits >= kFoldEvery) Fold();
  }

  void LinesInserted(std::int32_t before, std::int32_t n) override {
    if (n > 0) Edit([&](TLineEditMap& m) { m.Insert(before, n); });
  }
  void LinesDeleted(std::int32_t from, std::int32_t n) override {
    if (n > 0) Edit([&](TLineEditMap& m) { m.Delete(from, n); });
  }
  void BufferDestroyed() override {
    Fold();
    buffer = nullptr;
  }

  void Fold() {
    if (pendingEdits == 0) return;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const int end = g + 1 < groups.size() ? groups[g + 1].first : count;
      const TLineEditMap& map = groups[g].map;
      if (map.IsIdentity()) continue;
      for (int i = groups[g].first; i < end; ++i) {
        Item& item = At(i);
        item.line = map.Map(item.line);
      }
    }
    groups.assign(1, Group{0, {}});
    pendingEdits = 0;
  }

  void Bind(TTrackedEditBuffer* next) {
    if (next == buffer) return;
    if (buffer) {
      buffer->RemoveListener(this);
      Fold();
    }
    buffer = next;
    if (buffer) buffer->AddListener(this);
  }
};

TEdTracker::TEdTracker(TObject* /*owner*/) : impl_(new Impl) {}

TEdTracker::~TEdTracker() {
  if (impl_->buffer) impl_->buffer->RemoveListener(impl_);
  delete impl_;
}

void TEdTracker::SetEditBuffer(TEditBuffer* buffer) {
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
  return impl_->Add(line, column, data);
}

int TEdTracker::GetCount() const {
  return impl_->count;
}

void* TEdTracker::GetData(int index) const {
  impl_->CheckIndex(index, "GetData");
  return impl_->At(index).data;
}

TEdPos TEdTracker::GetTrackPos(int index) const {
  impl_->CheckIndex(index, "GetTrackPos");
  return impl_->Position(index);
}
