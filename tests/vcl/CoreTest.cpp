// The object model's basics: strings, lists, closures, class descriptions, COM.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "vcl/AnsiString.h"
#include "vcl/ClassInfo.h"
#include "vcl/Com.h"
#include "vcl/Lists.h"
#include "vcl/SysUtils.h"

namespace {

TEST(AnsiString, CopiesShareOneBufferAndAppendingDetaches) {
  AnsiString a = "report line";
  AnsiString b = a;
  EXPECT_TRUE(a.SharesBufferWith(b));
  // Appending must write to a buffer of its own, because a still reads the shared one. The result
  // has 11 + 5 = 16 characters.
  b += " more";
  EXPECT_FALSE(a.SharesBufferWith(b));
  EXPECT_EQ(a, "report line");
  EXPECT_EQ(b, "report line more");
  EXPECT_EQ(b.Length(), 16);
}

TEST(AnsiString, NullAndEmptyAreTheEmptyString) {
  // A null pointer is taken as the empty string, and c_str() still returns a readable terminated
  // string rather than null.
  AnsiString fromNull(static_cast<const char*>(nullptr));
  EXPECT_TRUE(fromNull.IsEmpty());
  EXPECT_STREQ(fromNull.c_str(), "");
  EXPECT_EQ(AnsiString(""), AnsiString());
  AnsiString self = "ab";
  // The source is the same buffer that has to grow, so its characters must be copied before the
  // old storage is released.
  self += self;  // appending itself must not read freed memory
  EXPECT_EQ(self, "abab");
}

TEST(FileNames, CompareIgnoresLetterCaseAndFoldedFormAgrees) {
  // The literals with \xD7 and \xF7 are split because 'b' is a hexadecimal digit and would
  // otherwise be read as part of the escape.
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"C:\\Src\\Main.CPP", "c:\\src\\main.cpp", true},
      {"main.cpp", "main.cpp ", false},
      {"", "", true},
      {"\xC9t\xE9.cpp", "\xE9t\xE9.CPP", true},  // Latin-1 letters fold too
      {"a\xD7"
       "b",
       "a\xF7"
       "b",
       false},  // multiplication and division signs are not letters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(AnsiCompareFileName(c.a, c.b) == 0, c.equal);
    // Code may compare two names directly or compare their folded forms, for instance as keys, so
    // both ways must give the same answer for each pair.
    EXPECT_EQ(AnsiLowerCaseFileName(c.a) == AnsiLowerCaseFileName(c.b), c.equal);
  }
  // The order follows the folded letters. By plain byte values 'B' (66) would come before 'a' (97)
  // and the result would be reversed.
  EXPECT_LT(AnsiCompareFileName("a.cpp", "B.cpp"), 0);
}

// Adds one to a counter outside the object on construction and takes one off on destruction, so a
// test can tell whether a list has freed its items.
class Counted : public TObject {
 public:
  explicit Counted(int* live) : live_(live) { ++*live_; }
  ~Counted() override { --*live_; }

 private:
  int* live_;
};

TEST(Lists, IndexOutOfRangeRaisesTheListError) {
  TList list;
  int x = 0;
  list.Add(&x);
  EXPECT_EQ(list.Get(0), &x);
  EXPECT_THROW(list.Get(1), EListError);
  // A negative index must be refused as well, not turned into a huge unsigned one.
  EXPECT_THROW(list.Get(-1), EListError);
  EXPECT_THROW(list.Delete(3), EListError);
  try {
    list.Get(7);
  } catch (const EListError& e) {
    // The message carries the index that was asked for, not the size of the list.
    EXPECT_EQ(e.Message(), "List index out of bounds (7)");
  }
}

TEST(Lists, OwningObjectListFreesWhatItDeletesClearsAndOutlives) {
  int live = 0;
  {
    // Of four objects, Delete frees one and leaves 3, Extract frees none, and the explicit delete
    // leaves 2. The list frees those at the end of the block.
    TObjectList owning(true);
    for (int i = 0; i < 4; ++i)
      owning.Add(new Counted(&live));
    owning.Delete(0);
    EXPECT_EQ(live, 3);
    TObject* kept = owning.Get(0);
    EXPECT_EQ(owning.Extract(kept), kept);  // extracting hands the object back
    EXPECT_EQ(live, 3);
    delete kept;
    EXPECT_EQ(live, 2);
  }
  EXPECT_EQ(live, 0);
  TObjectList borrowing(false);
  // This object lives on the stack, so a list that freed it would destroy it twice. Clearing the
  // borrowing list must only forget the pointer.
  Counted c(&live);
  borrowing.Add(&c);
  borrowing.Clear();
  EXPECT_EQ(live, 1);
}

