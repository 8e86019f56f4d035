#include "store/Mvline.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>
#include <utility>

#include "store/Mvpoison.h"
#include "vcl/Canvas.h"
#include "vcl/SysUtils.h"

TMVLineBuffer* MVLineBuffer = nullptr;

// ---------------------------------------------------------------------------------------
// TMVSlotBlocks

TMVSlotBlocks::TMVSlotBlocks(std::size_t slotBytes)
    : slotBytes_(std::max(slotBytes, kMinSlotBytes)),
      slotsPerBlock_(static_cast<int>((kBlockBytes - sizeof(Header)) / slotBytes_)) {}

TMVSlotBlocks::~TMVSlotBlocks() {
  Release();
  if (spare_) mvpoison::Unpoison(spare_, kBlockBytes);
  ::operator delete (spare_, std::align_val_t{kBlockBytes});
}

void* TMVSlotBlocks::Allocate(std::size_t bytes) {
  const std::size_t slots = bytes <= slotBytes_ ? 1 : (bytes + slotBytes_ - 1) / slotBytes_;
  if (slots > static_cast<std::size_t>(slotsPerBlock_)) throw std::bad_alloc();
  const std::size_t room = slots * slotBytes_;
  if (!next_ || static_cast<std::size_t>(end_ - next_) < room) {
    if (nextBlockSlot_ > std::numeric_limits<int>::max() - slotsPerBlock_)
      throw EListError("TMVLineBuffer: the log cannot number another line");
    void* block = spare_ ? std::exchange(spare_, nullptr)
                         : ::operator new (kBlockBytes, std::align_val_t{kBlockBytes});
    mvpoison::Unpoison(block, kBlockBytes);
    auto* header = new (block) Header;
    header->firstSlot = nextBlockSlot_;
    header->slots = slotsPerBlock_;
    (last_ ? last_->next : first_) = header;
    last_ = header;
    nextBlockSlot_ += slotsPerBlock_;
    next_ = reinterpret_cast<char*>(header + 1);
    end_ = next_ + static_cast<std::size_t>(slotsPerBlock_) * slotBytes_;
  }
  void* object = next_;
  next_ += room;
  const int index = IndexOf(last_, object, slotBytes_);
  last_->starts[index / 64] |= std::uint64_t{1} << (index % 64);
  return object;
}

void TMVSlotBlocks::Release() {
  for (Header* block = first_; block;) {
    Header* next = block->next;
    block->~Header();
    if (spare_) {
      ::operator delete (block, std::align_val_t{kBlockBytes});
    } else {
      // A line that outlived its log must still be caught where the checker runs, as
      // it is in a block given back to the system.
      mvpoison::Poison(block, kBlockBytes);
      spare_ = block;
    }
    block = next;
  }
  first_ = last_ = nullptr;
  next_ = end_ = nullptr;
}

void TMVSlotBlocks::Forget(const void* object, std::size_t slotBytes) {
  auto* header = const_cast<Header*>(HeaderOf(object));
  const int index = IndexOf(header, object, slotBytes);
  header->starts[index / 64] &= ~(std::uint64_t{1} << (index % 64));
}

