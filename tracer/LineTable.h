// A unit's line table, decoded once from its line program (.debug_line, DWARF 2 to 5) into
// rows sorted by address, so that a source line is a binary search away.
//
// libdw would do it too, but builds a record of some 40 bytes for each row and, in the
// version at hand, decodes the whole program again for the file names alone: 2 to 3 ms
// for a unit of 1,000 functions built with the checker (38,000 rows), which the first
// error in the unit would wait for.  The rows and their order are libdw's: by address,
// where a sequence ends and another starts at one address the end first, else in the
// program's order; the row that holds an address is the last at or below it that does
// not end a sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tracer {

// The sections a line program reads from, as bytes.
struct LineSections {
  std::string_view line;     // .debug_line
  std::string_view lineStr;  // .debug_line_str: names of DW_FORM_line_strp (DWARF 5)
  std::string_view str;      // .debug_str: names of DW_FORM_strp
};

struct LineRow {
  std::uint64_t address = 0;
  std::uint32_t line = 0;
  std::uint32_t file : 31 = 0;  // the program's index of the row's file
  std::uint32_t endSequence : 1 = 0;
};
static_assert(sizeof(LineRow) == 16, "a unit of 1,000 functions has some 40,000 rows");

class LineTable {
 public:
  // Decodes the program at offset in sections.line.  compDir is the unit's compilation
  // folder, against which relative names are made absolute.  nullopt when the program
  // cannot be read: its header or an operation runs past its end, or its version is not
  // 2 to 5.
  static std::optional<LineTable> Decode(const LineSections& sections, std::uint64_t offset,
                                         std::string_view compDir);

  // The row holding address, with the code of its line: up to the first row after it
  // that starts another line, another file or a gap.
  struct Found {
    std::uint32_t file;
    std::uint32_t line;
    std::uint64_t lineStart;
    std::uint64_t lineLength;
  };
  std::optional<Found> At(std::uint64_t address) const;

  // The files by the program's index, each absolute and normal; empty where the program
  // names none (index 0 before DWARF 5).
  const std::vector<std::string>& Files() const { return files_; }
  const std::vector<LineRow>& Rows() const { return rows_; }

 private:
  std::vector<std::string> files_;
  std::vector<LineRow> rows_;  // sorted as libdw sorts them
};

}  // namespace tracer
