// The message store: the lines of every report the log has filed, and the source files
// they point into.
//
//   TMVMessageLine  one line of a report: text, source file and line, code address, and
//                   the lines below it (Children, owned).
//   TMVLineBuffer   the single store of top-level lines (global MVLineBuffer), owner of
//                   the file buffer; announces additions through EvLineAdded (a new
//                   top-level line), EvChildAdded (a line attached to its parent) and
//                   EvCleared (the buffer was emptied).
//   TMVFileEntry    one source file with the editor tracker that keeps its lines'
//                   positions current while the file is edited.
//   TMVFileBuffer   the registry of file entries, following the editor's buffers as
//                   files open and close.
//
// Ownership: the buffer owns its top-level lines, every line its children, the file
// buffer its entries, every entry its tracker.  Trackers and entries refer to lines
// without owning them.  Lines live until the buffer is cleared, which happens only
// when the buffer is destroyed.  Everything runs on the IDE's main thread.
//
// Storage: a log holds millions of lines, each of which lives as long as the buffer,
// so the buffer keeps its lines (and the child lists of the lines that have children)
// side by side in blocks of its own (Mvslotblocks), in the order they were made, and
// gives the blocks back when it is cleared, rather than one heap block a line.
// Deleting a line runs its destructor as before (a line still goes alone where it could
// not be filed); its slot stays empty until the buffer is cleared.  The file buffer
// finds a file's entry through an index of its own (Mvfileindex).
#pragma once

#include <cstddef>
#include <memory>

#include "host/Editor.h"
#include "host/Event.h"
#include "vcl/AnsiString.h"
#include "vcl/Lists.h"
#include "vcl/System.h"

class TCanvas;
class TMVFileEntry;
class TMVFileIndex;
class TMVLineBuffer;
class TMVSlotBlocks;
struct TRect;

class TMVMessageLine : public TObject {
 public:
  // Owning; child lines in the order added.  A line that has no children yet shares one
  // empty list that nothing is added to (most lines of a report never have children);
  // AddChild gives a line a list of its own first.
  TObjectList* Children = &sharedEmptyList_;
  TMVMessageLine* Parent = nullptr;  // set only by AddChild
  int Line = -1;                     // reported source line, from 1; -1 without a position
  int Address = 0;                   // code address in the debugged program
  AnsiString Text;
  int ShowErrorArg = -1;  // passed through to the editor's ShowError

 private:
  // The line's item in its tracker, so lookups need not scan.  Kept here, in the room
  // the alignment of FileEntry leaves, so that a line takes 56 bytes.
  int trackIndex_ = -1;

 public:
  TMVFileEntry* FileEntry = nullptr;  // whose tracker holds this line; never null once built

  // Builds the line complete: registered for tracking under FileName and, unless IsChild,
  // listed in MVLineBuffer and announced by EvLineAdded before the constructor returns.
  // MVLineBuffer must exist.  A null Text gives the empty string, as a null FileName
  // does; a file name handed out as the same string every time (as the kernel's link
  // units do) finds its entry by the string alone.
  TMVMessageLine(const AnsiString& FileName, int Line, int Address, const char* Text, bool IsChild);
  // Destroys the children; does not detach the line from parent, buffer or tracker.
  ~TMVMessageLine() override;

  // A line is made in MVLineBuffer's blocks, which must exist, and its storage goes back
  // with them when the buffer is cleared; deleting it runs its destructor and frees no
  // storage (its slot stays empty).  So a line must not outlive the buffer it was made
  // in, as none does that the buffer holds.
  static void* operator new(std::size_t size);
  static void operator delete(void* line) noexcept;

  // Attaches Child (sets its Parent), then sends EvChildAdded; returns Child's index.
  int AddChild(TMVMessageLine* Child);
  TMVMessageLine* GetChild(int Index) const;
  int GetChildCount() const;

