#include "tracer/SymbolTable.h"

#include <algorithm>
#include <queue>

namespace tracer {

SymbolTable::SymbolTable(const std::vector<SymbolEntry>& entries) {
  std::size_t nameBytes = 0;
  for (const SymbolEntry& entry : entries)
    nameBytes += entry.name.size();
  names_.reserve(nameBytes);
  symbols_.reserve(entries.size());
  for (const SymbolEntry& entry : entries) {
    symbols_.push_back({entry.address, names_.size(), entry.name.size()});
    names_ += entry.name;
  }
  // names_ no longer grows: views into it stay valid.
  for (const Symbol& symbol : symbols_) {
    if (symbol.nameLength > 0) byName_.try_emplace(NameOf(symbol), symbol.address);
  }

  // Which of two sized symbols covering the same address describes it.
  const auto better = [&](std::size_t a, std::size_t b) {
    const SymbolEntry& x = entries[a];
    const SymbolEntry& y = entries[b];
    if (x.address != y.address) return x.address > y.address;
    if (x.binding != y.binding) return x.binding > y.binding;
    if (x.size != y.size) return x.size < y.size;
    return a < b;
  };
  std::vector<std::size_t> sized;
  std::vector<std::uint64_t> bounds;
  std::vector<std::uint64_t> starts;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].threadLocal || entries[i].name.empty()) continue;
    starts.push_back(entries[i].address);
    if (entries[i].size == 0) continue;
    sized.push_back(i);
    bounds.push_back(entries[i].address);
    bounds.push_back(entries[i].address + entries[i].size);
  }
  std::sort(sized.begin(), sized.end(),
            [&](std::size_t a, std::size_t b) { return entries[a].address < entries[b].address; });
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

  // A sweep over the bounds: at each, the covering symbols so far, the best on top.  One
  // that has ended leaves the heap when it comes to the top.
  const auto worse = [&](std::size_t a, std::size_t b) { return better(b, a); };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(worse)> covering(worse);
  std::size_t next = 0;
  for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
    const std::uint64_t at = bounds[b];
    while (next < sized.size() && entries[sized[next]].address == at)
      covering.push(sized[next++]);
    while (!covering.empty() &&
           entries[covering.top()].address + entries[covering.top()].size <= at)
      covering.pop();
    if (covering.empty()) continue;
    const std::size_t best = covering.top();
    if (!segments_.empty() && segments_.back().symbol == best && segments_.back().end == at) {
      segments_.back().end = bounds[b + 1];
    } else {
      segments_.push_back({at, bounds[b + 1], best});
    }
  }

  const auto sizedAt = [&](std::uint64_t address) {
    auto after = std::upper_bound(segments_.begin(), segments_.end(), address,
                                  [](std::uint64_t a, const Segment& s) { return a < s.begin; });
    return after != segments_.begin() && address < std::prev(after)->end;
  };
  std::vector<std::size_t> labels;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].size == 0 && !entries[i].threadLocal && !entries[i].name.empty())
      labels.push_back(i);
  }
  std::sort(labels.begin(), labels.end(), [&](std::size_t a, std::size_t b) {
    if (entries[a].address != entries[b].address) return entries[a].address < entries[b].address;
    if (entries[a].binding != entries[b].binding) return entries[a].binding > entries[b].binding;
    return a < b;
  });
  std::vector<Segment> labelSegments;
  for (std::size_t k = 0; k < labels.size(); ++k) {
    const SymbolEntry& label = entries[labels[k]];
    if (k > 0 && entries[labels[k - 1]].address == label.address) continue;
    if (sizedAt(label.address)) continue;
    auto following = std::upper_bound(starts.begin(), starts.end(), label.address);
    std::uint64_t end = following == starts.end() ? UINT64_MAX : *following;
    end = std::min(end, label.sectionEnd > label.address ? label.sectionEnd : label.address + 1);
    labelSegments.push_back({label.address, end, labels[k]});
  }
  if (!labelSegments.empty()) {
    std::vector<Segment> merged;
    merged.reserve(segments_.size() + labelSegments.size());
    std::merge(segments_.begin(), segments_.end(), labelSegments.begin(), labelSegments.end(),
               std::back_inserter(merged),
               [](const Segment& a, const Segment& b) { return a.begin < b.begin; });
    segments_ = std::move(merged);
  }
}

std::optional<SymbolTable::Found> SymbolTable::At(std::uint64_t address) const {
  auto after = std::upper_bound(segments_.begin(), segments_.end(), address,
                                [](std::uint64_t a, const Segment& s) { return a < s.begin; });
  if (after == segments_.begin()) return std::nullopt;
  const Segment& segment = *std::prev(after);
  if (address >= segment.end) return std::nullopt;
  const Symbol& symbol = symbols_[segment.symbol];
  return Found{NameOf(symbol), symbol.address};
}

std::optional<std::uint64_t> SymbolTable::AddressOf(std::string_view name) const {
  auto found = byName_.find(name);
  if (found == byName_.end()) return std::nullopt;
  return found->second;
}

}  // namespace tracer
