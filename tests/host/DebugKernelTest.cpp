// The debug kernel's objects: reference counting (every reference given back, the
// client held by its breakpoint exactly as long as the breakpoint exists), interface
// queries, and what the kernel answers about addresses.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "HostTestSupport.h"

namespace {

using namespace hosttest;

class DebugKernelTest : public HostTest {
 protected:
  // A member initializer, so it runs after the HostTest base is constructed and before the test
  // body: each test here starts with this program running.
  sim::SimProcess& process = debugger().StartProgram(SmallProgram());
  sim::KernelObjectCounts Live() const { return Held(); }
};

TEST_F(DebugKernelTest, EveryGetDbkProcessGivesAFreshCountedView) {
  const int before = Live().processViews;
  {
    TComPtr<IDbkProc> a = process.GetDbkProcess();
    TComPtr<IDbkProc> b = process.GetDbkProcess();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(Live().processViews, before + 2);
    // Both calls answer the new count, which lets the test read it without changing it: 1 held by
    // a, 2 after AddRef, 1 again after Release.
    EXPECT_EQ(a->AddRef(), 2u);  // the caller's reference is the only other one
    EXPECT_EQ(a->Release(), 1u);
  }
  EXPECT_EQ(Live().processViews, before);
  // Released views are handed out again; each comes back fresh and whole, and one kept
  // past the process's end is cut loose like any other.
  std::vector<TComPtr<IDbkProc>> kept;
  // Each round's view goes at the end of the round unless it is kept, which happens at i = 0, 5,
  // 10 and 15. At i = 6 two are kept, so the count must be before + 1 + 2.
  for (int i = 0; i < 20; ++i) {
    TComPtr<IDbkProc> view = process.GetDbkProcess();
    EXPECT_EQ(Live().processViews, before + 1 + static_cast<int>(kept.size()));
    EXPECT_EQ(view->AddRef(), 2u);
    EXPECT_EQ(view->Release(), 1u);
    SourcePos pos;
    EXPECT_EQ(view->GetSourcePos(kMainLine12, &pos, nullptr, nullptr), S_OK);
    EXPECT_EQ(pos.Line, 12);
    if (i % 5 == 0) kept.push_back(view);
  }
  debugger().EndProcess(process);
  SourcePos pos;
  // A death test runs its statement in a child process, so the kept views and the counts here are
  // untouched and the same call can be tried again below.
  EXPECT_DEATH(
      kept.front()->GetSourcePos(kMainLine12, &pos, nullptr, nullptr),
      "host contract broken: IDbkProc::GetSourcePos on a kernel object whose process ended")
      << "the least host promises nothing of a view of a process that ended";
  {
    sim::KindHost kind({sim::HostKindness::KernelObjectsOutliveTheirProcess});
    for (const TComPtr<IDbkProc>& view : kept)
      EXPECT_EQ(view->GetSourcePos(kMainLine12, &pos, nullptr, nullptr), E_FAIL);
  }
  kept.clear();
  EXPECT_EQ(Live().processViews, before);
}

TEST_F(DebugKernelTest, TheBreakpointHoldsItsClientUntilRemoved) {
  TComPtr<TestClient> client = NewClient();
  TComPtr<IDbkMVEvBkPt> breakpoint;
  {
    TComPtr<IDbkProc> kernel = process.GetDbkProcess();
    // The view that makes the breakpoint is released at the end of this block, so the checks after
    // it also show that the breakpoint does not need that view.
    ASSERT_EQ(kernel->NewMVEvBkPt(client.get(), breakpoint.ReleaseAndGetAddressOf()), S_OK);
  }
  ASSERT_TRUE(breakpoint);
  EXPECT_EQ(client->RefCount, 2);  // ours and the breakpoint's
  EXPECT_EQ(process.BreakpointCount(), 1);
  EXPECT_EQ(Live().breakpoints, baseline.breakpoints + 1);

  TComPtr<IDbkBkPt> asBkPt;
  ASSERT_EQ(breakpoint.As(asBkPt), S_OK);
  // Removal takes the IDbkBkPt interface, hence the query before it. It is the removal that lets
  // the client go, not the last Release: breakpoint and asBkPt still hold the object when the
  // client's count falls from 2 to 1.
  EXPECT_EQ(process.GetDbkProcess()->RemoveBkPt(asBkPt.get()), S_OK);
  EXPECT_EQ(client->RefCount, 1);
  EXPECT_EQ(process.BreakpointCount(), 0);
  EXPECT_EQ(process.GetDbkProcess()->RemoveBkPt(asBkPt.get()), E_INVALIDARG)
      << "a breakpoint is removed once";
  asBkPt.Reset();
  breakpoint.Reset();
  EXPECT_EQ(Live().breakpoints, baseline.breakpoints);
}

TEST_F(DebugKernelTest, AnEndingProcessReleasesTheClientAndCutsLooseWhatOthersStillHold) {
  TComPtr<TestClient> client = NewClient();
  TComPtr<IDbkMVEvBkPt> breakpoint;
  TComPtr<IDbkProc> kernel = process.GetDbkProcess();
  ASSERT_EQ(kernel->NewMVEvBkPt(client.get(), breakpoint.ReleaseAndGetAddressOf()), S_OK);
  debugger().EndProcess(process);
  EXPECT_EQ(client->RefCount, 1);
  EXPECT_EQ(sim::LiveKernelObjects().breakpointsLeft, baseline.breakpointsLeft + 1)
      << "on the least host a breakpoint never removed counts as left in the kernel";
  // The sevens mark the fields, so a call that fails but still writes an output would be noticed.
  EventInfo info{7, 7, 7};
  EXPECT_DEATH(breakpoint->GetEventInfo(&info), "host contract broken: IDbkMVEvBkPt::GetEventInfo");
  // Kinder, references kept past the process's end stay safe to use and only fail.
  sim::KindHost kind({sim::HostKindness::KernelObjectsOutliveTheirProcess});
  EXPECT_EQ(breakpoint->GetEventInfo(&info), E_FAIL);
  EXPECT_EQ(info.EventKind, 7);  // outputs untouched
  EXPECT_EQ(info.Address, 7);
  EXPECT_EQ(info.TextLength, 7);
  SourcePos pos;
  EXPECT_EQ(kernel->GetSourcePos(kMainLine12, &pos, nullptr, nullptr), E_FAIL);
  TComPtr<IDbkMVEvBkPt> late;
  EXPECT_EQ(kernel->NewMVEvBkPt(client.get(), late.ReleaseAndGetAddressOf()), E_FAIL);
  EXPECT_EQ(client->RefCount, 1);
  kernel.Reset();
  breakpoint.Reset();
  EXPECT_EQ(Live(), baseline);
}

// A kind kernel takes back what its clients left; a removed breakpoint is never left.
TEST_F(DebugKernelTest, OnlyABreakpointNeverRemovedCountsAsLeftAndOnlyOnTheLeastHost) {
  struct Case {
    const char* name;
    bool removed;
    bool kind;
    int left;
  } cases[] = {{"never removed, least host", false, false, 1},
               {"never removed, kind host", false, true, 0},
               {"removed, least host", true, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the if so that the object lasts until the end of the round; declared inside
    // it, it would be gone before EndProcess runs.
    std::optional<sim::KindHost> kind;
    if (c.kind) kind.emplace(sim::HostKindness::KernelTakesBackBreakpoints);
    sim::SimProcess& p = debugger().StartProgram(SmallProgram());
    TComPtr<TestClient> client = NewClient();
    TComPtr<IDbkMVEvBkPt> breakpoint;
    ASSERT_EQ(p.GetDbkProcess()->NewMVEvBkPt(client.get(), breakpoint.ReleaseAndGetAddressOf()),
              S_OK);
    if (c.removed) {
      TComPtr<IDbkBkPt> asBkPt;
      ASSERT_EQ(breakpoint.As(asBkPt), S_OK);
      ASSERT_EQ(p.GetDbkProcess()->RemoveBkPt(asBkPt.get()), S_OK);
    }
    breakpoint.Reset();
    // Read in each round just before the process ends, so that a breakpoint left by the first case
    // is already counted and the second case can expect a difference of 0.
    const int before = sim::LiveKernelObjects().breakpointsLeft;
    debugger().EndProcess(p);
    EXPECT_EQ(sim::LiveKernelObjects().breakpointsLeft, before + c.left);
    EXPECT_EQ(client->RefCount, 1) << "the client is let go of either way";
  }
}

TEST_F(DebugKernelTest, TheBreakpointAnswersItsInterfacesAndNoOthers) {
  TComPtr<TestClient> client = NewClient();
  TComPtr<IDbkMVEvBkPt> breakpoint;
  ASSERT_EQ(process.GetDbkProcess()->NewMVEvBkPt(client.get(), breakpoint.ReleaseAndGetAddressOf()),
            S_OK);
  // Asking one COM object for IUnknown gives the same pointer every time, which makes it the
  // object's identity. Its reference is given back at once, since the pointer is only compared
  // later and breakpoint keeps the object alive.
  void* identity = nullptr;
  ASSERT_EQ(breakpoint->QueryInterface(IUnknown::iid, &identity), S_OK);
  static_cast<IUnknown*>(identity)->Release();
  struct Case {
    const char* name;
    IID iid;
    HRESULT result;
  } cases[] = {
      {"IUnknown", IUnknown::iid, S_OK},
      {"IInterface", IInterface::iid, S_OK},
      {"IDbkMVEvBkPt", IDbkMVEvBkPt::iid, S_OK},
      {"IDbkBkPt", IDbkBkPt::iid, S_OK},
      {"IDbkProc", IDbkProc::iid, E_NOINTERFACE},
      {"IDbkBkPtClntOps", IDbkBkPtClntOps::iid, E_NOINTERFACE},
      {"IDbkThread", IDbkThread::iid, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as a pointer that is not null, so the check for nullptr shows that a refused query
    // clears the output and does not just leave it.
    void* object = reinterpret_cast<void*>(1);
    // AddRef answers the raised count, so one less is the count before it; the Release that
    // follows undoes the probe.
    const ULONG before = breakpoint->AddRef() - 1;
    breakpoint->Release();
    EXPECT_EQ(breakpoint->QueryInterface(c.iid, &object), c.result);
    if (c.result != S_OK) {
      EXPECT_EQ(object, nullptr);
      EXPECT_EQ(breakpoint->AddRef() - 1, before) << "a refused query adds no reference";
      breakpoint->Release();
      continue;
    }
    ASSERT_NE(object, nullptr);
    auto* answered = static_cast<IUnknown*>(object);
    EXPECT_EQ(answered->AddRef() - 1, before + 1) << "the answer holds a reference";
    answered->Release();
    // Every answer leads back to the same object.
    void* back = nullptr;
    ASSERT_EQ(answered->QueryInterface(IUnknown::iid, &back), S_OK);
    EXPECT_EQ(back, identity);
    static_cast<IUnknown*>(back)->Release();
    answered->Release();
  }
  EXPECT_EQ(breakpoint->QueryInterface(IDbkBkPt::iid, nullptr), E_POINTER);
}

TEST_F(DebugKernelTest, SourcePositionsComeFromTheLineTable) {
  struct Case {
    const char* name;
    std::int32_t address;
    SourcePos pos;
    std::int32_t start, length;
  } cases[] = {
      {"first byte of a line", kMainLine12, {1, 12, 1}, kMainLine12, 0x20},
      {"inside a line", kMainLine12 + 0x1F, {1, 12, 1}, kMainLine12, 0x20},
      {"the next line starts where one ends", kUtilLine7, {2, 7, 1}, kUtilLine7, 0x10},
      {"just past the last line", kUtilLine7 + 0x10, {}, 0, 0},
      {"below every line", 0x1000, {}, 0, 0},
      {"address 0", 0, {}, 0, 0},
      {"an address of 0x80000000 or more", kHighLine3 + 7, {1, 3, 2}, kHighLine3, 0x08},
      {"the highest address", -1, {}, 0, 0},
  };
  TComPtr<IDbkProc> kernel = process.GetDbkProcess();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled with nines because a miss is not an error: the call still answers S_OK and has to
    // write zeros. In a line of 0x20 bytes, +0x1F is the last byte and gives the line; +0x10 from
    // the start of a line of 0x10 bytes is already outside and gives zeros.
    SourcePos pos{9, 9, 9};
    std::int32_t start = 9, length = 9;
    ASSERT_EQ(kernel->GetSourcePos(c.address, &pos, &start, &length), S_OK);
    EXPECT_EQ(pos.FileIndex, c.pos.FileIndex);
    EXPECT_EQ(pos.Line, c.pos.Line);
    EXPECT_EQ(pos.UnitId, c.pos.UnitId);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(length, c.length);
  }
}

TEST_F(DebugKernelTest, LinkUnitsNameTheirFilesFromOne) {
  TLinkUnit* unit = process.FindLinkUnit(1);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(process.FindLinkUnit(1), unit);
  EXPECT_EQ(unit->GetFileName(1), "main.cpp");
  EXPECT_EQ(unit->GetFileName(2), "util.h");
  EXPECT_EQ(unit->GetFileName(0), "");
  EXPECT_EQ(unit->GetFileName(3), "");
  EXPECT_EQ(process.FindLinkUnit(99), nullptr);
}

TEST_F(DebugKernelTest, AddressDescriptionsAndMappedAddresses) {
  TComPtr<IDbkProc> kernel = process.GetDbkProcess();
  char text[32];
  std::int32_t status = -1;
  ASSERT_EQ(kernel->GetAddressText(kMainLine12 + 4, text, sizeof text, &status), S_OK);
  EXPECT_EQ(status, 1);
  EXPECT_STREQ(text, "app.exe!main+0x4");
  // A description is cut to the room given, NUL included.
  ASSERT_EQ(kernel->GetAddressText(kMainLine12 + 4, text, 8, &status), S_OK);
  // Eight bytes hold seven characters and the NUL, which leaves "app.exe" of "app.exe!main+0x4".
  EXPECT_STREQ(text, "app.exe");
  ASSERT_EQ(kernel->GetAddressText(kMainLine12, text, sizeof text, &status), S_OK);
  EXPECT_EQ(status, 0);
  EXPECT_STREQ(text, "");

  std::int32_t mapped = -1;
  ASSERT_EQ(kernel->MapAddress(0x00600000, &mapped), S_OK);
  EXPECT_EQ(mapped, kUtilLine7);
  // A mapping holds for its exact address only: one byte further there is none, and the answer is
  // 0.
  ASSERT_EQ(kernel->MapAddress(0x00600001, &mapped), S_OK);
  EXPECT_EQ(mapped, 0);
}

TEST(SimProgram, MalformedProgramDataIsRefusedNamingTheItem) {
  struct Case {
    const char* name;
    std::function<void(sim::SimProgram&)> build;
    const char* named;  // the message must contain it
  } cases[] = {
      {"a line without length", [](auto& p) { p.Line(0x1000, 0, 1, 1, 1); }, "0x00001000"},
      {"overlapping lines",
       [](auto& p) { p.Line(0x1000, 0x10, 1, 1, 1).Line(0x1008, 0x10, 1, 1, 2); }, "0x00001000"},
      {"a line past the end of memory", [](auto& p) { p.Line(-4, 8, 1, 1, 1); }, "0xFFFFFFFC"},
      {"overlapping memory", [](auto& p) { p.Variable("a", 0x2000, 16).Variable("b", 0x1FF8, 16); },
       "0x00002000"},
      {"a variable too small for its value", [](auto& p) { p.Variable("v", 0x3000, 2, "abc"); },
       "v"},
  };
  // In the third case -4 is 0xFFFFFFFC, and 8 bytes from there would reach 0x100000004, beyond 32
  // bits; in the fourth, 16 bytes from 0x1FF8 reach 0x2008 and run into the item at 0x2000.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimProgram program;
    try {
      c.build(program);
      ADD_FAILURE() << "no error";
    } catch (const EInvalidOperation& e) {
      EXPECT_NE(e.Message().str().find(c.named), std::string::npos) << e.what();
    }
  }
}

// The kernel searches a program's line table and mappings in sorted arrays made from
// them; whatever ranges and mappings a program has, added before or after a lookup and
// in a copy of the program, each answer must be the one a walk over the tables gives.
TEST(SimProgramLookups, AnswerWhatAWalkOverTheTablesAnswers) {
  std::mt19937 random(17);
  auto any = [&] { return static_cast<std::int32_t>(random()); };
  sim::SimProgram program;
  std::vector<sim::LineRange> ranges;
  std::vector<std::pair<std::int32_t, std::int32_t>> maps;  // later ones win
  // One unsigned comparison checks both ends. For start 0x1000 and length 0x10, address 0x100F
  // gives 0xF and is inside, 0x1010 gives 0x10 and is not, and 0x0FFF wraps to 0xFFFFFFFF and is
  // not. Addresses that are negative as signed numbers need no case of their own.
  auto walkLine = [&](std::int32_t address) -> std::optional<sim::LineRange> {
    for (const sim::LineRange& r : ranges)
      if (static_cast<std::uint32_t>(address) - static_cast<std::uint32_t>(r.start) <
          static_cast<std::uint32_t>(r.length))
        return r;
    return std::nullopt;
  };
  // Goes on to the end of the list where walkLine stops at its first match, because a later
  // mapping of the same address replaces an earlier one. Overlapping ranges are refused, so for
  // them the first match is the only one.
  auto walkMap = [&](std::int32_t address) {
    std::int32_t to = 0;
    for (const auto& [from, mapped] : maps)
      if (from == address) to = mapped;
    return to;
  };
  auto check = [&](const sim::SimProgram& p) {
    std::vector<std::int32_t> probes;
    // Just before, at and just after a start is where a search in sorted ranges can be off by one.
    // The addition is done unsigned, so it wraps at the ends of the address space instead of
    // overflowing.
    for (const sim::LineRange& r : ranges)
      for (std::int32_t d : {-1, 0, 1})
        probes.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(r.start) + d));
    for (const auto& m : maps)
      probes.push_back(m.first);
    for (int i = 0; i < 200; ++i)
      probes.push_back(any());
    for (std::int32_t a : {0, -1, INT32_MIN, INT32_MAX})
      probes.push_back(a);
    for (std::int32_t a : probes) {
      ASSERT_EQ(p.FindLine(a), walkLine(a)) << sim::HexAddress(a);
      ASSERT_EQ(p.MappedAddress(a), walkMap(a)) << sim::HexAddress(a);
    }
  };
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (int i = 0; i < 150; ++i) {
      // Even rounds put starts on multiples of 0x10 below 0x40000, where ranges of up to 0x40
      // bytes can touch or collide; odd rounds spread them over all 32 bits.
      const std::int32_t start =
          round % 2 ? any() : static_cast<std::int32_t>(random() % 0x4000u) * 0x10;
      const std::int32_t length = static_cast<std::int32_t>(1 + random() % 0x40);
      try {
        program.Line(start, length, 1, 1, i + 1);
        ranges.push_back({start, length, 1, 1, i + 1});
      } catch (const EInvalidOperation&) {
        // overlapping or past the end: refused, and not in the table
      }
      // When i is a multiple of 3, the mapping starts at the last accepted range. If this step's
      // line was refused that is an older range, so one address can be mapped twice and the rule
      // that the later one wins is put to use.
      const std::int32_t from = ranges.empty() || i % 3 ? any() : ranges.back().start;
      const std::int32_t to = any();
      program.Map(from, to);
      maps.emplace_back(from, to);
    }
    // The lookups here come between additions: the next round adds more, and its check then finds
    // out whether an index made now has been brought up to date.
    check(program);
    sim::SimProgram copy = program;  // a copy makes its own index
    check(copy);
  }
}

}  // namespace
