// From a line to its source: ViewSource on the last line of a file that holds every
// line, after 1,000 edits above it, with the file open so that its tracker follows them.
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchSession.h"
#include "bench/Measure.h"
#include "bench/Reports.h"
#include "host/sim/HostServices.h"
#include "host/sim/SimEditor.h"
#include "store/Mvline.h"

namespace bench {

// The line that `line` becomes after the edits below, worked out on its own.
namespace {

std::int32_t AfterEdits(std::int32_t line, int edits) {
  for (int i = 0; i < edits; ++i) {
    const std::int32_t at = 1 + i % 50;
    if (i % 2 == 0) {
      if (line >= at) line += 2;
    } else if (line >= at + 1) {
      line -= 1;
    } else if (line >= at) {
      line = at;
    }
  }
  return line;
}

// An editor that only takes the request, for ViewSource's own share: the host's editor
// would open the file and move its cursor.
class RequestTaker final : public sim::EditorService {
 public:
  TEditBuffer* Find(const AnsiString&) const override { return nullptr; }
  void ShowError(const AnsiString&, std::int32_t line, std::int32_t, std::int32_t, TShowModes,
                 TCustomForm*) override {
    line_ = line;
  }
  std::int32_t line_ = 0;
};

}  // namespace

void MeasureNavigation(int events, int repeats, Figures& f) {
  constexpr int kEdits = 1000;
  const std::vector<Report> reports = EventReports(events, 54321);
  Session session(Path::Full, OneFileProgram(), {kOneFile}, kFirstTrackedLine + kCodeRanges + 100,
                  1);
  for (const Report& r : reports)
    session.Raise(r);
  f.trackedLines = StoreLineCount();
  Check(MVLineBuffer->FileBuffer->Entries->Count() == 1, "the one-file log has several files");

  sim::SimEditBuffer* buffer = session.Host().Editor().Find(kOneFile);
  Check(buffer && buffer->TrackerCount() == 1, "the file's tracker is not bound");
  Clock::time_point start = Clock::now();
  for (int i = 0; i < kEdits; ++i) {
    const int at = 1 + i % 50;
    if (i % 2 == 0)
      buffer->InsertLines(at, {"inserted", "inserted"});
    else
      buffer->DeleteLines(at, 1);
  }
  KeepFastest(f.edits, Since(start) / kEdits);

  TMVMessageLine* top = MVLineBuffer->GetLine(MVLineBuffer->GetCount() - 1);
  TMVMessageLine* last = top->GetChild(top->GetChildCount() - 1);
  constexpr int kViews = 200;
  for (int r = 0; r < repeats; ++r) {
    start = Clock::now();
    for (int i = 0; i < kViews; ++i)
      last->ViewSource();
    KeepFastest(f.viewSource, Since(start) / kViews);
  }
  const std::optional<sim::EditorCursor> cursor = session.Host().Editor().Cursor();
  const std::int32_t expected = AfterEdits(last->Line, kEdits);
  Check(cursor && cursor->line == expected, "ViewSource went to line " +
                                                std::to_string(cursor ? cursor->line : -1) +
                                                " instead of " + std::to_string(expected));
  RequestTaker taker;
  sim::ServiceSwap<sim::EditorService> swap(&sim::HostServices::editor, &taker);
  for (int r = 0; r < repeats; ++r) {
    start = Clock::now();
    for (int i = 0; i < kViews; ++i)
      last->ViewSource();
    KeepFastest(f.ownViewSource, Since(start) / kViews);
  }
  Check(taker.line_ == expected, "ViewSource asked for line " + std::to_string(taker.line_) +
                                     " instead of " + std::to_string(expected));
}

}  // namespace bench
