// The IDE's editor, as the package sees it: edit buffers of open files, their creation
// and destruction events, edit-position trackers and the call that opens a file at a
// place.  Opening, editing and closing files is the driving face's (host/sim/).
#pragma once

#include <cstdint>

#include "host/Event.h"
#include "vcl/AnsiString.h"
#include "vcl/Sets.h"
#include "vcl/System.h"

class TCustomForm;

// The editor's buffer of one open file.
class TEditBuffer : public TObject {
 public:
  // The file's name exactly as the editor holds it.
  virtual AnsiString GetFileName() const = 0;

 protected:
  TEditBuffer() = default;
  ~TEditBuffer() override = default;
};

// The open file's buffer, or null when the editor does not have it open.  Names are
// compared as the platform compares file names.
TEditBuffer* FindEditBuffer(const AnsiString& fileName);

// Sender: the edit buffer, created or about to be destroyed.
extern TEvent* EvEditBufferCreated;
extern TEvent* EvEditBufferDestroyed;

// A position in a file: column, then line, both from 1.
struct TEdPos {
  std::int16_t Col = 0;
  std::int32_t Line = 0;
  friend bool operator==(const TEdPos&, const TEdPos&) = default;
};

// Keeps positions in one file current while it is edited.  Each item has a starting
// position and a data pointer; while the tracker is bound to the file's edit buffer
// its items follow the lines inserted and deleted there, and while unbound they keep
// the last position they had.  Items are listed in the order they were added.
class TEdTracker {
 public:
  explicit TEdTracker(TObject* owner);
  virtual ~TEdTracker();
  TEdTracker(const TEdTracker&) = delete;
  TEdTracker& operator=(const TEdTracker&) = delete;

  // Binds the tracker to buffer, or unbinds it with null; items stay either way.
  void SetEditBuffer(TEditBuffer* buffer);
  // Adds an item at (line, column); returns its index.
  int Add(std::int32_t line, std::int16_t column, void* data);
  int GetCount() const;
  void* GetData(int index) const;
  TEdPos GetTrackPos(int index) const;

 private:
  struct Impl;
  Impl* impl_;
};

// Editor show modes, members 0 to 7.
using TShowModes = TSmallSet<8>;

// Opens file in the editor with the cursor at (line, column).  arg and modes are
// passed through to the editor; form, when given, is the window the request comes from.
void ShowError(const AnsiString& file, std::int32_t line, std::int32_t column, std::int32_t arg,
               TShowModes modes, TCustomForm* form);