  // The file name as the first line registered for the file gave it.
  virtual AnsiString GetFileName();
  virtual AnsiString GetText();
  // Open the source at the line's present position, after edits: EditSource in the
  // editor, ViewSource for viewing (from the log window when it is active).  Without a
  // usable position they open the disassembly view at Address instead, while a program
  // is being debugged.
  virtual void EditSource();
  virtual void ViewSource();
  // Draws the text on Canvas within Rect, on one line (cut with an ellipsis) or
  // word-wrapped, and fills the rest of the measured row with the canvas's brush.
  virtual void Draw(TCanvas* Canvas, TRect& Rect, bool SingleLine);
  virtual bool HasSourceFile();

 private:
  friend class TMVFileEntry;
  friend class TMVLineBuffer;
  // The list every line without children points to.
  static TObjectList sharedEmptyList_;
};

class TMVFileEntry {
 public:
  AnsiString FileName;
  TEdTracker* Tracker = nullptr;  // owning

  explicit TMVFileEntry(const AnsiString& FileName);
  virtual ~TMVFileEntry();
  TMVFileEntry(const TMVFileEntry&) = delete;
  TMVFileEntry& operator=(const TMVFileEntry&) = delete;

  // Adds a tracker item for Line at its reported line, column 1, and points the line
  // at this entry.
  void TrackLine(TMVMessageLine* Line);
  void AttachEditBuffer(TEditBuffer* EditBuffer);
  void DetachEditBuffer();
  // The line's present position; throws Line (a TMVMessageLine*) when this entry's
  // tracker does not hold it.
  TEdPos GetTrackedPos(TMVMessageLine* Line);
};

class TMVFileBuffer {
 public:
  TList* Entries = nullptr;  // of TMVFileEntry*, owned; in order of first registration

  TMVFileBuffer();
  virtual ~TMVFileBuffer();
  TMVFileBuffer(const TMVFileBuffer&) = delete;
  TMVFileBuffer& operator=(const TMVFileBuffer&) = delete;

  TMVFileEntry* GetEntry(int Index) const;
  // Appends Entry to Entries, under its name; no entry held may compare equal to it.
  void AddEntry(TMVFileEntry* Entry);
  // The entry whose name compares equal as file names do (letter case ignored), or null.
  TMVFileEntry* FindEntry(const AnsiString& FileName);
  // Finds or creates FileName's entry and tracks Line in it.  Called only by the line
  // buffer's AddLine.
  void RegisterLine(const AnsiString& FileName, TMVMessageLine* Line);
  // Deletes every entry with its tracker.
  void Clear();

  void EditBufferCreated(TObject* Sender);
  void EditBufferDestroyed(TObject* Sender);

 private:
  std::unique_ptr<TMVFileIndex> index_;  // Entries by name
};

class TMVLineBuffer : public TObject {
 public:
  TMVFileBuffer* FileBuffer = nullptr;  // owning
  TList* Lines = nullptr;               // top-level lines, owned, in creation order
  TEvent* EvLineAdded = nullptr;        // Sender: the new top-level line
  TEvent* EvChildAdded = nullptr;       // Sender: the attached child line
  TEvent* EvCleared = nullptr;          // Sender: the buffer

  TMVLineBuffer();
  // Clears (EvCleared reaches whoever is still subscribed), then deletes the lists,
  // the file buffer and the events.
  ~TMVLineBuffer() override;

  TMVMessageLine* GetLine(int Index) const;
  int GetCount() const;
  void AppendLine(TMVMessageLine* Line);
  void SendLineAdded(TMVMessageLine* Line);
  void SendCleared();
  // Deletes every line and file entry, then sends EvCleared.
  void Clear();
  // Registers Line for tracking and, unless IsChild, lists and announces it; a line
  // that fails here is not left listed.  Called only by the line's constructor.
  void AddLine(const AnsiString& FileName, TMVMessageLine* Line, bool IsChild);

 private:
  friend class TMVMessageLine;
  std::unique_ptr<TMVSlotBlocks> lineBlocks_;  // the lines, in slots of one line each
  std::unique_ptr<TMVSlotBlocks> listBlocks_;  // the child lists of lines with children
};

// The package's single line buffer; the commands data module creates and deletes it.
// Exported under the name _MVLineBuffer.
extern TMVLineBuffer* MVLineBuffer asm("_MVLineBuffer");
