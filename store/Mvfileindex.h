// The file buffer's index of its entries by file name: finds, for a name, the entry a
// walk over the entries comparing names as file names (letter case ignored) would find,
// at a cost that does not grow with the number of files.  Private to the store.
//
// Names are compared as the file buffer compares them, so the index holds no two
// entries whose names compare equal.  A name is found first by its string's buffer (the
// kernel hands out a file's name as the same string every time), then by its exact
// spelling as the entry found last, then folded.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <unordered_map>

#include "vcl/AnsiString.h"

class TMVFileEntry;

class TMVFileIndex {
 public:
  TMVFileIndex() = default;
  TMVFileIndex(const TMVFileIndex&) = delete;
  TMVFileIndex& operator=(const TMVFileIndex&) = delete;

  // The entry whose name compares equal to FileName as file names do, or null.
  TMVFileEntry* Find(const AnsiString& FileName);
  // Takes Entry under its FileName, which no entry held compares equal to.  Raises
  // std::bad_alloc, taking nothing, when it cannot.
  void Add(TMVFileEntry* Entry);
  // Forgets Entry.
  void Remove(const TMVFileEntry* Entry);
  // Forgets every entry.
  void Clear();

 private:
  // Remembers that FileName's buffer leads to Entry.
  void Saw(const AnsiString& FileName, TMVFileEntry* Entry);

  // Entries by folded file name.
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
  static constexpr std::size_t kSeenSlots = 256;
  std::array<SeenName, kSeenSlots> seen_;
  static std::size_t SlotOf(const AnsiString& FileName);
};
