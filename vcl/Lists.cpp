#include "vcl/Lists.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

const TClassInfo& TList::StaticClass() {
  static const TClassInfo info = TClassBuilder<TList, TObject>("TList");
  return info;
}

const TClassInfo& TObjectList::StaticClass() {
  static const TClassInfo info = TClassBuilder<TObjectList, TList>("TObjectList");
  return info;
}

namespace {
// The storage a list of count items has: none for an empty list that never had any,
// else at least four slots and a power of two.  Deleting never shrinks the storage, so
// what a list holds is always at least this much.
std::size_t CapacityFor(int count) {
  return count <= 4 ? 4 : std::bit_ceil(static_cast<std::size_t>(count));
}
}  // namespace

// A plain list owns nothing, so it lets go of its pointers without notifying; a
// TObjectList clears itself in its own destructor, while its Notify still exists.
TList::~TList() {
  std::free(items_);
}

void TList::Check(int index) const {
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

void TList::Grow() {
  if (count_ == std::numeric_limits<int>::max()) throw EListError("List is full");
  if (items_ && static_cast<std::size_t>(count_) < CapacityFor(count_)) return;
  const std::size_t capacity = CapacityFor(count_ + 1);
  void* grown = std::realloc(items_, capacity * sizeof(void*));
  if (!grown) throw std::bad_alloc();
  items_ = static_cast<void**>(grown);
}

void TList::Erase(int index) {
  std::memmove(items_ + index, items_ + index + 1,
               static_cast<std::size_t>(count_ - index - 1) * sizeof(void*));
  --count_;
}

int TList::Add(void* item) {
  Grow();
  items_[count_++] = item;
  if (item) Notify(item, TListNotification::Added);
  return Count() - 1;
}

void TList::Insert(int index, void* item) {
  if (index < 0 || index > Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  Grow();
  std::memmove(items_ + index + 1, items_ + index,
               static_cast<std::size_t>(count_ - index) * sizeof(void*));
  items_[index] = item;
  ++count_;
  if (item) Notify(item, TListNotification::Added);
}

void TList::Delete(int index) {
  Check(index);
  void* item = items_[index];
  Erase(index);
  if (item) Notify(item, TListNotification::Deleted);
}

int TList::Remove(void* item) {
  int index = IndexOf(item);
  if (index >= 0) Delete(index);
  return index;
}

void* TList::Extract(void* item) {
  int index = IndexOf(item);
  if (index < 0) return nullptr;
  Erase(index);
  Notify(item, TListNotification::Extracted);
  return item;
}

void TList::Clear() {
  // Entries are notified one by one from the end, so that a subclass that frees them
  // never sees a half-emptied list.
  while (count_ > 0) {
    void* item = items_[--count_];
    if (item) Notify(item, TListNotification::Deleted);
  }
  std::free(items_);
  items_ = nullptr;
}

int TList::IndexOf(const void* item) const {
  for (int i = 0; i < count_; ++i)
    if (items_[i] == item) return i;
  return -1;
}

void TList::Exchange(int a, int b) {
  Check(a);
  Check(b);
  std::swap(items_[a], items_[b]);
}

void TList::Move(int from, int to) {
  Check(from);
  Check(to);
  void* item = items_[from];
  if (from < to)
    std::memmove(items_ + from, items_ + from + 1,
                 static_cast<std::size_t>(to - from) * sizeof(void*));
  else
    std::memmove(items_ + to + 1, items_ + to, static_cast<std::size_t>(from - to) * sizeof(void*));
  items_[to] = item;
}

void* TList::Get(int index) const {
  Check(index);
  return items_[index];
}

void TList::Put(int index, void* item) {
  Check(index);
  void* old = items_[index];
  items_[index] = item;
  if (old) Notify(old, TListNotification::Deleted);
  if (item) Notify(item, TListNotification::Added);
}

void TList::Pack() {
  int kept = 0;
  for (int i = 0; i < count_; ++i)
    if (items_[i]) items_[kept++] = items_[i];
  count_ = kept;
}

void TList::Notify(void*, TListNotification) {}

static_assert(sizeof(TObjectList) <= (sizeof(void*) == 8 ? 24 : 16),
              "lists must stay small: every message line holds one");

TObjectList::~TObjectList() {
  Clear();
}

void TObjectList::Notify(void* item, TListNotification action) {
  if (ownsObjects_ && action == TListNotification::Deleted) static_cast<TObject*>(item)->Free();
}
