// A module's symbols by address and by name, and a unit's inlined calls by address: the
// tables every description and every inline frame are looked up in.
#include <gtest/gtest.h>

#include "tracer/InlineTable.h"
#include "tracer/SymbolTable.h"

namespace {

using tracer::InlinedCall;
using tracer::InlineTable;
using tracer::SymbolBinding;
using tracer::SymbolEntry;
using tracer::SymbolTable;

// "name+off" for the symbol describing address, "-" for none.
std::string Described(const SymbolTable& table, std::uint64_t address) {
  std::optional<SymbolTable::Found> found = table.At(address);
  if (!found) return "-";
  return std::string(found->name) + "+" + std::to_string(address - found->start);
}

TEST(SymbolTable, NamesTheNearestSymbolCoveringAnAddress) {
  const std::vector<SymbolEntry> entries = {
      {"main", 0x1000, 0x40, SymbolBinding::Global},
      {"helper", 0x1040, 0x20, SymbolBinding::Local},
      // An alias of main's start: the stronger binding names it, then the smaller size.
      {"main_alias", 0x1000, 0x40, SymbolBinding::Weak},
      {"main_head", 0x1000, 0x10, SymbolBinding::Global},
      // Inside helper: nearer, so it names its own bytes, helper the rest.
      {"helper_inner", 0x1048, 0x8, SymbolBinding::Local},
      // A label after a gap, up to the next symbol.
      {"_label", 0x1080, 0, SymbolBinding::Global, false, 0x2000},
      {"later", 0x10c0, 0x10, SymbolBinding::Global},
      // A label inside a sized symbol names nothing; one at the section's end stops there.
      {"inside_main", 0x1020, 0, SymbolBinding::Global, false, 0x2000},
      {"_tail", 0x1100, 0, SymbolBinding::Local, false, 0x1180},
      // A thread-local symbol's value is no address; a data object is one.
      {"tls_counter", 0x1004, 0x4, SymbolBinding::Global, true},
      {"table", 0x3000, 0x1000, SymbolBinding::Global},
      {"", 0x5000, 0x10, SymbolBinding::Global},
  };
  const SymbolTable table(entries);
  struct Case {
    std::uint64_t address;
    const char* described;
  };
  const std::vector<Case> cases = {
      {0x0fff, "-"},
      {0x1000, "main_head+0"},
      {0x100f, "main_head+15"},
      {0x1010, "main+16"},
      {0x1020, "main+32"},
      {0x103f, "main+63"},
      {0x1040, "helper+0"},
      {0x1048, "helper_inner+0"},
      {0x1050, "helper+16"},
      {0x105f, "helper+31"},
      {0x1060, "-"},
      {0x1080, "_label+0"},
      {0x10bf, "_label+63"},
      {0x10c0, "later+0"},
      {0x10d0, "-"},
      {0x1100, "_tail+0"},
      {0x117f, "_tail+127"},
      {0x1180, "-"},
      {0x3fff, "table+4095"},
      {0x4000, "-"},
      {0x5000, "-"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Described(table, c.address), c.described) << std::hex << c.address;
}

TEST(SymbolTable, FindsTheFirstSymbolOfANameThreadLocalOnesToo) {
  const std::vector<SymbolEntry> entries = {
      {"twice", 0x1000, 0x10, SymbolBinding::Local},
      {"twice", 0x2000, 0x10, SymbolBinding::Global},
      {"tls_counter", 0x8, 0x4, SymbolBinding::Global, true},
      {"_label", 0x3000, 0, SymbolBinding::Global},
  };
  const SymbolTable table(entries);
  EXPECT_EQ(table.AddressOf("twice"), 0x1000u);
  EXPECT_EQ(table.AddressOf("tls_counter"), 0x8u);
  EXPECT_EQ(table.AddressOf("_label"), 0x3000u);
  EXPECT_EQ(table.AddressOf("absent"), std::nullopt);
  EXPECT_EQ(table.AddressOf(""), std::nullopt);
  // A label without a known section names its own address only.
  EXPECT_EQ(Described(table, 0x3000), "_label+0");
  EXPECT_EQ(Described(table, 0x3001), "-");
}

TEST(SymbolTable, OfNoSymbolsNamesNothing) {
  const SymbolTable table({});
  EXPECT_EQ(table.At(0), std::nullopt);
  EXPECT_EQ(table.AddressOf("main"), std::nullopt);
}

// get inlined twice into sum, sum into main: what a report's frames at each address are.
TEST(InlineTable, GivesTheCallsInlinedAtAnAddressInnermostFirst) {
  std::vector<InlinedCall> calls(4);
  calls[0] = {"sum", 1, 12, -1, {{0x100, 0x140}, {0x180, 0x190}}};
  calls[1] = {"get", 1, 6, 0, {{0x110, 0x118}}};
  calls[2] = {"get", 1, 7, 0, {{0x120, 0x128}, {0x128, 0x130}}};  // touching: one range
  calls[3] = {"other", 2, 30, -1, {{0x200, 0x210}}};
  const InlineTable table(std::move(calls));
  // "function:line@start" from the innermost out.
  const auto chain = [&](std::uint64_t address) {
    std::string text;
    for (const InlineTable::Frame& frame : table.At(address)) {
      if (!text.empty()) text += " ";
      text += frame.call->function + ":" + std::to_string(frame.call->callLine) + "@" +
              std::to_string(frame.rangeStart);
    }
    return text;
  };
  struct Case {
    std::uint64_t address;
    const char* chain;
  };
  const std::vector<Case> cases = {
      {0x0ff, ""},
      {0x100, "sum:12@256"},
      {0x110, "get:6@272 sum:12@256"},
      {0x117, "get:6@272 sum:12@256"},
      {0x118, "sum:12@256"},
      {0x12f, "get:7@288 sum:12@256"},
      {0x13f, "sum:12@256"},
      {0x140, ""},
      {0x170, ""},
      {0x185, "sum:12@384"},
      {0x205, "other:30@512"},
      {0x210, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chain(c.address), c.chain) << std::hex << c.address;
}

// A table built from damaged information must not send the walk up round in circles.
TEST(InlineTable, TakesAParentThatIsNoEarlierCallForNone) {
  std::vector<InlinedCall> calls(2);
  calls[0] = {"later_parent", 1, 3, 1, {{0x10, 0x20}}};
  calls[1] = {"itself", 1, 4, 1, {{0x14, 0x18}}};
  const InlineTable table(std::move(calls));
  const std::vector<InlineTable::Frame> frames = table.At(0x15);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].call->function, "itself");
  EXPECT_TRUE(InlineTable().At(0x18).empty());
}

}  // namespace
