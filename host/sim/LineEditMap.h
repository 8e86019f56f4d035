// Where lines go under a run of line insertions and deletions: the composition of the
// edits as one monotone map from the lines before them to the lines after them.
//
// Every edit maps a line x as the editor moves it:
//   insert n before L:  x >= L moves down by n;
//   delete n from L:    x in [L, L+n) goes to L, x >= L+n moves up by n.
// A composition of k edits is piecewise: each piece of the line axis either moves by a
// fixed offset or collapses to one line, and each edit adds at most two pieces.  So a
// map over k edits answers a line in O(log k) and absorbs one more edit in O(k), however
// many lines are looked up through it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

class TLineEditMap {
 public:
  TLineEditMap();

  bool IsIdentity() const;
  // Back to no edits, in the storage it has: makes no allocation and cannot fail.
  void Reset() noexcept;
  // Appends an edit: the map now also covers it.  A count of 0 or less changes nothing.
  // Should memory run out, the map is as it was.
  void Insert(std::int32_t line, std::int32_t count);
  void Delete(std::int32_t line, std::int32_t count);
  // The line that line has become; results beyond the 32-bit range are clamped.
  std::int32_t Map(std::int32_t line) const;
  // A line that the map takes exactly to line, if there is one: none for lines that
  // the edits inserted.  Lets a line of the present be kept in the map's terms.
  std::optional<std::int32_t> Preimage(std::int32_t line) const;
  int PieceCount() const { return static_cast<int>(pieces_.size()); }

 private:
  // Piece i covers [start_i, start_{i+1}); the first starts below every 32-bit line.
  struct Piece {
    std::int64_t start;
    std::int64_t value;  // the offset added, or the line collapsed to
    bool collapsed;
  };
  // Rebuilds the pieces with outputs transformed by an edit; split points and the new
  // form of each part come from the edit.
  template <class Edit>
  void Compose(const Edit& edit);
  std::int64_t MapWide(std::int64_t line) const;
  // The highest line piece i gives.
  std::int64_t ImageTop(std::size_t i) const;
  void Emit(std::vector<Piece>& out, std::int64_t start, std::int64_t end, std::int64_t value,
            bool collapsed) const;

  std::vector<Piece> pieces_;
};