class Target : public TObject {
 public:
  void A(TObject*) { calls += "A"; }
  void B(TObject*) { calls += "B"; }
  std::string calls;
};

TEST(Closure, EqualWhenSameMethodOfSameObject) {
  Target t1, t2;
  // Equality needs both parts of the closure to match: b1 differs from a1 in the method alone, a2
  // in the object alone.
  TNotifyEvent a1(&t1, &Target::A), a1again(&t1, &Target::A), b1(&t1, &Target::B),
      a2(&t2, &Target::A);
  EXPECT_EQ(a1, a1again);
  EXPECT_FALSE(a1 == b1);
  EXPECT_FALSE(a1 == a2);
  a1(nullptr);
  b1(nullptr);
  EXPECT_EQ(t1.calls, "AB");
  // A closure without a target tests as false, so callers can check before they call.
  EXPECT_FALSE(static_cast<bool>(TNotifyEvent()));
}

// Base names the next interface up. The identifier of each interface on that chain must be
// answered by QueryInterface.
struct IThing : IInterface {
  using Base = IInterface;
  static constexpr IID iid = GUID::Parse("{11111111-2222-3333-4444-555555555555}");
  virtual int Value() = 0;

 protected:
  // Protected and not virtual, so code holding an IThing pointer cannot delete it and must end its
  // use through Release.
  ~IThing() = default;
};

class Thing : public IThing {
 public:
  using ComInterfaces = TComInterfaces<IThing>;
  explicit Thing(bool* destroyed) : destroyed_(destroyed) {}
  // Reports destruction through a flag outside the object, which can still be read when the object
  // is gone.
  virtual ~Thing() { *destroyed_ = true; }
  int Value() override { return 42; }

 private:
  bool* destroyed_;
};