void* TMVSlotBlocks::MadeAfter(const void* object, std::size_t slotBytes) {
  const Header* header = HeaderOf(object);
  int from = IndexOf(header, object, slotBytes) + 1;
  for (; header; header = header->next, from = 0) {
    for (int word = from / 64; word * 64 < header->slots; ++word) {
      std::uint64_t bits = header->starts[word];
      if (word == from / 64) bits &= ~std::uint64_t{0} << (from % 64);
      if (bits) {
        const int index = word * 64 + std::countr_zero(bits);
        return reinterpret_cast<char*>(const_cast<Header*>(header) + 1) +
               static_cast<std::size_t>(index) * slotBytes;
      }
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// TMVMessageLine

void* TMVMessageLine::operator new(std::size_t size) {
  return MVLineBuffer->lineBlocks_.Allocate(size);
}

void TMVMessageLine::operator delete(void* line) noexcept {
  // The slot stays empty until the buffer gives its blocks back.
  TMVSlotBlocks::Forget(line, sizeof(TMVMessageLine));
}

TObjectList TMVMessageLine::sharedEmptyList_(true);

int TMVMessageLine::Serial() const {
  return TMVSlotBlocks::SlotOf(this, sizeof(TMVMessageLine));
}

TMVMessageLine::TMVMessageLine(const char* FileName, int Line, int Address, const char* Text,
                               bool IsChild)
    : Line(Line), Address(Address), Text(Text) {
  MVLineBuffer->AddLine(MVLineBuffer->FileBuffer->NameOf(FileName), this, IsChild);
}

TMVMessageLine::TMVMessageLine(TMVFileEntry* Entry, int Line, int Address, std::string_view Text,
                               bool IsChild)
    : Line(Line), Address(Address), Text(Text) {
  MVLineBuffer->AddLine(Entry, this, IsChild);
}

TMVMessageLine::~TMVMessageLine() {
  // A list of the line's own lies in the buffer's blocks: it is destroyed here, which
  // destroys the children, and its storage goes with the blocks.
  if (Children != &sharedEmptyList_) Children->~TObjectList();
}

int TMVMessageLine::AddChild(TMVMessageLine* Child) {
  // The child is this line's from here on: a child that cannot be listed belongs to
  // nobody and goes at once.  (Its tracked item stays, as items do; nothing reads the
  // line through it.)
  int index = 0;
  try {
    if (Children == &sharedEmptyList_)
      Children = new (MVLineBuffer->listBlocks_.Allocate(sizeof(TObjectList))) TObjectList(true);
    else if (Children->Count() > 0 &&
             Child->Serial() < static_cast<TMVMessageLine*>(Children->Last())->Serial())
      TMVSlotBlocks::Mark(this);  // its children are no longer in the order they were made
    index = Children->Add(Child);
  } catch (...) {
    delete Child;
    throw;
  }
  Child->Parent = this;
  MVLineBuffer->EvChildAdded->Send(Child);
  return index;
}

TMVMessageLine* TMVMessageLine::GetChild(int Index) const {
  return static_cast<TMVMessageLine*>(Children->Get(Index));
}

int TMVMessageLine::GetChildCount() const {
  return Children->Count();
}

AnsiString TMVMessageLine::GetFileName() {
  return FileEntry->FileName;
}

AnsiString TMVMessageLine::GetText() {
  return Text;
}

bool TMVMessageLine::HasSourceFile() {
  return !GetFileName().IsEmpty();
}

// ---------------------------------------------------------------------------------------
// TMVFileEntry

TMVFileEntry::TMVFileEntry(const AnsiString& FileName)
    : FileName(FileName), Tracker(new TEdTracker(nullptr)) {
  try {
    AttachEditBuffer(FindEditBuffer(FileName));
  } catch (...) {
    delete Tracker;  // the destructor does not run for an entry that never came to be
    throw;
  }
}

TMVFileEntry::~TMVFileEntry() {
  delete Tracker;
}

void TMVFileEntry::TrackLine(TMVMessageLine* Line) {
  Line->trackIndex_ = Tracker->Add(Line->Line, 1, Line);
  Line->FileEntry = this;
}

void TMVFileEntry::AttachEditBuffer(TEditBuffer* EditBuffer) {
  Tracker->SetEditBuffer(EditBuffer);
}

void TMVFileEntry::DetachEditBuffer() {
  Tracker->SetEditBuffer(nullptr);
}

TEdPos TMVFileEntry::GetTrackedPos(TMVMessageLine* Line) {
  // A line holds exactly one item, in the tracker it was registered with, and remembers
  // which; the walk below is only for a line that is not ours.
  int hint = Line->trackIndex_;
  if (Line->FileEntry == this && hint >= 0 && hint < Tracker->GetCount() &&
      Tracker->GetData(hint) == Line)
    return Tracker->GetTrackPos(hint);
  for (int i = 0; i < Tracker->GetCount(); ++i)
    if (Tracker->GetData(i) == Line) return Tracker->GetTrackPos(i);
  throw Line;
}

// ---------------------------------------------------------------------------------------
// TMVFileBuffer

TMVFileBuffer::TMVFileBuffer() : Entries(new TList) {
  // A file buffer that fails to come to be leaves nothing subscribed to it.
  try {
    EvEditBufferCreated->Add(TNotifyEvent(this, &TMVFileBuffer::EditBufferCreated));
    EvEditBufferDestroyed->Add(TNotifyEvent(this, &TMVFileBuffer::EditBufferDestroyed));
  } catch (...) {
    EvEditBufferCreated->Remove(TNotifyEvent(this, &TMVFileBuffer::EditBufferCreated));
    delete Entries;
    throw;
  }
}

TMVFileBuffer::~TMVFileBuffer() {
  EvEditBufferCreated->Remove(TNotifyEvent(this, &TMVFileBuffer::EditBufferCreated));
  EvEditBufferDestroyed->Remove(TNotifyEvent(this, &TMVFileBuffer::EditBufferDestroyed));
  Clear();
  delete Entries;
}

TMVFileEntry* TMVFileBuffer::GetEntry(int Index) const {
  return static_cast<TMVFileEntry*>(Entries->Get(Index));
}

void TMVFileBuffer::AddEntry(TMVFileEntry* Entry) {
  byName_.emplace(AnsiLowerCaseFileName(Entry->FileName).str(), Entry);
  Entries->Add(Entry);
}

TMVFileEntry* TMVFileBuffer::FindEntry(const AnsiString& FileName) {
  // The kernel spells a file the same way every time, so the common case is the last
  // entry found, spelt exactly as it was: a match without folding a letter.  Any other
  // spelling is folded and looked up, which finds the entry a walk would.
  if (lastFound_ && lastFound_->FileName.view() == FileName.view()) return lastFound_;
  AnsiLowerCaseFileNameInto(FileName.view(), folded_);
  auto it = byName_.find(folded_);
  if (it == byName_.end()) return nullptr;
  lastFound_ = it->second;
  return lastFound_;
}

AnsiString TMVFileBuffer::NameOf(const char* FileName) {
  if (!FileName) return AnsiString();
  const std::string_view name(FileName);
  if (lastFound_ && lastFound_->FileName.view() == name) return lastFound_->FileName;
  AnsiLowerCaseFileNameInto(name, folded_);
  auto it = byName_.find(folded_);
  if (it == byName_.end() || it->second->FileName.view() != name) return AnsiString(name);
  lastFound_ = it->second;  // the registration that follows finds it at once
  return lastFound_->FileName;
}

TMVFileEntry* TMVFileBuffer::FindOrAddEntry(const AnsiString& FileName) {
  if (TMVFileEntry* entry = FindEntry(FileName)) return entry;
  auto* entry = new TMVFileEntry(FileName);
  try {
    AddEntry(entry);
  } catch (...) {
    byName_.erase(AnsiLowerCaseFileName(FileName).str());
    delete entry;
    throw;
  }
  return entry;
}

void TMVFileBuffer::RegisterLine(const AnsiString& FileName, TMVMessageLine* Line) {
  FindOrAddEntry(FileName)->TrackLine(Line);
}

std::size_t TMVFileBuffer::SlotOf(const AnsiString& FileName) {
  const auto at = reinterpret_cast<std::uintptr_t>(FileName.c_str());
  return (at >> 4 ^ at >> 12) % std::tuple_size_v<decltype(seen_)>;
}

TMVFileEntry* TMVFileBuffer::EntrySeen(const AnsiString& FileName) const {
  const SeenName& slot = seen_[SlotOf(FileName)];
  return slot.entry && slot.name.SharesBufferWith(FileName) ? slot.entry : nullptr;
}

TMVFileEntry* TMVFileBuffer::EntryFor(const AnsiString& FileName) {
  if (TMVFileEntry* seen = EntrySeen(FileName)) return seen;
  TMVFileEntry* entry = FindOrAddEntry(FileName);
  SeenName& slot = seen_[SlotOf(FileName)];
  slot.name = FileName;
  slot.entry = entry;
  return entry;
}

void TMVFileBuffer::Clear() {
  if (!Entries) return;
  lastFound_ = nullptr;
  byName_.clear();
  for (SeenName& slot : seen_)
    slot = SeenName();
  for (int i = 0; i < Entries->Count(); ++i)
    delete GetEntry(i);
  Entries->Clear();
}

void TMVFileBuffer::EditBufferCreated(TObject* Sender) {
  auto* buffer = dynamic_cast<TEditBuffer*>(Sender);
  if (!buffer) return;
  if (TMVFileEntry* entry = FindEntry(buffer->GetFileName())) entry->AttachEditBuffer(buffer);
}

void TMVFileBuffer::EditBufferDestroyed(TObject* Sender) {
  auto* buffer = dynamic_cast<TEditBuffer*>(Sender);
  if (!buffer) return;
  if (TMVFileEntry* entry = FindEntry(buffer->GetFileName())) entry->DetachEditBuffer();
}

// ---------------------------------------------------------------------------------------
// TMVLineBuffer

TMVLineBuffer::TMVLineBuffer()
    : lineBlocks_(sizeof(TMVMessageLine)), listBlocks_(sizeof(TObjectList)) {
  // What was made goes again when a later part cannot be made: the destructor does not
  // run for a buffer that never came to be.
  try {
    FileBuffer = new TMVFileBuffer;
    Lines = new TList;
    EvLineAdded = new TEvent;
    EvChildAdded = new TEvent;
    EvCleared = new TEvent;
  } catch (...) {
    delete EvChildAdded;
    delete EvLineAdded;
    delete Lines;
    delete FileBuffer;
    throw;
  }
}

TMVLineBuffer::~TMVLineBuffer() {
  Clear();
  delete Lines;
  Lines = nullptr;
  delete FileBuffer;
  FileBuffer = nullptr;
  delete EvLineAdded;
  delete EvChildAdded;
  delete EvCleared;
}

TMVMessageLine* TMVLineBuffer::GetLine(int Index) const {
  return static_cast<TMVMessageLine*>(Lines->Get(Index));
}

int TMVLineBuffer::GetCount() const {
  return Lines->Count();
}

void TMVLineBuffer::AppendLine(TMVMessageLine* Line) {
  Lines->Add(Line);
}

void TMVLineBuffer::SendLineAdded(TMVMessageLine* Line) {
  EvLineAdded->Send(Line);
}

void TMVLineBuffer::SendCleared() {
  EvCleared->Send(this);
}

void TMVLineBuffer::Clear() {
  // Trackers go first, so that none is left holding a deleted line.
  if (FileBuffer) FileBuffer->Clear();
  if (Lines) {
    for (int i = 0; i < GetCount(); ++i)
      delete GetLine(i);
    Lines->Clear();
  }
  // Every line the buffer held is gone, and with the lines their lists.
  lineBlocks_.Release();
  listBlocks_.Release();
  SendCleared();
}

TMVMessageLine* TMVLineBuffer::LineMadeAfter(const TMVMessageLine* Line) {
  return static_cast<TMVMessageLine*>(TMVSlotBlocks::MadeAfter(Line, sizeof(TMVMessageLine)));
}

bool TMVLineBuffer::ChildrenInOrderMade(const TMVMessageLine* Line) {
  // The mark is its block's: a line marked stands for every line of its block.
  return !TMVSlotBlocks::Marked(Line);
}

void TMVLineBuffer::AddLine(const AnsiString& FileName, TMVMessageLine* Line, bool IsChild) {
  ListAndAnnounce(Line, IsChild, nullptr, &FileName);
}

void TMVLineBuffer::AddLine(TMVFileEntry* Entry, TMVMessageLine* Line, bool IsChild) {
  ListAndAnnounce(Line, IsChild, Entry, nullptr);
}

void TMVLineBuffer::ListAndAnnounce(TMVMessageLine* Line, bool IsChild, TMVFileEntry* Entry,
                                    const AnsiString* FileName) {
  if (!IsChild) AppendLine(Line);
  try {
    if (Entry)
      Entry->TrackLine(Line);
    else
      FileBuffer->RegisterLine(*FileName, Line);
  } catch (...) {
    // The line's constructor fails with this; it must not stay listed.
    if (!IsChild) Lines->Delete(Lines->Count() - 1);
    throw;
  }
  if (IsChild) return;
  try {
    SendLineAdded(Line);
  } catch (...) {
    // A listener failed: the line's constructor fails with it and the line goes, so it
    // must not stay listed.  Listeners that heard of it before the one that failed may
    // hold it; they are told the buffer changed and rebuild from what it holds.  (Its
    // tracked item stays, as items do; nothing reads the line through it.)
    Lines->Delete(Lines->Count() - 1);
    SendCleared();
    throw;
  }
}

// ---------------------------------------------------------------------------------------
// Drawing a line

void TMVMessageLine::Draw(TCanvas* Canvas, TRect& Rect, bool SingleLine) {
  // Measure first, then draw: the measured extent tells how much of the row the text
  // leaves for the brush.
  constexpr unsigned kMeasureSingle = DT_SINGLELINE | DT_EXPANDTABS | DT_CALCRECT | DT_NOPREFIX;
  constexpr unsigned kDrawSingle = DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX | DT_END_ELLIPSIS;
  constexpr unsigned kMeasureWrapped = DT_WORDBREAK | DT_EXPANDTABS | DT_CALCRECT | DT_NOPREFIX;
  constexpr unsigned kDrawWrapped = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;
  static_assert(kMeasureSingle == 0x0C60 && kDrawSingle == 0x8860);
  static_assert(kMeasureWrapped == 0x0C50 && kDrawWrapped == 0x0850);

  TRect measure = Rect;
  TRect drawn = Rect;
  AnsiString text = GetText();
  HDC dc = Canvas->GetHandle();
  DrawText(dc, text.c_str(), -1, &measure, SingleLine ? kMeasureSingle : kMeasureWrapped);
  DrawText(dc, text.c_str(), -1, &drawn, SingleLine ? kDrawSingle : kDrawWrapped);
  if (measure.Right <= Rect.Right)
    Canvas->FillRect(TRect(measure.Right, measure.Top, Rect.Right, measure.Bottom));
}
