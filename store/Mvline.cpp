#include "store/Mvline.h"

#include <limits>

#include "vcl/Canvas.h"
#include "vcl/SysUtils.h"

TMVLineBuffer* MVLineBuffer = nullptr;

// ---------------------------------------------------------------------------------------
// TMVMessageLine

TMVMessageLine::TMVMessageLine(const char* FileName, int Line, int Address, const char* Text,
                               bool IsChild)
    : Line(Line), Address(Address), Text(Text) {
  MVLineBuffer->AddLine(MVLineBuffer->FileBuffer->NameOf(FileName), this, IsChild);
}

TMVMessageLine::~TMVMessageLine() = default;

int TMVMessageLine::AddChild(TMVMessageLine* Child) {
  // The child is this line's from here on: a child that cannot be listed belongs to
  // nobody and goes at once.  (Its tracked item stays, as items do; nothing reads the
  // line through it.)
  int index = 0;
  try {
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

void TMVFileBuffer::RegisterLine(const AnsiString& FileName, TMVMessageLine* Line) {
  TMVFileEntry* entry = FindEntry(FileName);
  if (!entry) {
    entry = new TMVFileEntry(FileName);
    try {
      AddEntry(entry);
    } catch (...) {
      byName_.erase(AnsiLowerCaseFileName(FileName).str());
      delete entry;
      throw;
    }
  }
  entry->TrackLine(Line);
}

void TMVFileBuffer::Clear() {
  if (!Entries) return;
  lastFound_ = nullptr;
  byName_.clear();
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

TMVLineBuffer::TMVLineBuffer() {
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
  SendCleared();
}

void TMVLineBuffer::AddLine(const AnsiString& FileName, TMVMessageLine* Line, bool IsChild) {
  if (linesFiled_ == std::numeric_limits<int>::max())
    throw EListError("TMVLineBuffer::AddLine: the log cannot number another line");
  Line->serial_ = linesFiled_++;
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