TEST(Com, QueryInterfaceAnswersTheChainAndCountsReferences) {
  bool destroyed = false;
  auto* thing = new TComObject<Thing>(&destroyed);
  // The test sets the count to the one reference it holds itself, so the numbers below do not
  // depend on the count an object starts with.
  thing->RefCount = 1;
  struct Case {
    IID iid;
    HRESULT result;
  } cases[] = {
      {IUnknown::iid, S_OK},
      {IInterface::iid, S_OK},
      {IThing::iid, S_OK},
      {GUID::Parse("99999999-2222-3333-4444-555555555555"), E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    // The pointer starts as something other than null, so the check after a refused interface
    // proves that QueryInterface cleared it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(thing->QueryInterface(c.iid, &out), c.result) << c.iid;
    if (c.result == S_OK) {
      EXPECT_EQ(out, static_cast<IThing*>(thing));
      EXPECT_EQ(thing->RefCount, 2);
      // A successful query added a reference, 1 to 2, which the caller has to give back. The
      // refused one added none, so the count is 1 after each row.
      static_cast<IUnknown*>(out)->Release();
    } else {
      EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(thing->RefCount, 1);
  }
  {
    TComPtr<IThing> p(thing);
    TComPtr<IThing> q = p;
    // One reference held by the test and one by each smart pointer. Both pointers give theirs up
    // at the end of the block.
    EXPECT_EQ(thing->RefCount, 3);
    EXPECT_EQ(q->Value(), 42);
  }
  // The last reference goes, Release returns 0 and the object is destroyed, so only the flag may
  // be looked at afterwards.
  EXPECT_EQ(thing->Release(), 0u);
  EXPECT_TRUE(destroyed);
}

TEST(Com, GuidParsesAndPrintsTheRegistryForm) {
  // Parsing takes the text with or without braces and in either letter case. Printing settles on
  // braces and capitals.
  GUID g = GUID::Parse("76C61ED6-4DCA-11D2-8800-00C04FB17199");
  EXPECT_EQ(GuidToString(g), "{76C61ED6-4DCA-11D2-8800-00C04FB17199}");
  EXPECT_EQ(g, GUID::Parse("{76c61ed6-4dca-11d2-8800-00c04fb17199}"));
}

}  // namespace

namespace {

// Records what a list tells its subclasses, to hold against what a plain vector of the
// same pointers says must be told.
class RecordingList : public TList {
 public:
  std::vector<std::pair<void*, int>> told;  // item, and 0 added, 1 extracted, 2 deleted

 protected:
  // Stores the action as a number so that the log can be compared directly with the model's pairs.
  void Notify(void* item, TListNotification action) override {
    told.emplace_back(item, static_cast<int>(action));
  }
};

}  // namespace

TEST(Lists, MatchAPlainVectorOverRandomOperations) {
  // Fixed seeds make a failing run repeatable, and the trace names the seed.
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    // Only the addresses are used; the values are never read. With 64 of them and long lists,
    // duplicates are common, which exercises the rule that searches find the first match.
    int cells[64];
    auto item = [&]() -> void* { return pick(0, 9) == 0 ? nullptr : &cells[pick(0, 63)]; };
    RecordingList list;
    std::vector<void*> model;
    std::vector<std::pair<void*, int>> told;
    // Adding or deleting a null is expected to be silent, so nulls are dropped here before they
    // enter the expected record.
    auto tell = [&](void* p, int action) {
      if (p) told.emplace_back(p, action);
    };
    for (int step = 0; step < 3000; ++step) {
      // The size before the operation, which is also the index an appended item must get.
      const int n = static_cast<int>(model.size());
      switch (pick(0, 11)) {
        case 0:
        case 1:
        case 2: {
          void* p = item();
          EXPECT_EQ(list.Add(p), n);
          model.push_back(p);
          tell(p, 0);
          break;
        }
        case 3: {
          // The upper bound is n, not n - 1: inserting at the end is allowed, also into an empty
          // list.
          const int at = pick(0, n);
          void* p = item();
          list.Insert(at, p);
          model.insert(model.begin() + at, p);
          tell(p, 0);
          break;
        }
        case 4:
          if (n == 0) {
            EXPECT_THROW(list.Delete(0), EListError);
          } else {
            const int at = pick(0, n - 1);
            void* p = model[static_cast<std::size_t>(at)];
            list.Delete(at);
            model.erase(model.begin() + at);
            tell(p, 2);
          }
          break;
        case 5: {
          void* p = item();
          auto it = std::find(model.begin(), model.end(), p);
          // Remove takes out only the first match and returns the index it had, or -1 when the
          // item is absent.
          const int want = it == model.end() ? -1 : static_cast<int>(it - model.begin());
          EXPECT_EQ(list.Remove(p), want);
          if (it != model.end()) {
            model.erase(it);
            tell(p, 2);
          }
          break;
        }
        case 6: {
          void* p = item();
          auto it = std::find(model.begin(), model.end(), p);
          EXPECT_EQ(list.Extract(p), it == model.end() ? nullptr : p);
          if (it != model.end()) {
            model.erase(it);
            // Written without the null filter: an extracted null is told to the subclass, unlike
            // one added or deleted.
            told.emplace_back(p, 1);
          }
          break;
        }
        case 7:
          if (n > 0) {
            const int a = pick(0, n - 1), b = pick(0, n - 1);
            // The two indices may be equal, and changing places is not told to the subclass.
            list.Exchange(a, b);
            std::swap(model[static_cast<std::size_t>(a)], model[static_cast<std::size_t>(b)]);
          }
          break;
        case 8:
          if (n > 0) {
            const int from = pick(0, n - 1), to = pick(0, n - 1);
            // The target index counts after the item has been taken out. Moving 1 to 3 in a, b, c,
            // d gives a, c, d, b.
            list.Move(from, to);
            void* p = model[static_cast<std::size_t>(from)];
            model.erase(model.begin() + from);
            model.insert(model.begin() + to, p);
          }
          break;
        case 9:
          if (n > 0) {
            const int at = pick(0, n - 1);
            void* p = item();
            void* old = model[static_cast<std::size_t>(at)];
            list.Put(at, p);
            model[static_cast<std::size_t>(at)] = p;
            // Replacing counts as a deletion of the old item followed by an addition of the new
            // one, in that order. A null on either side is left out.
            tell(old, 2);
            tell(p, 0);
          }
          break;
        case 10:
          if (pick(0, 3) == 0) {
            // Drops the nulls and keeps the order of the rest. Nothing is told, as no real item
            // leaves.
            list.Pack();
            std::erase(model, nullptr);
          }
          break;
        default:
          // Clearing happens in about one of 12 * 41 = 492 steps, so the list has time to grow in
          // between.
          if (pick(0, 40) == 0) {
            list.Clear();
            for (auto it = model.rbegin(); it != model.rend(); ++it)
              tell(*it, 2);  // from the end
            model.clear();
          }
          break;
      }
      ASSERT_EQ(list.Count(), static_cast<int>(model.size())) << "step " << step;
      for (int i = 0; i < list.Count(); ++i)
        ASSERT_EQ(list.Get(i), model[static_cast<std::size_t>(i)])
            << "step " << step << " at " << i;
      void* probe = item();
      auto it = std::find(model.begin(), model.end(), probe);
      ASSERT_EQ(list.IndexOf(probe), it == model.end() ? -1 : static_cast<int>(it - model.begin()));
      // The whole history is compared after each step, so the first operation that tells too much,
      // too little or in the wrong order is the one reported.
      ASSERT_EQ(list.told, told) << "step " << step;
    }
  }
}
