#include "store/Mvfileindex.h"

#include <cstdint>

#include "store/Mvline.h"
#include "vcl/SysUtils.h"

std::size_t TMVFileIndex::SlotOf(const AnsiString& FileName) {
  const auto at = reinterpret_cast<std::uintptr_t>(FileName.c_str());
  return (at >> 4 ^ at >> 12) % kSeenSlots;
}

void TMVFileIndex::Saw(const AnsiString& FileName, TMVFileEntry* Entry) {
  SeenName& slot = seen_[SlotOf(FileName)];
  slot.name = FileName;
  slot.entry = Entry;
}

TMVFileEntry* TMVFileIndex::Find(const AnsiString& FileName) {
  const SeenName& slot = seen_[SlotOf(FileName)];
  if (slot.entry && slot.name.SharesBufferWith(FileName)) return slot.entry;
  // The kernel spells a file the same way every time, so the next case is the last
  // entry found, spelt exactly as it was: a match without folding a letter.  Any other
  // spelling is folded and looked up, which finds the entry a walk would.
  if (!lastFound_ || lastFound_->FileName.view() != FileName.view()) {
    AnsiLowerCaseFileNameInto(FileName.view(), folded_);
    auto it = byName_.find(folded_);
    if (it == byName_.end()) return nullptr;
    lastFound_ = it->second;
  }
  Saw(FileName, lastFound_);
  return lastFound_;
}

void TMVFileIndex::Add(TMVFileEntry* Entry) {
  byName_.emplace(AnsiLowerCaseFileName(Entry->FileName).str(), Entry);
  lastFound_ = Entry;
  Saw(Entry->FileName, Entry);
}

void TMVFileIndex::Remove(const TMVFileEntry* Entry) {
  std::erase_if(byName_, [&](const auto& named) { return named.second == Entry; });
  if (lastFound_ == Entry) lastFound_ = nullptr;
  for (SeenName& slot : seen_)
    if (slot.entry == Entry) slot = SeenName();
}

void TMVFileIndex::Clear() {
  byName_.clear();
  lastFound_ = nullptr;
  for (SeenName& slot : seen_)
    slot = SeenName();
}
