// The baseline the package's own share is held against: what any parser of the
// checker's report format must do for every line, and no more.  It splits the report at
// CR LF, reads each line's level (its leading blanks) and the number it begins with,
// copies its text into a heap array of its own, and links it to its parent (the latest
// line of the level above); the lines are kept, as a log keeps them.  No source
// position, no description, no file, no tracker, no event, no tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

class MinimalLog {
 public:
  MinimalLog() = default;
  ~MinimalLog();
  MinimalLog(const MinimalLog&) = delete;
  MinimalLog& operator=(const MinimalLog&) = delete;

  // Appends the report's lines.
  void Parse(const char* report, std::size_t length);
  std::size_t Lines() const { return lines_.size(); }
  // The sum of every line's level, number and parent, so that nothing parsed is unused.
  std::uint64_t Checksum() const;

 private:
  struct Line {
    char* text;
    std::uint32_t length;
    std::int32_t level;
    std::int32_t number;
    std::int32_t parent;  // index of the parent line, or -1
  };
  std::vector<Line> lines_;
};

}  // namespace bench
