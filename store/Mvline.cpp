#include "store/Mvline.h"

#include <new>

#include "store/Mvfileindex.h"
#include "store/Mvslotblocks.h"
#include "vcl/Canvas.h"

TMVLineBuffer* MVLineBuffer = nullptr;

// The sizes the store's layout relies on, with 64-bit pointers and with 32-bit ones.
static_assert(sizeof(AnsiString) == sizeof(void*), "a string is one pointer");
static_assert(sizeof(TMVMessageLine) == (sizeof(void*) == 8 ? 56 : 36),
              "a line is 56 bytes with 64-bit pointers, its tracker index in the room the "
              "alignment of FileEntry leaves, and 36 with 32-bit pointers");
static_assert(sizeof(TObjectList) == (sizeof(void*) == 8 ? 24 : 16),
              "a child list is 24 bytes with 64-bit pointers, 16 with 32-bit ones");
static_assert(alignof(TMVMessageLine) <= 16 && alignof(TObjectList) <= 16,
              "the blocks' slots begin 16-byte aligned, a whole number of slots apart");

// ---------------------------------------------------------------------------------------
// TMVMessageLine

void* TMVMessageLine::operator new(std::size_t size) {
  return MVLineBuffer->lineBlocks_->Allocate(size);
}

void TMVMessageLine::operator delete(void*) noexcept {
  // The slot stays empty until the buffer gives its blocks back.
}

TObjectList TMVMessageLine::sharedEmptyList_(true);

TMVMessageLine::TMVMessageLine(const AnsiString& FileName, int Line, int Address, const char* Text,
                               bool IsChild)
    : Line(Line), Address(Address), Text(Text) {
  MVLineBuffer->AddLine(FileName, this, IsChild);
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
      Children = new (MVLineBuffer->listBlocks_->Allocate(sizeof(TObjectList))) TObjectList(true);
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
    index_ = std::make_unique<TMVFileIndex>();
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
  index_->Add(Entry);
  try {
    Entries->Add(Entry);
  } catch (...) {
    index_->Remove(Entry);
    throw;
  }
}

TMVFileEntry* TMVFileBuffer::FindEntry(const AnsiString& FileName) {
  return index_->Find(FileName);
}

void TMVFileBuffer::RegisterLine(const AnsiString& FileName, TMVMessageLine* Line) {
  TMVFileEntry* entry = FindEntry(FileName);
  if (!entry) {
    entry = new TMVFileEntry(FileName);
    try {
      AddEntry(entry);
    } catch (...) {
      delete entry;
      throw;
    }
  }
  entry->TrackLine(Line);
}

void TMVFileBuffer::Clear() {
  if (!Entries) return;
  index_->Clear();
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
    : lineBlocks_(std::make_unique<TMVSlotBlocks>(sizeof(TMVMessageLine))),
      listBlocks_(std::make_unique<TMVSlotBlocks>(sizeof(TObjectList))) {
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
  lineBlocks_->Release();
  listBlocks_->Release();
  SendCleared();
}

void TMVLineBuffer::AddLine(const AnsiString& FileName, TMVMessageLine* Line, bool IsChild) {
  if (!IsChild) AppendLine(Line);
  try {
    FileBuffer->RegisterLine(FileName, Line);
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
