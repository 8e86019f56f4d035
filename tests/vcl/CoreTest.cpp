// The object model's basics: strings, lists, closures, class descriptions, COM.
#include <gtest/gtest.h>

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
  b += " more";
  EXPECT_FALSE(a.SharesBufferWith(b));
  EXPECT_EQ(a, "report line");
  EXPECT_EQ(b, "report line more");
  EXPECT_EQ(b.Length(), 16);
}

TEST(AnsiString, NullAndEmptyAreTheEmptyString) {
  AnsiString fromNull(static_cast<const char*>(nullptr));
  EXPECT_TRUE(fromNull.IsEmpty());
  EXPECT_STREQ(fromNull.c_str(), "");
  EXPECT_EQ(AnsiString(""), AnsiString());
  AnsiString self = "ab";
  self += self;  // appending itself must not read freed memory
  EXPECT_EQ(self, "abab");
}

TEST(FileNames, CompareIgnoresLetterCaseAndFoldedFormAgrees) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"C:\\Src\\Main.CPP", "c:\\src\\main.cpp", true},
      {"main.cpp", "main.cpp ", false},
      {"", "", true},
      {"\xC9t\xE9.cpp", "\xE9t\xE9.CPP", true},  // Latin-1 letters fold too
      {"a\xD7" "b", "a\xF7" "b", false},           // multiplication and division signs are not letters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(AnsiCompareFileName(c.a, c.b) == 0, c.equal);
    EXPECT_EQ(AnsiLowerCaseFileName(c.a) == AnsiLowerCaseFileName(c.b), c.equal);
  }
  EXPECT_LT(AnsiCompareFileName("a.cpp", "B.cpp"), 0);
}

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
  EXPECT_THROW(list.Get(-1), EListError);
  EXPECT_THROW(list.Delete(3), EListError);
  try {
    list.Get(7);
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (7)");
  }
}

TEST(Lists, OwningObjectListFreesWhatItDeletesClearsAndOutlives) {
  int live = 0;
  {
    TObjectList owning(true);
    for (int i = 0; i < 4; ++i) owning.Add(new Counted(&live));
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
  TNotifyEvent a1(&t1, &Target::A), a1again(&t1, &Target::A), b1(&t1, &Target::B), a2(&t2, &Target::A);
  EXPECT_EQ(a1, a1again);
  EXPECT_FALSE(a1 == b1);
  EXPECT_FALSE(a1 == a2);
  a1(nullptr);
  b1(nullptr);
  EXPECT_EQ(t1.calls, "AB");
  EXPECT_FALSE(static_cast<bool>(TNotifyEvent()));
}

struct IThing : IInterface {
  using Base = IInterface;
  static constexpr IID iid = GUID::Parse("{11111111-2222-3333-4444-555555555555}");
  virtual int Value() = 0;

 protected:
  ~IThing() = default;
};

class Thing : public IThing {
 public:
  using ComInterfaces = TComInterfaces<IThing>;
  explicit Thing(bool* destroyed) : destroyed_(destroyed) {}
  virtual ~Thing() { *destroyed_ = true; }
  int Value() override { return 42; }

 private:
  bool* destroyed_;
};

TEST(Com, QueryInterfaceAnswersTheChainAndCountsReferences) {
  bool destroyed = false;
  auto* thing = new TComObject<Thing>(&destroyed);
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
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(thing->QueryInterface(c.iid, &out), c.result) << c.iid;
    if (c.result == S_OK) {
      EXPECT_EQ(out, static_cast<IThing*>(thing));
      EXPECT_EQ(thing->RefCount, 2);
      static_cast<IUnknown*>(out)->Release();
    } else {
      EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(thing->RefCount, 1);
  }
  {
    TComPtr<IThing> p(thing);
    TComPtr<IThing> q = p;
    EXPECT_EQ(thing->RefCount, 3);
    EXPECT_EQ(q->Value(), 42);
  }
  EXPECT_EQ(thing->Release(), 0u);
  EXPECT_TRUE(destroyed);
}

TEST(Com, GuidParsesAndPrintsTheRegistryForm) {
  GUID g = GUID::Parse("76C61ED6-4DCA-11D2-8800-00C04FB17199");
  EXPECT_EQ(GuidToString(g), "{76C61ED6-4DCA-11D2-8800-00C04FB17199}");
  EXPECT_EQ(g, GUID::Parse("{76c61ed6-4dca-11d2-8800-00c04fb17199}"));
}

}  // namespace
