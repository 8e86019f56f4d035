// What the debug information says of a real program's addresses, through the 32-bit
// face the host's debugger uses: source lines of marked sites in link units of absolute
// file names numbered from 1, descriptions, symbols, and memory through the windows.
// gcc's units come with an address-range table; clang 14 writes none, so its units are
// found by their own ranges.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "LiveTestSupport.h"
#include "tracer/Debuggee.h"

namespace {

using live_test::LiveTest;
using live_test::Next;
using tracer::Debuggee;
using tracer::EventKind;
using tracer::MemoryStatus;

// Runs real programs under a Debuggee and checks its answers about addresses taken from their
// run-time traps. The parameter is the build variant, so expectations that depend on the compiler
// or the width ask live_test about GetParam(). The first trap of a program is its announcement,
// whose srcpath is the address of the path variable; later traps are the marked sites, whose
// address the lookups are given. Tests take the traps in that order, and one NextTrap too few or
// too many shifts all that follows.
class DebugInfo : public LiveTest, public ::testing::WithParamInterface<std::string> {
 protected:
  // Just the test that compares answers turns the two switches off. The output goes to a scratch
  // file so that a test can read back what the program itself saw.
  std::unique_ptr<Debuggee> StartTrapper(bool cacheLookups = true, bool readAhead = true) {
    tracer::DebuggeeOptions options;
    options.start = live_test::Options(GetParam(), "trapper", {"2"});
    options.start.outputFile = ScratchFile("output");
    options.cacheLookups = cacheLookups;
    options.readAhead = readAhead;
    return Debuggee::Start(options);
  }

  // Runs to the next run-time trap and gives what the host would ask first.
  tracer::TrapInfo NextTrap(Debuggee& debuggee) {
    // Failures here do not stop the caller: the ASSERT macros need a void function, so a wrong
    // event is recorded and a missing trap becomes a default TrapInfo. Tests that cannot go on
    // with such a trap must assert its address themselves.
    tracer::ProcessEvent event = Next(debuggee);
    EXPECT_EQ(event.kind, EventKind::RuntimeTrap) << tracer::DescribeEvent(event);
    std::optional<tracer::TrapInfo> trap = debuggee.CurrentTrap();
    EXPECT_TRUE(trap);
    return trap.value_or(tracer::TrapInfo{});
  }

  std::string Program() const { return live_test::ProgramPath(GetParam(), "trapper"); }
};

// Guards the premise of the suite: should a compiler change its habit here, the other tests could
// still pass while one of the two ways to find a unit went untested.
TEST_P(DebugInfo, CompilersWriteTheTablesTheseTestsAreFor) {
  EXPECT_EQ(live_test::HasSection(Program(), ".debug_aranges"), !live_test::IsClang(GetParam()));
}

TEST_P(DebugInfo, GivesAMarkedSitesLineInItsUnitsAbsoluteFile) {
  auto debuggee = StartTrapper();
  NextTrap(*debuggee);  // the announcement
  // Names are compared as text, so the expected path is brought to its normal form first:
  // "/a/b/../c.cpp" becomes "/a/c.cpp". This never looks at the disk.
  const std::string source =
      std::filesystem::path(live_test::ProgramSource("trapper")).lexically_normal().string();
  // The order of the names must be the order in which the program reaches its traps.
  for (const char* site : {"first_site", "second_site"}) {
    SCOPED_TRACE(site);
    tracer::TrapInfo trap = NextTrap(*debuggee);
    ASSERT_NE(trap.address, 0u);
    std::optional<tracer::SourcePos32> pos = debuggee->SourcePos(trap.address);
    ASSERT_TRUE(pos);
    EXPECT_EQ(pos->line, live_test::MarkedLine("trapper", site));
    EXPECT_EQ(pos->unitId, 1);  // the first unit met
    // The line covers a half-open range: with lineStart 0x1000 and lineLength 4 it holds 0x1000 to
    // 0x1003, and 0x1004 belongs to the next.
    EXPECT_LE(pos->lineStart, trap.address);
    EXPECT_LT(trap.address, pos->lineStart + pos->lineLength);

    const tracer::LinkUnit* unit = debuggee->FindLinkUnit(pos->unitId);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->FileName(pos->fileIndex), source);
    // File indexes run from 1 to FileCount() inclusive; just outside either end the name is empty.
    EXPECT_EQ(unit->FileName(0), "");
    EXPECT_EQ(unit->FileName(unit->FileCount() + 1), "");
    std::set<std::string> names;
    for (int i = 1; i <= unit->FileCount(); ++i) {
      EXPECT_EQ(unit->FileName(i).front(), '/') << unit->FileName(i);
      names.insert(unit->FileName(i));
    }
    // The set drops repeats, so three files named a, b, a would leave two names against a count of
    // three.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(unit->FileCount())) << "a name twice";
  }
  // Both sites lie in the one unit numbered 1, so looking up the second has given out no new id,
  // and 0 is below the numbering.
  EXPECT_EQ(debuggee->FindLinkUnit(2), nullptr);
  EXPECT_EQ(debuggee->FindLinkUnit(0), nullptr);
}

