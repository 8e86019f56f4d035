#include "tracer/InlineTable.h"

#include <algorithm>

namespace tracer {

InlineTable::InlineTable(std::vector<InlinedCall> calls) : calls_(std::move(calls)) {
  const int count = static_cast<int>(calls_.size());
  std::vector<int> depth(calls_.size(), -1);
  for (int i = 0; i < count; ++i) {
    // Debugging information lists a call before the calls inside it, but a table built
    // otherwise must not loop: a parent that is no earlier call counts as none.
    int parent = calls_[static_cast<std::size_t>(i)].parent;
    if (parent < 0 || parent >= i) {
      calls_[static_cast<std::size_t>(i)].parent = -1;
      depth[static_cast<std::size_t>(i)] = 0;
    } else {
      depth[static_cast<std::size_t>(i)] = depth[static_cast<std::size_t>(parent)] + 1;
    }
  }
  for (int i = 0; i < count; ++i) {
    auto& spans = calls_[static_cast<std::size_t>(i)].ranges;
    std::sort(spans.begin(), spans.end());
    // Ranges that touch are one: the walk up from a range must find a call's code whole.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> joined;
    for (const auto& span : spans) {
      if (span.second <= span.first) continue;
      if (!joined.empty() && span.first <= joined.back().second) {
        joined.back().second = std::max(joined.back().second, span.second);
      } else {
        joined.push_back(span);
      }
    }
    spans = std::move(joined);
    for (const auto& [low, high] : spans)
      ranges_.push_back({low, high, i, depth[static_cast<std::size_t>(i)]});
  }
  std::sort(ranges_.begin(), ranges_.end(), [](const Range& a, const Range& b) {
    return a.low != b.low ? a.low < b.low : a.depth < b.depth;
  });
  byCall_.resize(calls_.size());
  for (std::size_t r = 0; r < ranges_.size(); ++r)
    byCall_[static_cast<std::size_t>(ranges_[r].call)].push_back(static_cast<int>(r));
}

const InlineTable::Range* InlineTable::RangeOf(int call, std::uint64_t address) const {
  for (int r : byCall_[static_cast<std::size_t>(call)]) {
    const Range& range = ranges_[static_cast<std::size_t>(r)];
    if (range.low <= address && address < range.high) return &range;
  }
  return nullptr;
}

std::vector<InlineTable::Frame> InlineTable::At(std::uint64_t address) const {
  std::vector<Frame> frames;
  auto after = std::upper_bound(ranges_.begin(), ranges_.end(), address,
                                [](std::uint64_t a, const Range& r) { return a < r.low; });
  if (after == ranges_.begin()) return frames;
  // The range that starts last at or below the address is the innermost call holding it,
  // or sits inside that call: calls nest, so the walk up from it meets the call.
  int call = std::prev(after)->call;
  while (call >= 0) {
    if (const Range* range = RangeOf(call, address)) {
      frames.push_back({&calls_[static_cast<std::size_t>(call)], range->low});
    } else if (!frames.empty()) {
      break;  // a parent that does not hold its child's code: what nests no further
    }
    call = calls_[static_cast<std::size_t>(call)].parent;
  }
  return frames;
}

}  // namespace tracer
