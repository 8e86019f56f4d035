#include "host/sim/LineEditMap.h"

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

TLineEditMap::TLineEditMap() : pieces_{{kBelowAll, 0, false}} {}

void TLineEditMap::Reset() noexcept {
  // The map always holds at least one piece, so the storage for one is there.
  pieces_.resize(1);
  pieces_[0] = {kBelowAll, 0, false};
}

bool TLineEditMap::IsIdentity() const {
  return pieces_.size() == 1 && !pieces_[0].collapsed && pieces_[0].value == 0;
}

void TLineEditMap::Insert(std::int32_t line, std::int32_t count) {
  if (count > 0) Compose(InsertEdit{line, count});
}

void TLineEditMap::Delete(std::int32_t line, std::int32_t count) {
  if (count > 0) Compose(DeleteEdit{line, count});
}

std::int64_t TLineEditMap::MapWide(std::int64_t line) const {
  auto it = std::upper_bound(pieces_.begin(), pieces_.end(), line,
                             [](std::int64_t x, const Piece& p) { return x < p.start; });
  const Piece& piece = *(it - 1);
  return piece.collapsed ? piece.value : line + piece.value;
}

std::int32_t TLineEditMap::Map(std::int32_t line) const {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(MapWide(line), std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
}

std::int64_t TLineEditMap::ImageTop(std::size_t i) const {
  const Piece& p = pieces_[i];
  if (p.collapsed) return p.value;
  const std::int64_t end = i + 1 < pieces_.size() ? pieces_[i + 1].start : kAboveAll;
  return end - 1 + p.value;
}

std::optional<std::int32_t> TLineEditMap::Preimage(std::int32_t line) const {
  // The map never decreases, so the images of the pieces ascend: the first piece whose
  // image reaches the line is the only one that can hold it.
  std::size_t lo = 0, hi = pieces_.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (ImageTop(mid) < line)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == pieces_.size()) return std::nullopt;
  const Piece& p = pieces_[lo];
  // Any line of a collapsed piece will do; the first one a tracker can store.
  const std::int64_t candidate =
      p.collapsed ? std::max<std::int64_t>(p.start, std::numeric_limits<std::int32_t>::min())
                  : std::int64_t{line} - p.value;
  if (candidate < std::numeric_limits<std::int32_t>::min() ||
      candidate > std::numeric_limits<std::int32_t>::max() || MapWide(candidate) != line)
    return std::nullopt;
  return static_cast<std::int32_t>(candidate);
}

void TLineEditMap::Emit(std::vector<Piece>& out, std::int64_t start, std::int64_t end,
                        std::int64_t value, bool collapsed) const {
  if (start >= end) return;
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
      Emit(out, p.start, end, edit.Apply(p.value), true);
      continue;
    }
    // Outputs run from p.start + offset upward; split the inputs where the edit's form
    // changes, i.e. where an output crosses one of its break lines.
    std::int64_t breaks[2];
    const int n = edit.Breaks(breaks);
    std::int64_t from = p.start;
    for (int b = 0; b <= n && from < end; ++b) {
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