TEST_P(DebugInfo, DescribesAddressesByModuleAndSymbol) {
  auto debuggee = StartTrapper();
  tracer::TrapInfo announce = NextTrap(*debuggee);
  tracer::TrapInfo error = NextTrap(*debuggee);
  // The trap's address is the very start of the symbol. Offsets are written in hexadecimal, which
  // the + 10 below shows by coming out as 0xa.
  EXPECT_EQ(debuggee->AddressText(error.address), "trapper: first_site + 0x0");
  EXPECT_EQ(debuggee->AddressText(error.address + 4), "trapper: first_site + 0x4");
  EXPECT_EQ(debuggee->AddressText(announce.srcpath + 10), "trapper: __MV_DBG_SRCPATH + 0xa");
  // The variable's last byte lies in the .bss the program maps beyond its file.
  EXPECT_EQ(debuggee->AddressText(announce.srcpath + MV_SRCPATH_SIZE - 1),
            "trapper: __MV_DBG_SRCPATH + 0xfff");
  std::optional<std::uint32_t> puts = debuggee->SymbolAddress("puts");
  ASSERT_TRUE(puts);
  // Only the module's name is checked, since the C library has more than one symbol at the address
  // of puts.
  EXPECT_TRUE(debuggee->AddressText(*puts).value_or("").starts_with("libc.so.6: "))
      << *debuggee->AddressText(*puts);
  // An address in no module has no text at all, which is distinct from an empty text.
  EXPECT_EQ(debuggee->AddressText(0x10), std::nullopt);
}

TEST_P(DebugInfo, FindsCodeAndDataSymbolsWhereTheRunTimeSeesThem) {
  auto debuggee = StartTrapper();
  tracer::TrapInfo announce = NextTrap(*debuggee);
  // The address looked up by name must be the one the running program reported for its own
  // variable, so the module's load address has to be accounted for.
  EXPECT_EQ(debuggee->SymbolAddress("__MV_DBG_SRCPATH"), announce.srcpath);
  tracer::TrapInfo error = NextTrap(*debuggee);
  EXPECT_EQ(debuggee->SymbolAddress("first_site"), error.address);
  EXPECT_EQ(debuggee->SymbolAddress("no_such_symbol"), std::nullopt);
}

// The memos and the reading ahead only make answers come sooner.  Reading ahead runs
// while the program runs to its trap, and the first lookup may stop it half-way.
TEST_P(DebugInfo, AnswersTheSameWithAndWithoutItsCacheAndReadingAhead) {
  // Misses are kept as well: a text stays nullopt and a position becomes a default SourcePos32, so
  // a cache that turns a miss into an answer shows up as a difference.
  struct Answers {
    std::vector<std::optional<std::string>> texts;
    std::vector<std::tuple<int, int, int, std::uint32_t, std::uint32_t>> positions;
    bool operator==(const Answers&) const = default;
  };
  auto answersOf = [&](bool cache, bool readAhead) {
    auto debuggee = StartTrapper(cache, readAhead);
    NextTrap(*debuggee);
    tracer::TrapInfo error = NextTrap(*debuggee);
    std::uint32_t puts = debuggee->SymbolAddress("puts").value_or(0);
    Answers answers;
    // Each address twice: the second answer is the cache's when there is one.
    for (int round = 0; round < 2; ++round) {
      // The order fixes the indexes used below: 0 is first_site, 3 is puts, and the second round
      // starts at 5. The last address lies in no module, so a repeated miss is covered too.
      for (std::uint32_t address : {error.address, error.address + 4, error.srcpath, puts, 0x10u}) {
        answers.texts.push_back(debuggee->AddressText(address));
        tracer::SourcePos32 pos = debuggee->SourcePos(address).value_or(tracer::SourcePos32{});
        answers.positions.emplace_back(pos.fileIndex, pos.line, pos.unitId, pos.lineStart,
                                       pos.lineLength);
      }
    }
    return answers;
  };
  // The reference run has both switches off. It is checked against known values first, because
  // runs that all found nothing would also be equal.
  const Answers plain = answersOf(false, false);
  EXPECT_EQ(std::get<1>(plain.positions[0]), live_test::MarkedLine("trapper", "first_site"));
  EXPECT_EQ(plain.texts[3].value_or("").substr(0, 11), "libc.so.6: ");
  for (const auto& [cache, readAhead] : {std::pair{true, false}, {false, true}, {true, true}}) {
    SCOPED_TRACE(std::string(cache ? "cached" : "uncached") + (readAhead ? ", read ahead" : ""));
    // The answers hold absolute addresses, so this also needs each run to give the modules the
    // same 32-bit addresses.
    EXPECT_TRUE(answersOf(cache, readAhead) == plain);
  }
}

