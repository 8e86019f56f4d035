// The stand-in IDE's session: a generated script of error events, with a user's visits
// to earlier reports between them, read and run by the session machinery of tobrane,
// which loads the package at run time as the IDE does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "bench/Platform.h"
#include "bench/Reports.h"
#include "ide/Runner.h"
#include "ide/Script.h"
#include "ide/Session.h"
#include "vcl/TreeView.h"

namespace bench {

// An output stream that keeps nothing: what a session shows is formatted as usual and
// only its characters and lines are counted, so that a large session holds no transcript.
namespace {

class CountingBuffer : public std::streambuf {
 public:
  std::size_t Characters() const { return characters_; }
  std::size_t Lines() const { return lines_; }

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) Count(static_cast<char>(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i)
      Count(s[i]);
    return n;
  }

 private:
  void Count(char c) {
    ++characters_;
    if (c == '\n') ++lines_;
  }
  std::size_t characters_ = 0;
  std::size_t lines_ = 0;
};

// A script's text read in place, so that a script of a million events is not copied.
class TextBuffer : public std::streambuf {
 public:
  explicit TextBuffer(const std::string& text) {
    char* begin = const_cast<char*>(text.data());
    setg(begin, begin, begin + text.size());
  }
};

// The program the session describes: ManyFilesProgram's units, line table, descriptions
// and mappings, written as a script; its source files; the process started; and stop
// on errors switched off, so that the storm runs on as in the figures above.
std::string SessionDescription() {
  std::string s = "program bench\n";
  for (int u = 1; u <= kUnits; ++u) {
    s += "unit " + std::to_string(u);
    for (int f = 1; f <= kFilesPerUnit; ++f)
      s += " \"" + SourceFile(u, f) + "\"";
    s += "\n";
  }
  for (int i = 0; i < kCodeRanges; ++i) {
    s += "code " + Hex(kCodeBase + i * kRangeSize) + " " + std::to_string(kRangeSize) + " \"" +
         SourceFile(1 + i % kUnits, 1 + (i / kUnits) % kFilesPerUnit) + "\" " +
         std::to_string(1 + (i * 7) % 1999) + "\n";
    s += "describe " + Hex(CodeAddress(i)) + " \"bench.exe!function_" + std::to_string(i) +
         "+0x4\"\n";
  }
  for (int b = 0; b < kHeapBlocks; ++b)
    s += "map " + Hex(HeapAddress(b)) + " " + Hex(CodeAddress((b * 13) % kCodeRanges)) + "\n";
  for (const std::string& file : ManyFiles()) {
    s += "file \"" + file + "\" <<END\n";
    for (int line = 1; line <= 2000; ++line)
      s += "source line " + std::to_string(line) + "\n";
    s += "END\n";
  }
  s += "start bench as p1\ntoggle stop from menu\n";
  return s;
}

constexpr int kEventsPerVisit = 10;

// The events, each an error command with its report as a here-document; after every
// tenth, the user visits an earlier report at random: selects it, expands it, views the
// source of one detail line and edits that of another, collapses it and copies it.
std::string SessionEvents(const std::vector<Report>& reports) {
  std::string s;
  Random random{99};
  for (std::size_t e = 0; e < reports.size(); ++e) {
    const Report& r = reports[e];
    s += "error p1 " + Hex(r.address) + " <<END\n";
    for (std::size_t at = 0; at < r.text.size();) {
      const std::size_t eol = r.text.find("\r\n", at);
      s.append(r.text, at, eol - at);
      s += '\n';
      at = eol + 2;
    }
    s += "END\n";
    if ((e + 1) % kEventsPerVisit != 0) continue;
    const int root = kLinesPerEvent * random.Below(static_cast<int>(e) + 1);
    const std::string top = std::to_string(root);
    s += "select " + top + "\nexpand " + top + "\nselect " + std::to_string(root + 1) +
         "\nview-source\ndouble-click " + std::to_string(root + 6) + "\nselect " + top +
         "\ncollapse " + top + "\ncopy\n";
  }
  return s;
}

// What the session's process hands back through its pipe.
struct SessionResult {
  double events = 0;   // seconds for the events' script
  double tree = 0;     // show tree: the collapsed reports
  double treeAll = 0;  // show tree all
  std::size_t treeLines = 0;
  std::size_t treeAllLines = 0;
  int nodes = 0;
  double heapGrowth = 0;  // heap in use after the events over before them
  double script = 0;      // the script's characters, held by the benchmark to be read
  double maxRss = 0;      // the largest resident set, in bytes (cold runs only)
  double faults = 0;      // minor page faults while the events ran
  double sysTime = 0;     // system time while the events ran
  std::string failure;
};

// Runs one command line of the session language; its output lines are counted.
double TimedCommand(ide::Session& session, CountingBuffer& sink, const std::string& line,
                    std::size_t* lines) {
  std::istringstream in(line + "\n");
  ide::ScriptReader reader(in, "bench");
  const std::optional<ide::ScriptCommand> command = reader.Next();
  const std::size_t before = sink.Lines();
  const Clock::time_point start = Clock::now();
  ide::Execute(session, *command);
  const double seconds = Since(start);
  *lines = sink.Lines() - before;
  return seconds;
}

// What the session's heap grows by per event (some 2.6 KB measured), with room to spare.
constexpr std::size_t kSessionBytesPerEvent = 4096;

// The session's process is new, but the figures it is held against are taken in a warm
// heap (KeepFreedMemory): so its heap is grown and touched before the events run, in
// blocks the allocator keeps when they are freed: small enough that a Windows heap too
// carves them from its segments (it maps a block of half a megabyte or more apart, and
// hands it back when freed).  They are touched with a byte other than 0: the compiler
// may make a malloc and a memset to 0 one calloc, which leaves fresh memory untouched.
// The last of them, the highest, the fence, stays while the events run: freed, the
// others join one another but not the heap's top, which glibc hands back to the kernel
// once it passes the trim threshold (an int, so at most 2 GiB: less than the session
// of a million events takes).
struct FreeBlock {
  void operator()(void* block) const { std::free(block); }
};
using HeapFence = std::unique_ptr<void, FreeBlock>;

HeapFence WarmHeap(std::size_t bytes) {
  constexpr std::size_t kBlock = 256 << 10;
  std::vector<void*> blocks;
  for (std::size_t done = 0; done < bytes; done += kBlock) {
    void* block = std::malloc(kBlock);
    if (!block) break;
    std::memset(block, 1, kBlock);
    blocks.push_back(block);
  }
  if (blocks.empty()) return nullptr;
  HeapFence fence(blocks.back());
  blocks.pop_back();
  for (void* block : blocks)
    std::free(block);
  return fence;
}

SessionResult RunSession(int events, bool warm) {
  SessionResult result;
  auto fail = [&](const std::string& what) {
    result.failure = what;
    return result;
  };
  const std::string description = SessionDescription();
  const std::string script = SessionEvents(EventReports(events, 24680));
  CountingBuffer sink;
  std::ostream out(&sink);
  std::ostringstream errors;
  try {
    ide::Session session(out, MV_PACKAGE_PATH);
    {
      TextBuffer text(description);
      std::istream in(&text);
      ide::ScriptReader reader(in, "description");
      if (ide::Run(session, reader, {}, errors) != ide::RunResult::Finished)
        return fail("the program's description failed: " + errors.str());
    }
    TextBuffer text(script);
    std::istream in(&text);
    ide::ScriptReader reader(in, "events");
    const HeapFence fence =
        warm ? WarmHeap(static_cast<std::size_t>(events) * kSessionBytesPerEvent) : nullptr;
    result.script = static_cast<double>(script.size());
    const std::size_t heapBefore = platform::HeapInUse();
    const platform::Usage before = platform::UsageNow();
    const Clock::time_point start = Clock::now();
    const ide::RunResult run = ide::Run(session, reader, {}, errors);
    result.events = Since(start);
    const platform::Usage after = platform::UsageNow();
    result.heapGrowth = static_cast<double>(platform::HeapInUse() - heapBefore);
    result.faults = after.faults - before.faults;
    result.sysTime = after.sysTime - before.sysTime;
    // A warm heap was grown beyond what the events take, and is resident all of it.
    if (!warm) result.maxRss = after.maxRss;
    if (run != ide::RunResult::Finished) return fail("the events' script failed: " + errors.str());
    result.nodes = session.LogWindowPart<TTreeView>("mvTreeView").Items()->Count();
    result.tree = TimedCommand(session, sink, "show tree", &result.treeLines);
    result.treeAll = TimedCommand(session, sink, "show tree all", &result.treeAllLines);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return result;
}

}  // namespace

void MeasureSession(int events, bool warm, Figures& f) {
  const SessionResult result = RunSession(events, warm);
  Check(result.failure.empty(), "the session: " + result.failure);
  Check(result.nodes == events * kLinesPerEvent, "the session's tree has " +
                                                     std::to_string(result.nodes) + " nodes for " +
                                                     std::to_string(events) + " events");
  Check(result.treeLines == static_cast<std::size_t>(events) + 1 &&
            result.treeAllLines == static_cast<std::size_t>(result.nodes) + 1,
        "show tree drew " + std::to_string(result.treeLines) + " and show tree all " +
            std::to_string(result.treeAllLines) + " lines");
  f.lines = result.nodes;
  KeepFastest(f.session, result.events);
  KeepFastest(f.showTree, result.tree);
  KeepFastest(f.showTreeAll, result.treeAll);
  KeepFastest(f.sessionBytes, result.heapGrowth);
  KeepFastest(f.sessionScript, result.script);
  KeepFastest(f.sessionMaxRss, result.maxRss);
  KeepFastest(f.sessionFaults, result.faults);
  KeepFastest(f.sessionSysTime, result.sysTime);
}

}  // namespace bench
