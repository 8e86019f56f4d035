// Filing error events: the minimal parser, the full path, and the package's own share.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchSession.h"
#include "bench/Measure.h"
#include "bench/MinimalParser.h"
#include "bench/Platform.h"
#include "bench/Reports.h"
#include "host/Editor.h"
#include "logwindow/Mvlog.h"
#include "store/Mvline.h"
#include "vcl/TreeView.h"

namespace bench {

void MeasureParser(int events, Figures& f) {
  const std::vector<Report> reports = EventReports(events, 12345);
  MinimalLog log;
  const Clock::time_point start = Clock::now();
  for (const Report& r : reports)
    log.Parse(r.text.data(), r.text.size());
  KeepFastest(f.parser, Since(start));
  Check(log.Lines() == static_cast<std::size_t>(events) * kLinesPerEvent && log.Checksum() != 0,
        "the minimal parser found " + std::to_string(log.Lines()) + " lines for " +
            std::to_string(events) + " events");
  f.lines = static_cast<double>(log.Lines());
}

void MeasureEvents(int events, Figures& f) {
  const std::vector<Report> reports = EventReports(events, 12345);
  auto* session = new Session(Path::Full, ManyFilesProgram(), ManyFiles(), 2000, 8);
  const std::size_t heapBefore = platform::HeapInUse();
  Clock::time_point start = Clock::now();
  for (const Report& r : reports)
    session->Raise(r);
  KeepFastest(f.ingest, Since(start));
  const std::size_t heapAfter = platform::HeapInUse();

  const int lines = StoreLineCount();
  Check(lines == events * kLinesPerEvent, "the store holds " + std::to_string(lines) +
                                              " lines for " + std::to_string(events) + " events");
  TTreeNodes* nodes = GetMarvoltLog()->mvTreeView->Items();
  Check(nodes->Count() == lines, "the tree has " + std::to_string(nodes->Count()) + " nodes for " +
                                     std::to_string(lines) + " lines");
  f.lines = lines;
  f.bytes = static_cast<double>(heapAfter - heapBefore);
  f.textBytes = static_cast<double>(StoreTextBytes());
  f.digest = StoreDigest();
  session->DetachBreakpoint();

  ReleaseMarvoltLog();
  start = Clock::now();
  TMarvoltLog* log = GetMarvoltLog();
  KeepFastest(f.fillTree, Since(start));
  nodes = log->mvTreeView->Items();
  Check(nodes->Count() == lines, "a new window shows " + std::to_string(nodes->Count()) + " of " +
                                     std::to_string(lines) + " lines");

  start = Clock::now();
  nodes->Clear();
  KeepFastest(f.clearTree, Since(start));
  Check(nodes->Count() == 0, "clear on run left nodes in the tree");

  ReleaseMarvoltLog();
  GetMarvoltLog();  // full again, as the IDE has it at its end
  start = Clock::now();
  ReleaseMarvoltLog();
  const double window = Since(start);
  delete MVLineBuffer;
  MVLineBuffer = nullptr;
  const double total = Since(start);
  if (f.shutdown == 0 || total < f.shutdown) {
    f.shutdown = total;
    f.shutdownWindow = window;
  }
  delete session;
}

namespace {

// Every line of the store in the order the window heard of them (for these reports,
// each report's lines in pre-order), with its file's index among entries and the index
// of its parent in the list (-1 for a top-level line).
struct Heard {
  TMVMessageLine* line;
  int file;
  int parent;
};

void ListHeard(TMVMessageLine* line, int parent, const std::vector<TMVFileEntry*>& entries,
               std::vector<Heard>& out) {
  const auto at = std::find(entries.begin(), entries.end(), line->FileEntry);
  out.push_back({line, static_cast<int>(at - entries.begin()), parent});
  const int self = static_cast<int>(out.size()) - 1;
  for (int i = 0; i < line->GetChildCount(); ++i)
    ListHeard(line->GetChild(i), self, entries, out);
}

// The trackers the host keeps for the package, given the same items in the same order
// on their own: what the package's own share leaves out.  The trackers themselves are
// the host's too: their bytes count with their items'.
void MeasureTrackersAlone(const std::vector<std::string>& names, const std::vector<Heard>& heard,
                          Figures& f) {
  const std::size_t heapBefore = platform::HeapInUse();
  std::vector<std::unique_ptr<TEdTracker>> trackers;
  trackers.reserve(names.size());
  for (const std::string& name : names) {
    trackers.push_back(std::make_unique<TEdTracker>(nullptr));
    trackers.back()->SetEditBuffer(FindEditBuffer(name));  // bound as the package's are
  }
  const Clock::time_point start = Clock::now();
  for (const Heard& h : heard)
    trackers[static_cast<std::size_t>(h.file)]->Add(h.line->Line, 1, h.line);
  KeepFastest(f.trackerAdds, Since(start));
  f.trackerBytes = static_cast<double>(platform::HeapInUse() - heapBefore);
  for (auto& tracker : trackers)
    tracker->SetEditBuffer(nullptr);
}

// The tree nodes the component library keeps for the window, given the same texts in
// the same order under the same parents on their own, in a tree of their own.
void MeasureTreeAlone(const std::vector<Heard>& heard, Figures& f) {
  TTreeView tree(nullptr);
  TTreeNodes* nodes = tree.Items();
  std::vector<TTreeNode*> made(heard.size());
  const std::size_t heapBefore = platform::HeapInUse();
  const Clock::time_point start = Clock::now();
  for (std::size_t i = 0; i < heard.size(); ++i) {
    TMVMessageLine* line = heard[i].line;
    made[i] = heard[i].parent < 0
                  ? nodes->AddObject(nullptr, line->Text, line)
                  : nodes->AddChildObject(made[static_cast<std::size_t>(heard[i].parent)],
                                          line->Text, line);
  }
  KeepFastest(f.treeAdds, Since(start));
  f.treeBytes = static_cast<double>(platform::HeapInUse() - heapBefore);
  Check(nodes->Count() == static_cast<int>(heard.size()), "the tree alone lost nodes");
}

}  // namespace

void MeasureOwn(int events, int copyLines, Figures& f) {
  {
    const std::vector<Report> reports = EventReports(events, 12345);
    Session session(Path::Own, ManyFilesProgram(), ManyFiles(), 2000, 8);
    const std::size_t heapBefore = platform::HeapInUse();
    const Clock::time_point start = Clock::now();
    for (const Report& r : reports)
      session.Raise(r);
    KeepFastest(f.ownIngest, Since(start));
    f.ownBytes = static_cast<double>(platform::HeapInUse() - heapBefore);
    const int lines = StoreLineCount();
    Check(lines == events * kLinesPerEvent, "over the table kernel the store holds " +
                                                std::to_string(lines) + " lines for " +
                                                std::to_string(events) + " events");
    Check(GetMarvoltLog()->mvTreeView->Items()->Count() == lines,
          "over the table kernel the window did not make a node for every line");
    f.lines = lines;
    f.textBytes = static_cast<double>(StoreTextBytes());
    f.ownDigest = StoreDigest();

    std::vector<TMVFileEntry*> entries;
    std::vector<std::string> names;
    for (int i = 0; i < MVLineBuffer->FileBuffer->Entries->Count(); ++i) {
      entries.push_back(MVLineBuffer->FileBuffer->GetEntry(i));
      names.push_back(entries.back()->FileName.str());
    }
    std::vector<Heard> heard;
    heard.reserve(static_cast<std::size_t>(lines));
    for (int i = 0; i < MVLineBuffer->GetCount(); ++i)
      ListHeard(MVLineBuffer->GetLine(i), -1, entries, heard);
    MeasureTreeAlone(heard, f);
    MeasureTrackersAlone(names, heard, f);

    session.DetachBreakpoint();
    ReleaseMarvoltLog();
    const Clock::time_point shutdown = Clock::now();
    delete MVLineBuffer;
    MVLineBuffer = nullptr;
    KeepFastest(f.ownShutdown, Since(shutdown));
  }
  {
    const Report report = LargeReport(copyLines);
    Session session(Path::Own, ManyFilesProgram(), ManyFiles(), 2000, 8);
    const Clock::time_point start = Clock::now();
    session.Raise(report);
    KeepFastest(f.ownCopyIngest, Since(start));
    Check(StoreLineCount() == copyLines + 1,
          "over the table kernel the large report was not filed whole");
  }
}

}  // namespace bench