// The processes of one debugger share what they read of a file, each at its own load
// address: here a preloaded library moves the C library in the second process.
TEST_P(DebugInfo, ProcessesSharingWhatTheyReadAnswerAsAProcessAlone) {
  struct Answers {
    std::uint32_t puts = 0;
    std::uint64_t realPuts = 0;  // where the process has it
    std::vector<std::optional<std::string>> texts;
    std::vector<std::tuple<int, int, int, std::uint32_t, std::uint32_t>> positions;
    bool operator==(const Answers&) const = default;
  };
  // Null tables stand for the process alone; a cache passed in is filled by the first process and
  // used again by the next.
  auto answersOf = [&](std::shared_ptr<tracer::FileTablesCache> tables, bool preload) {
    tracer::DebuggeeOptions options;
    options.start = live_test::Options(GetParam(), "trapper", {"2"});
    options.start.outputFile = ScratchFile("output");
    if (preload) options.start.preload = live_test::ProgramPath(GetParam(), "libmvpreload.so");
    options.tables = std::move(tables);
    auto debuggee = Debuggee::Start(options);
    NextTrap(*debuggee);
    tracer::TrapInfo error = NextTrap(*debuggee);
    Answers answers;
    answers.puts = debuggee->SymbolAddress("puts").value_or(0);
    answers.realPuts = debuggee->ToReal(answers.puts).value_or(0);
    for (std::uint32_t address :
         {error.address, error.address + 4, error.srcpath, answers.puts, answers.puts + 4}) {
      answers.texts.push_back(debuggee->AddressText(address));
      tracer::SourcePos32 pos = debuggee->SourcePos(address).value_or(tracer::SourcePos32{});
      answers.positions.emplace_back(pos.fileIndex, pos.line, pos.unitId, pos.lineStart,
                                     pos.lineLength);
    }
    return answers;
  };
  auto shared = std::make_shared<tracer::FileTablesCache>();
  const Answers first = answersOf(shared, false);
  // Equality includes realPuts, so the C library must load at the same real address in both runs.
  EXPECT_TRUE(first == answersOf(nullptr, false));
  EXPECT_TRUE(first.texts[3].value_or("").starts_with("libc.so.6: ")) << *first.texts[3];
  const Answers alone = answersOf(nullptr, true);
  // Without a real move the last comparison would prove nothing. If the shared tables held
  // absolute addresses of the first process, the next run's answers would be off by the distance
  // between these two.
  ASSERT_NE(alone.realPuts, first.realPuts)
      << "the preloaded library left the C library where it was";
  EXPECT_TRUE(answersOf(shared, true) == alone);
}

// A program rebuilt at the same path is read anew, not answered from what was read of it
// before.
TEST_P(DebugInfo, AFileChangedSinceItWasReadIsReadAnew) {
  auto shared = std::make_shared<tracer::FileTablesCache>();
  const std::string program = ScratchFile("program");
  // Both runs start the same scratch path with different contents. Options are made for the built
  // program, and its path is then replaced by the copy's.
  auto symbolsOf = [&](const std::string& built, std::vector<std::string> arguments) {
    std::filesystem::copy_file(live_test::ProgramPath(GetParam(), built), program,
                               std::filesystem::copy_options::overwrite_existing);
    tracer::DebuggeeOptions options;
    options.start = live_test::Options(GetParam(), built, std::move(arguments));
    options.start.program = program;
    options.start.outputFile = ScratchFile("output");
    options.tables = shared;
    auto debuggee = Debuggee::Start(options);
    NextTrap(*debuggee);
    // first_site tells the programs apart, as only trapper has it. main is in both, and looking up
    // its address and describing it again must come back to offset 0; the module is named after
    // the copy, "program".
    return std::pair{debuggee->SymbolAddress("first_site").has_value(),
                     debuggee->AddressText(debuggee->SymbolAddress("main").value_or(0))};
  };
  EXPECT_EQ(symbolsOf("trapper", {"1"}),
            std::pair(true, std::optional<std::string>("program: main + 0x0")));
  const std::string library = live_test::ProgramPath(GetParam(), "libmvpreload.so");
  EXPECT_EQ(symbolsOf("loader", {library}),
            std::pair(false, std::optional<std::string>("program: main + 0x0")));
}

