// The calls a compiler inlined in one link unit, built once from the unit's debugging
// information and sorted by address, so that the chain of calls inlined at an address is
// a binary search away.
//
// Optimised code runs several functions at one code address: at -O2, get inlined into
// sum inlined into main leaves one instruction that is get's line, in sum's call of get,
// in main's call of sum.  The checker's report gives that address once per function,
// innermost first; the chain says, for each, which function it is and the line of its
// call.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tracer {

struct InlinedCall {
  std::string function;  // the inlined function's name
  // The file of the call as the unit's debugging information numbers it (DW_AT_call_file:
  // an index into the unit's line table's files); -1: none.
  long callFile = -1;
  int callLine = 0;  // 0: none
  int parent = -1;   // the call it sits in, by index; -1: it sits in a function's own code
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // [low, high): its code
};

class InlineTable {
 public:
  InlineTable() = default;
  // The calls of one unit; each parent (by index) holds the code of its children, as
  // debugging information nests them.
  explicit InlineTable(std::vector<InlinedCall> calls);

  struct Frame {
    const InlinedCall* call;
    std::uint64_t rangeStart;  // where the range of the call's code that holds the address starts
  };
  // The calls inlined at address, innermost first; empty where none is.
  std::vector<Frame> At(std::uint64_t address) const;

 private:
  struct Range {
    std::uint64_t low;
    std::uint64_t high;
    int call;
    int depth;  // how many calls it sits in
  };
  const Range* RangeOf(int call, std::uint64_t address) const;

  std::vector<InlinedCall> calls_;
  std::vector<Range> ranges_;             // by low, then the deeper last
  std::vector<std::vector<int>> byCall_;  // each call's ranges, by index into ranges_
};

}  // namespace tracer
