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
// side by side in blocks of its own, in the order they were made, and gives the blocks
// back when it is cleared, rather than one heap block a line.  Deleting a line runs its
// destructor as before (a line still goes alone where it could not be filed); its slot
// stays empty until the buffer is cleared.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
  // MVLineBuffer must exist.  Null FileName or Text give empty strings.
  TMVMessageLine(const char* FileName, int Line, int Address, const char* Text, bool IsChild);
  // The same, for a line whose file entry is known: Entry is one of MVLineBuffer's, and
  // takes the line as registering it under the entry's name would.
  TMVMessageLine(TMVFileEntry* Entry, int Line, int Address, std::string_view Text, bool IsChild);
  // Destroys the children; does not detach the line from parent, buffer or tracker.
  ~TMVMessageLine() override;

  // A line is made in MVLineBuffer's blocks, which must exist, and its storage goes back
  // with them when the buffer is cleared; deleting it runs its destructor and frees no
  // storage.  So a line must not outlive the buffer it was made in, as none does that
  // the buffer holds.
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

  // The line's place in the order lines were made in MVLineBuffer, from 0: unique among
  // the buffer's lines and never reused, so a view can keep per-line state in an array
  // instead of a map.  It is the line's slot in the buffer's blocks, so it takes no room
  // in the line; a line that could not be filed leaves its number unused.
  int Serial() const;

 private:
  friend class TMVFileEntry;
  friend class TMVLineBuffer;
  // The list every line without children points to.
  static TObjectList sharedEmptyList_;
};

// Storage in blocks for objects of one size that live until the blocks are given back
// together: no heap block (and no allocator overhead) for each, the objects side by side
// in the order they were made.  Blocks are aligned to their size, so an object's block
// is found from its address alone, and with it the object's number (its slot, counted
// over every block made), the object made after it, and a mark its block may carry.
class TMVSlotBlocks {
 public:
  static constexpr std::size_t kBlockBytes = std::size_t{256} << 10;
  static constexpr std::size_t kMinSlotBytes = 24;

  explicit TMVSlotBlocks(std::size_t slotBytes);  // at least kMinSlotBytes
  ~TMVSlotBlocks();  // gives the blocks back; the objects in them must be gone
  TMVSlotBlocks(const TMVSlotBlocks&) = delete;
  TMVSlotBlocks& operator=(const TMVSlotBlocks&) = delete;

  // Room for an object of `bytes` (several slots side by side when it is larger than
  // one).  Raises std::bad_alloc when no block can be had, EListError when the slots'
  // numbers would pass the largest int.
  void* Allocate(std::size_t bytes);
  // Gives every block back (one is kept for the blocks made next); numbering goes on
  // after the slots given out so far.
  void Release();

  // For an object that Allocate of blocks with slots of slotBytes gave: the number of
  // its first slot; that it is gone (its slot stays empty); the object made after it in
  // the same blocks that is not gone, or null.
  static int SlotOf(const void* object, std::size_t slotBytes) {
    const Header* header = HeaderOf(object);
    return header->firstSlot + IndexOf(header, object, slotBytes);
  }
  static void Forget(const void* object, std::size_t slotBytes);
  static void* MadeAfter(const void* object, std::size_t slotBytes);
  // Marks the block that holds object, for good; whether it is marked.
  static void Mark(const void* object) { const_cast<Header*>(HeaderOf(object))->marked = true; }
  static bool Marked(const void* object) { return HeaderOf(object)->marked; }

 private:
  static constexpr std::size_t kStartWords = kBlockBytes / kMinSlotBytes / 64 + 1;
  struct alignas(64) Header {
    int firstSlot = 0;       // the number of the block's first slot
    int slots = 0;           // how many slots it has
    Header* next = nullptr;  // the block made after it, or null
    bool marked = false;
    // Which slots begin an object that is not gone.
    std::uint64_t starts[kStartWords] = {};
  };
  static const Header* HeaderOf(const void* object) {
    return reinterpret_cast<const Header*>(reinterpret_cast<std::uintptr_t>(object) &
                                           ~(kBlockBytes - 1));
  }
  static int IndexOf(const Header* header, const void* object, std::size_t slotBytes) {
    const std::size_t offset =
        reinterpret_cast<std::uintptr_t>(object) - reinterpret_cast<std::uintptr_t>(header + 1);
    return static_cast<int>(offset / slotBytes);
  }

  std::size_t slotBytes_;
  int slotsPerBlock_;
  Header* first_ = nullptr;  // the blocks, linked in the order they were made
  Header* last_ = nullptr;
  char* next_ = nullptr;  // the last block's next free slot, or null
  char* end_ = nullptr;
  int nextBlockSlot_ = 0;  // the number of the next block's first slot
  // One block given back and kept for the next: a log cleared at every run would
  // otherwise take a fresh block from the system, and fault in its pages, every time.
  void* spare_ = nullptr;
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
  // The entry RegisterLine would track a line under FileName in, found or created, and
  // remembered by FileName's buffer.
  TMVFileEntry* EntryFor(const AnsiString& FileName);
  // The entry EntryFor gave for a name with the same buffer as FileName, or null.  The
  // kernel gives a file's name as the same string every time, so a name seen before is
  // found by its buffer, without reading or folding it.
  TMVFileEntry* EntrySeen(const AnsiString& FileName) const;
  // Deletes every entry with its tracker.
  void Clear();

  void EditBufferCreated(TObject* Sender);
  void EditBufferDestroyed(TObject* Sender);

 private:
  TMVFileEntry* FindOrAddEntry(const AnsiString& FileName);

  // Entries by folded file name.  No two entries compare equal, so this finds exactly
  // the entry a walk over Entries would, without walking.
  std::unordered_map<std::string, TMVFileEntry*> byName_;
  TMVFileEntry* lastFound_ = nullptr;  // consecutive lines mostly share a file
  std::string folded_;                 // the name looked up last, folded; kept for its buffer
  // Entries by the buffer of a name they were found under, in slots by the buffer's
  // address.  A slot keeps its name, so that no buffer seen can be freed and another
  // take its address while the slot stands for it.
  struct SeenName {
    AnsiString name;
    TMVFileEntry* entry = nullptr;
  };
  std::array<SeenName, 256> seen_;
  static std::size_t SlotOf(const AnsiString& FileName);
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
  // The same with the line's file entry known.
  void AddLine(TMVFileEntry* Entry, TMVMessageLine* Line, bool IsChild);
  // The line made after Line in the buffer Line was made in, passing over lines that
  // went alone; null after the last.
  static TMVMessageLine* LineMadeAfter(const TMVMessageLine* Line);
  // False when Line may have been given a child made before the child it had last.
  // While it is true for a line and all its descendants, each line's children were
  // made in the order they were added, so that, where a line's descendants were all
  // made after it and before any line outside it, they were made in the order of the
  // line's block: a line, then each child with its own descendants in turn.
  static bool ChildrenInOrderMade(const TMVMessageLine* Line);

 private:
  friend class TMVMessageLine;
  // Lists Line (unless IsChild) and announces it; on failure it is not left listed.
  void ListAndAnnounce(TMVMessageLine* Line, bool IsChild, TMVFileEntry* Entry,
                       const AnsiString* FileName);

  TMVSlotBlocks lineBlocks_;  // the lines, in slots of one line each
  TMVSlotBlocks listBlocks_;  // the child lists of lines with children
};

// The package's single line buffer; the commands data module creates and deletes it.
// Exported under the name _MVLineBuffer.
extern TMVLineBuffer* MVLineBuffer asm("_MVLineBuffer");
