// The library's pointer lists.
//
// TList keeps untyped pointers and owns nothing.  TObjectList keeps objects and, when
// asked to own them, frees every object it deletes, clears or outlives.  An index out
// of range raises EListError naming the index.
//
// Every message line of a log holds a list of its children, most of them empty, so a
// list is kept small: its pointers and count (24 bytes for a TObjectList on a 64-bit
// build) and no storage until the first item.  The storage grows by doubling, so
// adding is amortized O(1).
#pragma once

#include "vcl/ClassInfo.h"
#include "vcl/System.h"

class TList : public TObject {
 public:
  DECLARE_CLASS_INFO
  TList() = default;
  ~TList() override;

  int Add(void* item);
  void Insert(int index, void* item);
  void Delete(int index);
  int Remove(void* item);     // index the item had, or -1
  void* Extract(void* item);  // removes without the owner's notification; null if absent
  void Clear();
  int IndexOf(const void* item) const;
  void Exchange(int a, int b);
  void Move(int from, int to);

  void* Get(int index) const;
  void Put(int index, void* item);
  void* First() const { return Get(0); }
  void* Last() const { return Get(Count() - 1); }
  int Count() const { return count_; }
  int GetCount() const { return Count(); }
  void Pack();  // drops null entries

 protected:
  enum class TListNotification { Added, Extracted, Deleted };
  // Subclasses learn of every pointer that joins or leaves the list.
  virtual void Notify(void* item, TListNotification action);

 private:
  void Check(int index) const;
  // Makes room for one more item; the capacity is not stored but follows from the count.
  void Grow();
  void Erase(int index);

  void** items_ = nullptr;
  int count_ = 0;
};

class TObjectList : public TList {
 public:
  DECLARE_CLASS_INFO
  explicit TObjectList(bool ownsObjects = true) : ownsObjects_(ownsObjects) {}
  ~TObjectList() override;

  int Add(TObject* object) { return TList::Add(object); }
  TObject* Get(int index) const { return static_cast<TObject*>(TList::Get(index)); }
  bool OwnsObjects() const { return ownsObjects_; }
  void SetOwnsObjects(bool owns) { ownsObjects_ = owns; }

 protected:
  void Notify(void* item, TListNotification action) override;

 private:
  bool ownsObjects_;
};
