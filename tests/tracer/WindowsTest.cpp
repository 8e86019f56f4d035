// The 32-bit windows of a 64-bit program's modules, both ways, in load order, and the
// rewrite of a report's leading addresses; then the same on real programs.
#include <gtest/gtest.h>

#include "LiveTestSupport.h"
#include "tracer/AddressWindows.h"

namespace {

using tracer::AddressWindows;
using tracer::Module;
using tracer::Width;

// Ends are exclusive. The program spans 0x6040 bytes, no multiple of 64 KiB, so the rounding
// before the next window shows in the results; the vdso spans 0x2000.
const Module kProgram{"/work/a.out", 0x555555554000, 0x55555555a040};
const Module kVdso{"[vdso]", 0x7ffff7fc8000, 0x7ffff7fca000};
const Module kLibc{"/lib/libc.so.6", 0x7ffff7dd3000, 0x7ffff7fb4000};
const Module kLate{"/lib/late.so", 0x7ffff7a00000, 0x7ffff7a03000};

// The second Update repeats kProgram and lists the vdso before libc: a module gets its window when
// Update first sees it, so the order of the list decides and not the real address.
TEST(Windows, FollowLoadOrderFrom0x400000EachOn64KiB) {
  AddressWindows windows(Width::Bits64);
  windows.Update({kProgram});
  // libc lies below the vdso but is seen after it.
  windows.Update({kProgram, kVdso, kLibc});
  struct Case {
    std::uint64_t real;
    std::uint32_t window;
  };
  const std::vector<Case> cases = {
      {kProgram.start, 0x00400000},       {kProgram.start + 0x123, 0x00400123},
      {kProgram.end - 1, 0x0040603f},     {kVdso.start, 0x00410000},  // 0x00406040 rounded up
      {kVdso.end - 1, 0x00411fff},        {kLibc.start, 0x00420000},
      {kLibc.start + 0x1000, 0x00421000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.real);
    EXPECT_EQ(windows.ToWindow(c.real), c.window);
    EXPECT_EQ(windows.ToReal(c.window), c.real);
  }
  // The end address lies outside, and a window value such as 0x00400000 is not taken for a real
  // address.
  for (std::uint64_t outside : {kProgram.start - 1, kProgram.end, std::uint64_t{0x00400000}}) {
    EXPECT_EQ(windows.ToWindow(outside), std::nullopt) << std::hex << outside;
  }
  // The program's window ends at 0x00406040 although the next one starts at 0x00410000; the bytes
  // between belong to no module and must not translate.
  for (std::uint32_t gap : {0x003fffffu, 0x00406040u, 0x0040ffffu, 0u, 0xffffffffu}) {
    EXPECT_EQ(windows.ToReal(gap), std::nullopt) << std::hex << gap;
  }
  // RoomFrom counts the bytes left in the window: 0x00412000 - 0x00411ff0 is 0x10, and an address
  // in a gap has none.
  EXPECT_EQ(windows.RoomFrom(0x00400000), kProgram.end - kProgram.start);
  EXPECT_EQ(windows.RoomFrom(0x00411ff0), 0x10u);
  EXPECT_EQ(windows.RoomFrom(0x00406040), 0u);
  std::string listing = tracer::FormatListing(windows.Listing());
  EXPECT_TRUE(
      listing.starts_with("0x00400000-0x00406040  0x555555554000-0x55555555a040  /work/a.out\n"
                          "0x00410000-0x00412000  0x7ffff7fc8000-0x7ffff7fca000  [vdso]\n"))
      << listing;
}

TEST(Windows, KeepTheirPlaceWhileTheirModulesComeAndGo) {
  AddressWindows windows(Width::Bits64);
  windows.Update({kProgram, kVdso});
  windows.Update({kProgram});  // the vdso's window stays reserved, translating nothing
  EXPECT_EQ(windows.ToWindow(kVdso.start), std::nullopt);
  EXPECT_EQ(windows.ToReal(0x00410000), std::nullopt);
  // late.so is new and takes the next unused window, 0x00420000, rather than the 0x00410000 held
  // for the absent vdso. Giving that one away would make one window address mean two modules
  // within a session.
  windows.Update({kProgram, kLate});
  EXPECT_EQ(windows.ToWindow(kLate.start), 0x00420000u);
  windows.Update({kProgram, kLate, kVdso});
  EXPECT_EQ(windows.ToWindow(kVdso.start), 0x00410000u);
  // The listing goes by window, not by the order of the last Update, which named late.so before
  // the vdso.
  std::vector<tracer::ModuleWindow> listing = windows.Listing();
  ASSERT_EQ(listing.size(), 3u);
  EXPECT_EQ(listing[1].module.path, "[vdso]");
  EXPECT_EQ(listing[1].window, 0x00410000u);
  EXPECT_EQ(listing[2].module.path, "/lib/late.so");
}

TEST(Windows, EndWhereFourGiBEnd) {
  AddressWindows windows(Width::Bits64);
  // Placed at 0x00410000 this module would end at 0x00410000 + 0xfff00000 = 0x100310000, past 32
  // bits. It stays in the listing without a window and uses up no window space, so the vdso gets
  // 0x00410000.
  const Module huge{"/huge.so", 0x7f0000000000, 0x7f0000000000 + 0xfff00000};
  windows.Update({kProgram, huge, kVdso});
  std::vector<tracer::ModuleWindow> listing = windows.Listing();
  ASSERT_EQ(listing.size(), 3u);
  EXPECT_EQ(listing[1].window, std::nullopt);
  EXPECT_EQ(windows.ToWindow(huge.start), std::nullopt);
  EXPECT_EQ(windows.ToWindow(kVdso.start), 0x00410000u);  // the next module still fits
  EXPECT_NE(tracer::FormatListing(listing).find("(no window)"), std::string::npos);
}

TEST(Windows, OfA32BitProgramAreItsOwnAddresses) {
  AddressWindows windows(Width::Bits32);
  const Module program{"/work/a32", 0x56555000, 0x5655b000};
  // In 32-bit mode the translation is the identity and does not depend on the modules: 0xffffd5a0
  // and 0x10 lie in no module given here, yet both translate. A value that does not fit 32 bits
  // has no window.
  windows.Update({program});
  EXPECT_EQ(windows.ToWindow(0x56555123), 0x56555123u);
  EXPECT_EQ(windows.ToWindow(0xffffd5a0), 0xffffd5a0u);  // the stack is its own as well
  EXPECT_EQ(windows.ToWindow(std::uint64_t{1} << 32), std::nullopt);
  EXPECT_EQ(windows.ToReal(0x10), 0x10u);
  EXPECT_EQ(windows.Listing().at(0).window, 0x56555000u);
}

TEST(RewriteLeadingAddresses, ReplacesEachLinesLeadingAddressByItsWindow) {
  // Takes the place of AddressWindows with the program as the one module. No case leads two
  // successive lines with the same address, so repeat must stay 0.
  auto toWindow = [](std::uint64_t real, int repeat) -> std::optional<std::uint32_t> {
    if (real < kProgram.start || real >= kProgram.end) return std::nullopt;
    if (repeat > 0) ADD_FAILURE() << "no address repeats here";
    return static_cast<std::uint32_t>(0x00400000 + (real - kProgram.start));
  };
  struct Case {
    const char* report;
    const char* rewritten;
  };
  // Digits are read in either case and with leading zeros, the limit being the 64-bit value and
  // not the length; the result has eight lower-case digits. Blanks before the address and line
  // ends stay as they were, and the last line may lack its line end.
  const std::vector<Case> cases = {
      {"0x555555554123 the write\r\n", "0x00400123 the write\r\n"},
      {"  0x555555554123 nested\r\n", "  0x00400123 nested\r\n"},
      {"\t0x555555554123\tafter a tab\n", "\t0x00400123\tafter a tab\n"},
      {" 0x555555554123\r\n", " 0x00400123\r\n"},
      {"0x55555555412A", "0x0040012a"},
      {"0x0000000000555555554123 leading zeros\r\n", "0x00400123 leading zeros\r\n"},
      {"Error\r\n 0x555555554010 one\r\n  0x555555554020 two\r\n",
       "Error\r\n 0x00400010 one\r\n  0x00400020 two\r\n"},
      // Left as they are: no window, not leading, not followed by a blank, not a number.
      {"  0x7fffffffe3dc a local\r\n", "  0x7fffffffe3dc a local\r\n"},
      {"Access at 0x555555554123\r\n", "Access at 0x555555554123\r\n"},
      {"0x555555554123: colon\r\n", "0x555555554123: colon\r\n"},
      {"0x555555554123x\r\n", "0x555555554123x\r\n"},
      {"0x\r\n0xZZ\r\n", "0x\r\n0xZZ\r\n"},
      {"0x10000000000000000 too long\r\n", "0x10000000000000000 too long\r\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tracer::RewriteLeadingAddresses(c.report, toWindow), c.rewritten) << c.report;
  }
}

// The frames of calls inlined at one code address come one after another with its
// address: each is told how many came right before it.
TEST(RewriteLeadingAddresses, CountsTheLinesRightBeforeThatLedWithTheSameAddress) {
  // Keeps the low twelve bits and moves each repeat up by 0x10000, so the result shows the count
  // passed in; repeat 3 is refused.
  auto byRepeat = [](std::uint64_t real, int repeat) -> std::optional<std::uint32_t> {
    if (repeat == 3) return std::nullopt;
    return static_cast<std::uint32_t>(0x00400000 + (real & 0xfff) + 0x10000 * repeat);
  };
  struct Case {
    const char* report;
    const char* rewritten;
  };
  // Another address, or a line without one, starts the count again at 0. A line left unchanged
  // still counts: of five lines with 0x1 the fourth stays as it is, and the fifth is called with
  // repeat 4 and becomes 0x00440001.
  const std::vector<Case> cases = {
      {"  0x555555554123 get\r\n  0x555555554123 sum\r\n  0x555555554123 main\r\n",
       "  0x00400123 get\r\n  0x00410123 sum\r\n  0x00420123 main\r\n"},
      {"0x555555554123\r\n0x555555554124\r\n0x555555554123\r\n",
       "0x00400123\r\n0x00400124\r\n0x00400123\r\n"},
      {"0x555555554123\r\n between\r\n0x555555554123\r\n",
       "0x00400123\r\n between\r\n0x00400123\r\n"},
      {"0x1\r\n0x1\r\n0x1\r\n0x1\r\n0x1\r\n",
       "0x00400001\r\n0x00410001\r\n0x00420001\r\n0x1\r\n0x00440001\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tracer::RewriteLeadingAddresses(c.report, byRepeat), c.rewritten) << c.report;
  }
}

class ProgramWindows : public live_test::LiveTest,
                       public ::testing::WithParamInterface<std::string> {
 protected:
  // With argument 1 the trapper stops twice: at its announcement and at its one error.
  std::unique_ptr<tracer::Debuggee> StartTrapper() {
    tracer::DebuggeeOptions options;
    options.start = live_test::Options(GetParam(), "trapper", {"1"});
    return tracer::Debuggee::Start(options);
  }
};

// With randomisation off the same program sees the same modules in the same order, so
// its windows repeat from one session to the next.
TEST_P(ProgramWindows, RepeatAndFollowLoadOrderWithTheProgramFirst) {
  std::vector<std::vector<tracer::ModuleWindow>> runs;
  // Each debuggee ends with its round of the loop, before the next starts; its listing is kept in
  // runs. The stop is the announcement in main, when the libraries loaded at start are already
  // mapped.
  for (int run = 0; run < 2; ++run) {
    auto debuggee = StartTrapper();
    ASSERT_EQ(live_test::Next(*debuggee).kind, tracer::EventKind::RuntimeTrap);
    runs.push_back(debuggee->ModuleListing());
  }
  const std::vector<tracer::ModuleWindow>& listing = runs[0];
  ASSERT_GE(listing.size(), 3u);  // the program, the dynamic loader, the C library at least
  EXPECT_EQ(listing[0].module.path, live_test::ProgramPath(GetParam(), "trapper"));
  bool is32 = live_test::Is32Bit(GetParam());
  // Each 64-bit window must begin at or after the end of the one before, which checks both the
  // order and that none overlap.
  std::uint64_t previousEnd = 0;
  for (const tracer::ModuleWindow& w : listing) {
    SCOPED_TRACE(w.module.path);
    ASSERT_TRUE(w.window);
    if (is32) {
      EXPECT_EQ(*w.window, w.module.start);
      continue;
    }
    EXPECT_EQ(*w.window % tracer::kWindowAlignment, 0u);
    EXPECT_GE(*w.window, previousEnd);
    previousEnd = *w.window + (w.module.end - w.module.start);
  }
  if (!is32) {
    EXPECT_EQ(listing[0].window, tracer::kFirstWindow);
  }
  // Fatal on a mismatch, since the loop indexes both listings by the same i.
  ASSERT_EQ(runs[1].size(), listing.size());
  for (std::size_t i = 0; i < listing.size(); ++i) {
    EXPECT_EQ(runs[1][i].module.path, listing[i].module.path);
    EXPECT_EQ(runs[1][i].module.start, listing[i].module.start);
    EXPECT_EQ(runs[1][i].window, listing[i].window);
  }
}

TEST_P(ProgramWindows, GiveTheReportTheErrorsWindowAddress) {
  auto debuggee = StartTrapper();
  ASSERT_EQ(live_test::Next(*debuggee).kind, tracer::EventKind::RuntimeTrap);
  // The first stop was the announcement; the error with the report text is the second.
  tracer::ProcessEvent error = live_test::Next(*debuggee);
  ASSERT_EQ(error.kind, tracer::EventKind::RuntimeTrap) << tracer::DescribeEvent(error);
  std::optional<tracer::TrapInfo> trap = debuggee->CurrentTrap();
  ASSERT_TRUE(trap);
  const std::string& report = debuggee->CurrentReport();
  // The event gives a pointer into the debuggee's memory and a length without the terminator, so
  // the string is sized first and then filled.
  std::string raw(error.runtime.text_length, '\0');
  ASSERT_EQ(debuggee->GetProcess().Read(error.runtime.text, raw.data(), raw.size()).status,
            tracer::MemoryStatus::Ok);
  // A 32-bit program's windows equal its addresses, so the report must come through unchanged.
  if (live_test::Is32Bit(GetParam())) {
    EXPECT_EQ(report, raw);
    return;
  }
  char line[32];
  // The rewrite writes eight digits with leading zeros, whereas the trapper printed the address
  // without padding.
  std::snprintf(line, sizeof line, "\r\n 0x%08x the write\r\n", trap->address);
  EXPECT_NE(report.find(line), std::string::npos) << report;
  // The C library's address lies in its own window.
  std::size_t library = report.find(" in the C library");
  ASSERT_NE(library, std::string::npos) << report;
  // The last 0x before the phrase starts the rewritten address; the prefix and eight digits make
  // the 10 characters taken.
  std::uint32_t inLibrary = static_cast<std::uint32_t>(
      std::stoul(report.substr(report.rfind("0x", library), 10), nullptr, 16));
  // The trapper printed the address of puts plus 4, hence the offset 0x4. The symbol name in
  // between is not checked.
  std::string text = debuggee->AddressText(inLibrary).value_or("");
  EXPECT_TRUE(text.starts_with("libc.so.6: ") && text.ends_with(" + 0x4")) << text;
  // The local's stack address has no window: its line stays as the program wrote it.
  std::size_t local = raw.rfind("  0x", raw.find(" a local"));
  ASSERT_NE(local, std::string::npos) << raw;
  EXPECT_TRUE(report.ends_with(raw.substr(local))) << report;
  EXPECT_EQ(debuggee->ToReal(trap->address), error.runtime.address);
}

INSTANTIATE_TEST_SUITE_P(Variants, ProgramWindows, ::testing::ValuesIn(live_test::Variants()));

}  // namespace
