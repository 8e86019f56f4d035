/*
 * Composes line insertions and deletions into one function from old lines to present ones. pieces_
 * is sorted by start, and a piece runs until the next one begins: it either shifts its inputs by
 * value or, when collapsed, sends them all to the line value. Insert and Delete rebuild the list
 * through Compose, and Map finds a line's piece by binary search.
 */
#include "host/LineEditMap.h"

#include <algorithm>
#include <limits>

namespace {
// Far outside every 32-bit line, yet far from overflowing when offsets are added.
constexpr std::int64_t kBelowAll = std::numeric_limits<std::int64_t>::min() / 4;
constexpr std::int64_t kAboveAll = std::numeric_limits<std::int64_t>::max() / 4;

struct InsertEdit {
  std::int64_t line, count;
  // An output y of the earlier edits: where this edit puts it.
  std::int64_t Apply(std::int64_t y) const { return y >= line ? y + count : y; }
  // Outputs at which the edit's form changes, in increasing order.
  int Breaks(std::int64_t* at) const {
    at[0] = line;
    return 1;
  }
  bool Collapses(std::int64_t) const { return false; }
};

struct DeleteEdit {
  std::int64_t line, count;
  std::int64_t Apply(std::int64_t y) const {
    if (y < line) return y;
    if (y < line + count) return line;
    return y - count;
  }
  int Breaks(std::int64_t* at) const {
    at[0] = line;
    at[1] = line + count;
    return 2;
  }
  bool Collapses(std::int64_t y) const { return y >= line && y < line + count; }
};
}  // namespace

// The first piece starts below every 32-bit line, so the search in Map can step back one piece for
// any input.
TLineEditMap::TLineEditMap() : pieces_{{kBelowAll, 0, false}} {}

bool TLineEditMap::IsIdentity() const {
  return pieces_.size() == 1 && !pieces_[0].collapsed && pieces_[0].value == 0;
}

void TLineEditMap::Insert(std::int32_t line, std::int32_t count) {
  if (count > 0) Compose(InsertEdit{line, count});
}

void TLineEditMap::Delete(std::int32_t line, std::int32_t count) {
  if (count > 0) Compose(DeleteEdit{line, count});
}

std::int32_t TLineEditMap::Map(std::int32_t line) const {
  auto it = std::upper_bound(pieces_.begin(), pieces_.end(), std::int64_t{line},
                             [](std::int64_t x, const Piece& p) { return x < p.start; });
  const Piece& piece = *(it - 1);
  std::int64_t result = piece.collapsed ? piece.value : line + piece.value;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      result, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void TLineEditMap::Emit(std::vector<Piece>& out, std::int64_t start, std::int64_t end,
                        std::int64_t value, bool collapsed) const {
  if (start >= end) return;
  // Ends are not stored, so dropping an equal neighbour lets the previous piece run on. This is
  // how inserting 3 lines at 10 and deleting them again gets back to the single piece that
  // IsIdentity looks for.
  if (!out.empty() && out.back().collapsed == collapsed && out.back().value == value) return;
  out.push_back({start, value, collapsed});
}

template <class Edit>
void TLineEditMap::Compose(const Edit& edit) {
  std::vector<Piece> out;
  out.reserve(pieces_.size() + 2);
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    const Piece& p = pieces_[i];
    const std::int64_t end = i + 1 < pieces_.size() ? pieces_[i + 1].start : kAboveAll;
    if (p.collapsed) {
      // All inputs of a collapsed piece share one output, so the edit moves that line and never
      // splits the piece.
      Emit(out, p.start, end, edit.Apply(p.value), true);
      continue;
    }
    // Outputs run from p.start + offset upward; split the inputs where the edit's form
    // changes, i.e. where an output crosses one of its break lines.
    std::int64_t breaks[2];
    const int n = edit.Breaks(breaks);
    std::int64_t from = p.start;
    for (int b = 0; b <= n && from < end; ++b) {
      // Subtracting the offset turns a break line into an input. With a piece from 10 shifted by
      // 3, deleting 2 lines at 15 breaks at inputs 12 and 14: 10 and 11 keep the shift 3, 12 and
      // 13 collapse to 15, and from 14 on the shift is 1.
      const std::int64_t to = b < n ? std::clamp(breaks[b] - p.value, from, end) : end;
      if (from < to) {
        const std::int64_t y = from + p.value;
        if (edit.Collapses(y))
          Emit(out, from, to, edit.Apply(y), true);
        else
          Emit(out, from, to, edit.Apply(y) - from, false);
      }
      from = to;
    }
  }
  pieces_ = std::move(out);
}