TEST_P(DebugInfo, ReachesAModulesVariableThroughItsWindowAndNoFurther) {
  auto debuggee = StartTrapper();
  tracer::TrapInfo announce = NextTrap(*debuggee);
  const char path[] = "C:\\src;/work/src";
  // sizeof counts the terminating zero, so 17 bytes are written for 16 characters.
  tracer::MemoryResult wrote = debuggee->Write(announce.srcpath, path, sizeof path);
  EXPECT_EQ(wrote.status, MemoryStatus::Ok);
  EXPECT_EQ(wrote.done, sizeof path);
  char back[sizeof path] = {};
  EXPECT_EQ(debuggee->Read(announce.srcpath, back, sizeof back).status, MemoryStatus::Ok);
  EXPECT_STREQ(back, path);

  std::vector<tracer::ModuleWindow> listing = debuggee->ModuleListing();
  ASSERT_FALSE(listing.empty());
  const tracer::ModuleWindow& program = listing.front();
  ASSERT_TRUE(program.window);
  // The window gives the 32-bit start, and the real addresses give just the length: a module from
  // 0x555555554000 to 0x555555559000 seen at 0x10000000 would end at 0x10005000.
  std::uint32_t windowEnd =
      *program.window + static_cast<std::uint32_t>(program.module.end - program.module.start);
  char across[32];
  // Starts 8 bytes before the end and asks for 32, so 24 of them lie beyond the module.
  tracer::MemoryResult partial = debuggee->Read(windowEnd - 8, across, sizeof across);
  if (live_test::Is32Bit(GetParam())) {
    // A 32-bit program's memory is its own: what follows its module is whatever is
    // mapped there.
    EXPECT_EQ(debuggee->ToReal(windowEnd), windowEnd);
  } else {
    EXPECT_EQ(partial.status, MemoryStatus::AccessRefused);
    EXPECT_EQ(partial.done, 8u);
  }
  char byte;
  tracer::MemoryResult outside = debuggee->Read(0x10, &byte, 1);
  EXPECT_EQ(outside.status, MemoryStatus::AccessRefused);
  EXPECT_EQ(outside.done, 0u);

  // Lets the program run through its remaining traps to its end. Both checks below depend on that:
  // the output is then written, and the process no longer has memory to read.
  while (Next(*debuggee).kind == EventKind::RuntimeTrap) {
  }
  // The program itself prints the path, so the bytes reached its own variable; the newline right
  // after it shows that its string ends where the written one does.
  EXPECT_NE(live_test::ReadFile(ScratchFile("output")).find(std::string("srcpath=") + path + "\n"),
            std::string::npos);
  EXPECT_EQ(debuggee->Read(announce.srcpath, back, 1).status, MemoryStatus::ProcessGone);
}

// The library comes after the modules were read at the announcement: the first address
// in it makes the debugger read them again.
TEST_P(DebugInfo, FindsALibraryLoadedAfterTheAnnouncement) {
  tracer::DebuggeeOptions options;
  std::string library = live_test::ProgramPath(GetParam(), "libmvpreload.so");
  options.start = live_test::Options(GetParam(), "loader", {library});
  options.start.outputFile = ScratchFile("output");
  auto debuggee = Debuggee::Start(options);
  NextTrap(*debuggee);
  // Counted before the library's trap, so that the growth checked below can come only from what
  // was loaded in between.
  std::size_t modulesBefore = debuggee->ModuleListing().size();
  tracer::TrapInfo error = NextTrap(*debuggee);
  ASSERT_NE(error.address, 0u) << live_test::ReadFile(ScratchFile("output"));
  EXPECT_EQ(debuggee->AddressText(error.address), "libmvpreload.so: library_site + 0x0");
  std::optional<tracer::SourcePos32> pos = debuggee->SourcePos(error.address);
  ASSERT_TRUE(pos);
  EXPECT_EQ(pos->line, live_test::MarkedLine("preload", "library_site"));
  const tracer::LinkUnit* unit = debuggee->FindLinkUnit(pos->unitId);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->FileName(pos->fileIndex),
            std::filesystem::path(live_test::ProgramSource("preload")).lexically_normal().string());
  EXPECT_EQ(unit->ModulePath(), library);
  // Taken after the lookups, because it is a lookup in the library that has the modules read
  // again. The new module comes last.
  std::vector<tracer::ModuleWindow> listing = debuggee->ModuleListing();
  EXPECT_GT(listing.size(), modulesBefore);
  EXPECT_EQ(listing.back().module.path, library);
}

INSTANTIATE_TEST_SUITE_P(Variants, DebugInfo, ::testing::ValuesIn(live_test::Variants()));

}  // namespace
