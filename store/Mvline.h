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
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "host/Editor.h"
#include "host/Event.h"
#include "vcl/AnsiString.h"
#include "vcl/Lists.h"
#include "vcl/System.h"

class TCanvas;
class TMVFileEntry;
class TMVLineBuffer;
struct TRect;

class TMVMessageLine : public TObject {
 public:
  TObjectList* Children = &ownedChildren_;  // owning; child lines in the order added
  TMVMessageLine* Parent = nullptr;  // set only by AddChild
  int Line = -1;                     // reported source line, from 1; -1 without a position
  int Address = 0;                   // code address in the debugged program
  AnsiString Text;
  int ShowErrorArg = -1;              // passed through to the editor's ShowError
  TMVFileEntry* FileEntry = nullptr;  // whose tracker holds this line; never null once built

  // Builds the line complete: registered for tracking under FileName and, unless IsChild,
  // listed in MVLineBuffer and announced by EvLineAdded before the constructor returns.
  // MVLineBuffer must exist.  Null FileName or Text give empty strings.
  TMVMessageLine(const char* FileName, int Line, int Address, const char* Text, bool IsChild);
  // Destroys the children; does not detach the line from parent, buffer or tracker.
  ~TMVMessageLine() override;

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

  // The line's place in the order lines were filed into MVLineBuffer, from 0: unique
  // among the buffer's lines and never reused, so a view can keep per-line state in an
  // array instead of a map.
  int Serial() const { return serial_; }

 private:
  friend class TMVFileEntry;
  friend class TMVLineBuffer;
  // The list Children points to, made with the line rather than apart from it: one
  // allocation fewer for every line filed.  Destroying it destroys the children.
  TObjectList ownedChildren_{true};
  int trackIndex_ = -1;  // the line's item in its tracker, so lookups need not scan
  int serial_ = -1;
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
  void AddEntry(TMVFileEntry* Entry);
  // The entry whose name compares equal as file names do (letter case ignored), or null.
  TMVFileEntry* FindEntry(const AnsiString& FileName);
  // FileName as a string: the entry's own name when one is spelt the same, so that
  // registering line after line copies no name.
  AnsiString NameOf(const char* FileName);
  // Finds or creates FileName's entry and tracks Line in it.
  void RegisterLine(const AnsiString& FileName, TMVMessageLine* Line);
  // Deletes every entry with its tracker.
  void Clear();

  void EditBufferCreated(TObject* Sender);
  void EditBufferDestroyed(TObject* Sender);

 private:
  // Entries by folded file name.  No two entries compare equal, so this finds exactly
  // the entry a walk over Entries would, without walking.
  std::unordered_map<std::string, TMVFileEntry*> byName_;
  TMVFileEntry* lastFound_ = nullptr;  // consecutive lines mostly share a file
  std::string folded_;                 // the name looked up last, folded; kept for its buffer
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
  // Registers Line for tracking and, unless IsChild, lists and announces it.  Called
  // only by the line's constructor.
  void AddLine(const AnsiString& FileName, TMVMessageLine* Line, bool IsChild);

 private:
  int linesFiled_ = 0;  // the next line's Serial
};

// The package's single line buffer; the commands data module creates and deletes it.
// Exported under the name _MVLineBuffer.
extern TMVLineBuffer* MVLineBuffer asm("_MVLineBuffer");
