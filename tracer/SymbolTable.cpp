/*
 * Flattens a module's possibly overlapping symbols into disjoint segments sorted by address, each
 * naming the one symbol that describes it. The constructor sweeps over the sized symbols first,
 * then fits labels into the gaps that remain. An address lookup is then one binary search over the
 * segments, while a lookup by name uses an index filled on first use.
 */
#include "tracer/SymbolTable.h"

#include <algorithm>

namespace tracer {

SymbolTable::SymbolTable(const std::vector<SymbolEntry>& entries) {
  std::size_t nameBytes = 0;
  for (const SymbolEntry& entry : entries)
    nameBytes += entry.name.size();
  names_.reserve(nameBytes);
  symbols_.reserve(entries.size());
  for (const SymbolEntry& entry : entries) {
    // Each symbol keeps its entry's index, which the segments store to refer to it. Names are kept
    // as offsets into the joined text.
    symbols_.push_back({entry.address, names_.size(), entry.name.size()});
    names_ += entry.name;
  }

  // The sized symbols by start, and at one start the one that describes it last.
  struct Item {
    std::uint64_t address;
    std::uint64_t end;
    std::uint64_t size;
    SymbolBinding binding;
    std::size_t index;
  };
  std::vector<Item> sized;
  std::vector<Item> labels;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const SymbolEntry& e = entries[i];
    // Skipped for address lookup only; a thread-local symbol is already in symbols_ and can still
    // be found by name.
    if (e.threadLocal || e.name.empty()) continue;
    (e.size > 0 ? sized : labels).push_back({e.address, e.address + e.size, e.size, e.binding, i});
  }
  // The preferred symbol sorts last at its start because the sweep pushes in this order and the
  // top of the stack wins. Hence weaker bindings, larger sizes and later entries come first.
  std::sort(sized.begin(), sized.end(), [](const Item& a, const Item& b) {
    if (a.address != b.address) return a.address < b.address;
    if (a.binding != b.binding) return a.binding < b.binding;
    if (a.size != b.size) return a.size > b.size;
    return a.index > b.index;
  });

  // A sweep in the order of the starts: the symbols covering the position so far lie on a
  // stack by start, so that the top is the nearest; one that has ended leaves the stack
  // when it comes to the top.
  std::vector<const Item*> covering;
  std::uint64_t at = 0;
  const auto emit = [&](std::uint64_t begin, std::uint64_t end, std::size_t symbol) {
    if (!segments_.empty() && segments_.back().symbol == symbol && segments_.back().end == begin) {
      segments_.back().end = end;
    } else {
      segments_.push_back({begin, end, symbol});
    }
  };
  // Emits segments from the current position up to the given address. With A at 100 to 200 and B
  // at 120 to 140, reaching 120 emits A for 100 to 120; the final call emits B for 120 to 140,
  // drops it, and gives A the rest up to 200.
  const auto advance = [&](std::uint64_t to) {
    while (!covering.empty() && at < to) {
      const Item& top = *covering.back();
      if (top.end <= at) {
        covering.pop_back();
        continue;
      }
      const std::uint64_t until = std::min(top.end, to);
      emit(at, until, top.index);
      at = until;
    }
    // With nothing left on the stack the position jumps over the gap, which gets no segment.
    at = std::max(at, to);
  };
  for (const Item& item : sized) {
    advance(item.address);
    covering.push_back(&item);
  }
  // No start is left, so this drains the symbols still on the stack.
  advance(UINT64_MAX);

  if (labels.empty()) return;
  const auto sizedAt = [&](std::uint64_t address) {
    auto after = std::upper_bound(segments_.begin(), segments_.end(), address,
                                  [](std::uint64_t a, const Segment& s) { return a < s.begin; });
    return after != segments_.begin() && address < std::prev(after)->end;
  };
  std::vector<std::uint64_t> starts;
  starts.reserve(sized.size() + labels.size());
  for (const Item& item : sized)
    starts.push_back(item.address);
  for (const Item& item : labels)
    starts.push_back(item.address);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  // Here the preferred label sorts first, the reverse of the sized order, because the loop below
  // keeps the first one at each address.
  std::sort(labels.begin(), labels.end(), [](const Item& a, const Item& b) {
    if (a.address != b.address) return a.address < b.address;
    if (a.binding != b.binding) return a.binding > b.binding;
    return a.index < b.index;
  });
  std::vector<Segment> labelSegments;
  for (std::size_t k = 0; k < labels.size(); ++k) {
    const Item& label = labels[k];
    if (k > 0 && labels[k - 1].address == label.address) continue;
    // Dropping labels inside sized symbols keeps the merged segments disjoint, which At relies on.
    if (sizedAt(label.address)) continue;
    auto following = std::upper_bound(starts.begin(), starts.end(), label.address);
    std::uint64_t end = following == starts.end() ? UINT64_MAX : *following;
    const std::uint64_t sectionEnd = entries[label.index].sectionEnd;
    // A label at 0x500 with the next start at 0x520 and a section end of 0x510 covers 0x500 to
    // 0x50f.
    end = std::min(end, sectionEnd > label.address ? sectionEnd : label.address + 1);
    labelSegments.push_back({label.address, end, label.index});
  }
  std::vector<Segment> merged;
  merged.reserve(segments_.size() + labelSegments.size());
  std::merge(segments_.begin(), segments_.end(), labelSegments.begin(), labelSegments.end(),
             std::back_inserter(merged),
             [](const Segment& a, const Segment& b) { return a.begin < b.begin; });
  segments_ = std::move(merged);
}

std::optional<SymbolTable::Found> SymbolTable::At(std::uint64_t address) const {
  auto after = std::upper_bound(segments_.begin(), segments_.end(), address,
                                [](std::uint64_t a, const Segment& s) { return a < s.begin; });
  if (after == segments_.begin()) return std::nullopt;
  const Segment& segment = *std::prev(after);
  // The nearest segment below may end before the address, which then lies in a gap.
  if (address >= segment.end) return std::nullopt;
  const Symbol& symbol = symbols_[segment.symbol];
  return Found{NameOf(symbol), symbol.address};
}

std::optional<std::uint64_t> SymbolTable::AddressOf(std::string_view name) const {
  // Only the run-time's variable is looked up by name, when it did not say where it is:
  // the index waits for the first lookup.
  if (byName_.empty()) {
    byName_.reserve(symbols_.size());
    for (const Symbol& symbol : symbols_) {
      // try_emplace leaves an existing key alone, so the first symbol of a name wins.
      if (symbol.nameLength > 0) byName_.try_emplace(NameOf(symbol), symbol.address);
    }
  }
  auto found = byName_.find(name);
  if (found == byName_.end()) return std::nullopt;
  return found->second;
}

}  // namespace tracer
