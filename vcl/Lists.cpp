#include "vcl/Lists.h"

#include <algorithm>
#include <string>

const TClassInfo& TList::StaticClass() {
  static const TClassInfo info = TClassBuilder<TList, TObject>("TList");
  return info;
}

const TClassInfo& TObjectList::StaticClass() {
  static const TClassInfo info = TClassBuilder<TObjectList, TList>("TObjectList");
  return info;
}

// A plain list owns nothing, so it lets go of its pointers without notifying; a
// TObjectList clears itself in its own destructor, while its Notify still exists.
TList::~TList() = default;

void TList::Check(int index) const {
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

int TList::Add(void* item) {
  items_.push_back(item);
  if (item) Notify(item, TListNotification::Added);
  return Count() - 1;
}

void TList::Insert(int index, void* item) {
  if (index < 0 || index > Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  items_.insert(items_.begin() + index, item);
  if (item) Notify(item, TListNotification::Added);
}

void TList::Delete(int index) {
  Check(index);
  void* item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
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
  items_.erase(items_.begin() + index);
  Notify(item, TListNotification::Extracted);
  return item;
}

void TList::Clear() {
  // Entries are notified one by one from the end, so that a subclass that frees them
  // never sees a half-emptied vector.
  while (!items_.empty()) {
    void* item = items_.back();
    items_.pop_back();
    if (item) Notify(item, TListNotification::Deleted);
  }
}

int TList::IndexOf(const void* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TList::Exchange(int a, int b) {
  Check(a);
  Check(b);
  std::swap(items_[static_cast<std::size_t>(a)], items_[static_cast<std::size_t>(b)]);
}

void TList::Move(int from, int to) {
  Check(from);
  Check(to);
  void* item = items_[static_cast<std::size_t>(from)];
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, item);
}

void* TList::Get(int index) const {
  Check(index);
  return items_[static_cast<std::size_t>(index)];
}

void TList::Put(int index, void* item) {
  Check(index);
  void* old = items_[static_cast<std::size_t>(index)];
  items_[static_cast<std::size_t>(index)] = item;
  if (old) Notify(old, TListNotification::Deleted);
  if (item) Notify(item, TListNotification::Added);
}

void TList::Pack() { std::erase(items_, nullptr); }

void TList::Notify(void*, TListNotification) {}

TObjectList::~TObjectList() { Clear(); }

void TObjectList::Notify(void* item, TListNotification action) {
  if (ownsObjects_ && action == TListNotification::Deleted) static_cast<TObject*>(item)->Free();
}
