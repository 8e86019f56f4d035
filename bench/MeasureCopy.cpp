// Copying a report: one report of many detail lines filed, then copied to the
// clipboard as the IDE's copy command does, beside the package's own share of it and a
// reference copy of the same texts from arrays laid out in order.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchSession.h"
#include "bench/Measure.h"
#include "bench/Reports.h"
#include "host/sim/Desktop.h"
#include "logwindow/Mvlog.h"
#include "store/Mvline.h"
#include "vcl/Clipboard.h"

namespace bench {

namespace {

// The copy's reference: the same texts in the same order with their depths, in arrays
// laid out one after the other (16-byte entries, each pointing to a record of a line's
// size, 56 bytes with 64-bit pointers and 36 with 32-bit ones, which points to its text behind an
// 8-byte header, rounded to 16 bytes as the heap rounds), gathered into a block as the copy gathers
// the package's lines, with the same asking ahead.  No list is walked and no package code runs:
// what it costs a line at each size is what the machine's memory asks of any copy of that size.
struct ReferenceText {
  std::uint32_t length;
  char chars[1];
};
struct ReferenceRecord {
  const ReferenceText* text;
  char rest[sizeof(TMVMessageLine) - sizeof(const ReferenceText*)];  // the rest of a line
};
static_assert(sizeof(ReferenceRecord) == sizeof(TMVMessageLine));
struct ReferenceEntry {
  const ReferenceRecord* record;
  std::int64_t depth;
};

void ListReference(TMVMessageLine* line, int depth, std::vector<std::pair<std::string, int>>& out) {
  out.emplace_back(line->Text.str(), depth);
  for (int i = 0; i < line->GetChildCount(); ++i)
    ListReference(line->GetChild(i), depth + 1, out);
}

double ReferenceCopy(TMVMessageLine* top, int repeats, const std::string& expected) {
  std::vector<std::pair<std::string, int>> lines;
  ListReference(top, 0, lines);
  std::size_t textBytes = 0;
  for (const auto& [text, depth] : lines)
    textBytes += (offsetof(ReferenceText, chars) + text.size() + 1 + 15) / 16 * 16;
  std::vector<ReferenceEntry> entries(lines.size());
  std::vector<ReferenceRecord> records(lines.size());
  std::unique_ptr<std::max_align_t[]> textStore(
      new std::max_align_t[textBytes / sizeof(std::max_align_t) + 1]);
  auto* at = reinterpret_cast<char*>(textStore.get());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto* text = reinterpret_cast<ReferenceText*>(at);
    text->length = static_cast<std::uint32_t>(lines[i].first.size());
    std::memcpy(text->chars, lines[i].first.c_str(), lines[i].first.size() + 1);
    at += (offsetof(ReferenceText, chars) + lines[i].first.size() + 1 + 15) / 16 * 16;
    records[i].text = text;
    entries[i] = {&records[i], lines[i].second};
  }
  double best = 0;
  std::string block;
  for (int r = 0; r < repeats; ++r) {
    block = std::string();
    const Clock::time_point start = Clock::now();
    block.reserve(entries.size() * 48);
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i + 2 * kAhead < entries.size()) __builtin_prefetch(entries[i + 2 * kAhead].record);
      if (i + kAhead < entries.size()) __builtin_prefetch(entries[i + kAhead].record->text);
      if (i > 0) block += "\r\n";
      block.append(static_cast<std::size_t>(2 * entries[i].depth), ' ');
      const ReferenceText* text = entries[i].record->text;
      block.append(text->chars, text->length);
    }
    KeepFastest(best, Since(start));
  }
  Check(block == expected, "the reference copy differs from the copied block");
  return best;
}

}  // namespace

void MeasureCopy(int detailLines, int repeats, Figures& f) {
  const Report report = LargeReport(detailLines);
  Session session(Path::Full, ManyFilesProgram(), ManyFiles(), 2000, 8);
  Clock::time_point start = Clock::now();
  session.Raise(report);
  KeepFastest(f.copyIngest, Since(start));
  f.copyLines = detailLines + 1;
  Check(StoreLineCount() == detailLines + 1, "the large report was not filed whole");

  TMarvoltLog* log = GetMarvoltLog();
  log->mvTreeView->SetSelected(log->mvTreeView->Items()->GetFirstNode());
  for (int i = 0; i < repeats; ++i) {
    Clipboard()->Clear();
    start = Clock::now();
    sim::Desktop::ExecuteEditCommand(*log, 3);
    KeepFastest(f.copy, Since(start));
  }
  const std::string copied = Clipboard()->GetAsText().str();
  std::size_t breaks = 0;
  for (std::size_t at = copied.find("\r\n"); at != std::string::npos;
       at = copied.find("\r\n", at + 2))
    ++breaks;
  Check(breaks == static_cast<std::size_t>(detailLines) && copied.rfind("Leak summary", 0) == 0,
        "the copied report has " + std::to_string(breaks + 1) + " lines instead of " +
            std::to_string(detailLines + 1));
  // The package's own share: the block gathered from the lines, without the command's
  // way through the desktop and the tree, and without the clipboard's copy of it.
  TMVMessageLine* top = MVLineBuffer->GetLine(0);
  for (int i = 0; i < repeats; ++i) {
    std::string block;
    start = Clock::now();
    TMarvoltLog::CollectText(top, block, 0);
    KeepFastest(f.ownCopy, Since(start));
    Check(block == copied, "the gathered block differs from the copied one");
  }
  KeepFastest(f.copyReference, ReferenceCopy(top, repeats, copied));
}

}  // namespace bench
