// The package's benchmark: how much each path a checker report takes costs per line,
// and whether that cost stays the same as the log grows.
//
// Every full-path figure goes through the real path: the simulated kernel calls the
// breakpoint's Hit, the report is parsed, its addresses are looked up and described, its
// lines are filed and tracked, and the log window, alive as in the IDE, adds a node for
// each.  Each figure is measured at sizes ten times apart; a scaling column is the cost
// per line at a size divided by the cost per line at the size before it, so 1.0 means
// "grows exactly with the work".
//
// Beside a full-path figure stands the package's own share where it has one: the same
// work over a kernel of tables made here (every answer found by arithmetic on the
// address), with the log window listening to nothing, and the host's trackers measured
// alone and taken out (the table's notes say exactly what stays in).  Every figure is
// given warm (the fastest of the runs in this process, on a heap that keeps what it
// freed) and cold (one run in a process started afresh for that group of figures).
//
//   mv_bench                 10,000, 100,000 and 1,000,000 error events of 12 lines
//   mv_bench --quick         the smallest size only, once (and once cold): for CI
//   mv_bench --sizes A,B,... other sizes, in events
//   mv_bench --copy-lines A,B,...
//                            detail lines of the copy figure's report at each size (three
//                            tenths of the events unless given: a report is read up to
//                            16 MiB, which a million detail lines would pass)
//   mv_bench --reps N        run each size N times and keep the fastest of each figure
//                            (unless given: 5, and fewer for the larger sizes, down to 2
//                            at a million events; once with --quick); within a run,
//                            ViewSource and the copy are measured five times
//   mv_bench --only G,...    only these groups of figures: session, events (ingest,
//                            memory, new window, clear on run, shutdown), own (the
//                            package's own share of filing), navigation, copy
//   mv_bench --warm          no cold runs
//
// The session figure runs the stand-in IDE's session machinery on a generated script
// of events like those, with a user's visits to earlier reports between them, in a
// process of its own; it is reported per error event, and over the package's ingest
// of as many events (the ingest figure).
//
// The baseline: the same report texts split into lines, each line copied into a heap
// string of its own.  Ingest is reported as lines per second and as its ratio to that.
// The copy's reference: the copied report's texts gathered from arrays laid out in order,
// what the machine's memory asks of any copy of that size.
//
// A figure whose result is wrong (a line count, a tree node count, a position after
// edits, a copied text, a store filed over the table kernel that differs from the
// simulated kernel's) stops the benchmark with a message: a fast wrong answer is no
// figure.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "capture/Mvbkpt.h"
#include "host/DebugKernel.h"
#include "host/Debugger.h"
#include "host/Editor.h"
#include "host/sim/Desktop.h"
#include "host/sim/HostEnvironment.h"
#include "host/sim/HostServices.h"
#include "host/sim/SimProgram.h"
#include "ide/Runner.h"
#include "ide/Script.h"
#include "ide/Session.h"
#include "logwindow/Mvlog.h"
#include "store/Mvline.h"
#include "vcl/Clipboard.h"
#include "vcl/Com.h"

namespace {

using Clock = std::chrono::steady_clock;
using TBreakpointObject = TComObject<TDbkMVEvBreakpoint>;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "mv_bench: %s\n", what.c_str());
  std::exit(1);
}

void Check(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

// Blocks in use, those the allocator carved from its heap and those it mapped apart.
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The IDE is a long-running process whose heap is warm: what the log frees is reused,
// not handed back to the kernel and faulted in again.  So the allocator keeps what is
// freed and maps no block apart, and the repeated runs measure the work rather than the
// kernel's page faults (the first run of a size still pays them; the fastest is kept).
void KeepFreedMemory() {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
}

// Deterministic, so every run files the same reports.
struct Random {
  std::uint32_t state;
  std::uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
};

// ---- the debugged program -------------------------------------------------------------

constexpr int kUnits = 4;
constexpr int kFilesPerUnit = 16;
constexpr int kCodeRanges = 4096;
constexpr int kHeapBlocks = 4096;
constexpr std::int32_t kCodeBase = 0x00401000;
constexpr std::int32_t kRangeSize = 0x20;
constexpr std::int32_t kHeapBase = 0x00A10000;
// In the one-file program every code range has a line of its own from here on, so that
// edits near the top of the file are all above every message line.
constexpr int kFirstTrackedLine = 2000;
const char* const kOneFile = "C:\\bench\\all\\everything.cpp";

std::string SourceFile(int unit, int file) {
  char name[64];
  std::snprintf(name, sizeof name, "C:\\bench\\src\\unit%d\\file%02d.cpp", unit, file);
  return name;
}

std::int32_t CodeAddress(int range) {
  return kCodeBase + range * kRangeSize + 4;
}

std::int32_t HeapAddress(int block) {
  return kHeapBase + block * 0x40 + 0x10;
}

// Code in 64 files of 4 link units, a description for every code address a report
// names, and heap blocks that the kernel maps to the code that allocated them.
sim::SimProgram ManyFilesProgram() {
  sim::SimProgram p;
  for (int u = 1; u <= kUnits; ++u) {
    std::vector<std::string> files;
    for (int f = 1; f <= kFilesPerUnit; ++f)
      files.push_back(SourceFile(u, f));
    p.Unit(u, files);
  }
  for (int i = 0; i < kCodeRanges; ++i) {
    p.Line(kCodeBase + i * kRangeSize, kRangeSize, 1 + i % kUnits, 1 + (i / kUnits) % kFilesPerUnit,
           1 + (i * 7) % 1999);
    p.AddressText(CodeAddress(i), "bench.exe!function_" + std::to_string(i) + "+0x4");
  }
  for (int b = 0; b < kHeapBlocks; ++b)
    p.Map(HeapAddress(b), CodeAddress((b * 13) % kCodeRanges));
  return p;
}

// The same code, all of it in one file, one line per code range.
sim::SimProgram OneFileProgram() {
  sim::SimProgram p;
  p.Unit(1, {kOneFile});
  for (int i = 0; i < kCodeRanges; ++i) {
    p.Line(kCodeBase + i * kRangeSize, kRangeSize, 1, 1, kFirstTrackedLine + i);
    p.AddressText(CodeAddress(i), "bench.exe!function_" + std::to_string(i) + "+0x4");
  }
  for (int b = 0; b < kHeapBlocks; ++b)
    p.Map(HeapAddress(b), CodeAddress((b * 13) % kCodeRanges));
  return p;
}

std::string Hex(std::int32_t address) {
  return sim::HexAddress(address);
}

// ---- reports ---------------------------------------------------------------------------

struct Report {
  std::int32_t address;
  std::string text;
};

constexpr int kLinesPerEvent = 12;

// One error event: a top line; three detail lines, two of which begin with an address
// (the error's code and the block's allocation); eight call-stack lines, four under
// each of those two.
Report EventReport(Random& random, int event) {
  const int error = random.Below(kCodeRanges);
  const int block = random.Below(kHeapBlocks);
  const std::int32_t heap = HeapAddress(block);
  Report r{CodeAddress(error), {}};
  // Indentation, then the parts of the line, then its CR LF.
  auto line = [&](int level, std::initializer_list<std::string> parts) {
    r.text.append(static_cast<std::size_t>(level), ' ');
    for (const std::string& part : parts)
      r.text += part;
    r.text += "\r\n";
  };
  line(0, {"Access overrun #", std::to_string(event), ": write of 4 bytes at ", Hex(heap + 16)});
  line(1, {Hex(CodeAddress(error)), " writes past the end of a block of 16 bytes"});
  for (int i = 0; i < 4; ++i)
    line(2, {Hex(CodeAddress(random.Below(kCodeRanges))), " called from here"});
  line(1, {Hex(heap), " block allocated here"});
  for (int i = 0; i < 4; ++i)
    line(2, {Hex(CodeAddress(random.Below(kCodeRanges))), " allocating call"});
  line(1, {"Block of 16 bytes at ", Hex(heap), ", 4 bytes past its end"});
  return r;
}

std::vector<Report> EventReports(int events, std::uint32_t seed) {
  Random random{seed};
  std::vector<Report> reports;
  reports.reserve(static_cast<std::size_t>(events));
  for (int i = 0; i < events; ++i)
    reports.push_back(EventReport(random, i));
  return reports;
}

// One report with many detail lines, in the same pattern as an event's: per group of
// eleven, an address line with four call-stack lines, another with four, and a plain one.
Report LargeReport(int detailLines) {
  Random random{7};
  Report r{CodeAddress(1), "Leak summary: " + std::to_string(detailLines) + " detail lines\r\n"};
  for (int i = 0; i < detailLines; ++i) {
    const int at = i % 11;
    const bool detail = at == 0 || at == 5 || at == 10;
    r.text.append(detail ? 1 : 2, ' ');
    if (at == 10) {
      r.text += "Leaked block number ";
      r.text += std::to_string(i);
    } else {
      r.text += Hex(CodeAddress(random.Below(kCodeRanges)));
      r.text += detail ? " leaked block allocated here" : " allocating call";
    }
    r.text += "\r\n";
  }
  return r;
}

// ---- what is measured ------------------------------------------------------------------

// The baseline: the least any ingest of these reports could do, splitting them into
// lines and copying each into a heap string of its own.
double SplitAndCopy(const std::vector<Report>& reports, std::size_t* lineCount) {
  std::vector<char*> copies;
  copies.reserve(reports.size() * kLinesPerEvent);
  const Clock::time_point start = Clock::now();
  for (const Report& r : reports) {
    const char* p = r.text.data();
    const char* const end = p + r.text.size();
    while (p < end) {
      const char* eol =
          static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
      if (!eol) eol = end;
      const std::size_t length = static_cast<std::size_t>(eol - p);
      char* copy = new char[length + 1];
      std::memcpy(copy, p, length);
      copy[length] = '\0';
      copies.push_back(copy);
      p = eol + 2;
    }
  }
  const double seconds = Since(start);
  *lineCount = copies.size();
  for (char* c : copies)
    delete[] c;
  return seconds;
}

int CountLines(TMVMessageLine* line) {
  int n = 1;
  for (int i = 0; i < line->GetChildCount(); ++i)
    n += CountLines(line->GetChild(i));
  return n;
}

std::size_t CountTextBytes(TMVMessageLine* line) {
  std::size_t n = static_cast<std::size_t>(line->GetText().Length());
  for (int i = 0; i < line->GetChildCount(); ++i)
    n += CountTextBytes(line->GetChild(i));
  return n;
}

int StoreLineCount() {
  int n = 0;
  for (int i = 0; i < MVLineBuffer->GetCount(); ++i)
    n += CountLines(MVLineBuffer->GetLine(i));
  return n;
}

std::size_t StoreTextBytes() {
  std::size_t n = 0;
  for (int i = 0; i < MVLineBuffer->GetCount(); ++i)
    n += CountTextBytes(MVLineBuffer->GetLine(i));
  return n;
}

// What the store holds, folded into one number (FNV-1a over every line in filing order:
// its depth, text, file, line and address), so that two ways of filing the same reports
// can be shown to file the same lines.
void Digest(TMVMessageLine* line, int depth, std::uint64_t& h) {
  auto mix = [&](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
      h = (h ^ bytes[i]) * 0x100000001B3ull;
  };
  const std::string_view text = line->Text.view();
  const AnsiString file = line->GetFileName();
  const std::int32_t numbers[3] = {depth, line->Line, line->Address};
  mix(numbers, sizeof numbers);
  mix(text.data(), text.size());
  mix("\0", 1);
  mix(file.c_str(), static_cast<std::size_t>(file.Length()));
  for (int i = 0; i < line->GetChildCount(); ++i)
    Digest(line->GetChild(i), depth + 1, h);
}

std::uint64_t StoreDigest() {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (int i = 0; i < MVLineBuffer->GetCount(); ++i)
    Digest(MVLineBuffer->GetLine(i), 0, h);
  return h;
}

// ---- a kernel of tables, for the package's own share ------------------------------------
//
// ManyFilesProgram's kernel, process and link units with every answer worked out before
// the clock starts: a source position, a description or a mapping is found by arithmetic
// on the address and read from an array.  Filing over this kernel, with the log window
// listening to nothing, leaves in the figure the package's own code and what it keeps in
// its own data (its texts, its child lists, the host's events it sends with nobody
// listening), and the trackers the host keeps for it, which are measured alone and taken
// out.  The store it files is checked against the simulated kernel's, line for line.

class TableLinkUnit final : public TLinkUnit {
 public:
  explicit TableLinkUnit(int unit) {
    for (int f = 1; f <= kFilesPerUnit; ++f)
      names_.emplace_back(SourceFile(unit, f));
  }
  AnsiString GetFileName(int fileIndex) const override {
    if (fileIndex < 1 || fileIndex > kFilesPerUnit) return {};
    return names_[static_cast<std::size_t>(fileIndex) - 1];
  }

 private:
  std::vector<AnsiString> names_;
};

// The error-event breakpoint: it holds its client from creation until it is removed.
class TableEvent final : public IDbkMVEvBkPt, public IDbkBkPt {
 public:
  explicit TableEvent(IDbkBkPtClntOps* client) : client_(client) { client_->AddRef(); }

  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = iid == IDbkBkPt::iid ? static_cast<void*>(static_cast<IDbkBkPt*>(this))
              : iid == IDbkMVEvBkPt::iid || iid == IUnknown::iid
                  ? static_cast<void*>(static_cast<IDbkMVEvBkPt*>(this))
                  : nullptr;
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override {
    const int count = --refs_;
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
  }

  HRESULT GetEventInfo(EventInfo* info) override {
    if (!info || !report_) return E_FAIL;
    info->EventKind = 1;
    info->Address = report_->address;
    info->TextLength = static_cast<std::int32_t>(report_->text.size());
    return S_OK;
  }
  HRESULT GetEventText(char* text, std::int32_t length) override {
    if (!report_ || length < 0) return E_FAIL;
    const std::size_t n = std::min(report_->text.size(), static_cast<std::size_t>(length));
    std::memcpy(text, report_->text.data(), n);
    if (n < static_cast<std::size_t>(length)) text[n] = '\0';
    return S_OK;
  }
  HRESULT GetAddress(std::int32_t* address) override {
    *address = 0;
    return S_OK;
  }

  void Deliver(const Report& r) {
    if (!client_) Fail("the table kernel's breakpoint has no client");
    report_ = &r;
    int stop = 0;
    if (client_->Hit(static_cast<IDbkBkPt*>(this), nullptr, &stop) != S_OK)
      Fail("Hit did not answer S_OK");
    report_ = nullptr;
  }
  void LetGo() {
    if (IDbkBkPtClntOps* client = std::exchange(client_, nullptr)) client->Release();
  }

 private:
  ~TableEvent() { LetGo(); }
  int refs_ = 0;
  IDbkBkPtClntOps* client_;
  const Report* report_ = nullptr;
};

class TableKernel final : public IDbkProc {
 public:
  TableKernel() {
    for (int i = 0; i < kCodeRanges; ++i) {
      positions_[static_cast<std::size_t>(i)] =
          SourcePos{1 + (i / kUnits) % kFilesPerUnit, 1 + (i * 7) % 1999, 1 + i % kUnits};
      descriptions_[static_cast<std::size_t>(i)] =
          "bench.exe!function_" + std::to_string(i) + "+0x4";
    }
    for (int b = 0; b < kHeapBlocks; ++b)
      mapped_[static_cast<std::size_t>(b)] = CodeAddress((b * 13) % kCodeRanges);
  }
  ~TableKernel() {
    if (event_) RemoveBkPt(static_cast<IDbkBkPt*>(event_));
  }
  TableKernel(const TableKernel&) = delete;
  TableKernel& operator=(const TableKernel&) = delete;

  // Owned by its process, which outlives every reference the package takes.
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = iid == IDbkProc::iid || iid == IUnknown::iid ? this : nullptr;
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override { return static_cast<ULONG>(--refs_); }

  HRESULT GetSourcePos(std::int32_t address, SourcePos* pos, std::int32_t* lineStart,
                       std::int32_t* lineLength) override {
    const std::uint32_t range = (static_cast<std::uint32_t>(address) - kCodeBase) / kRangeSize;
    const bool found = range < kCodeRanges;
    *pos = found ? positions_[range] : SourcePos{};
    if (lineStart)
      *lineStart = found ? kCodeBase + static_cast<std::int32_t>(range) * kRangeSize : 0;
    if (lineLength) *lineLength = found ? kRangeSize : 0;
    return S_OK;
  }
  HRESULT GetAddressText(std::int32_t address, char* text, std::int32_t size,
                         std::int32_t* status) override {
    const std::uint32_t offset = static_cast<std::uint32_t>(address) - kCodeBase;
    const std::uint32_t range = offset / kRangeSize;
    const std::string* description =
        range < kCodeRanges && offset % kRangeSize == 4 ? &descriptions_[range] : nullptr;
    if (size > 0) {
      const std::size_t n =
          description ? std::min(description->size(), static_cast<std::size_t>(size - 1)) : 0;
      if (n) std::memcpy(text, description->data(), n);
      text[n] = '\0';
    }
    *status = description ? 1 : 0;
    return S_OK;
  }
  HRESULT NewMVEvBkPt(IDbkBkPtClntOps* client, IDbkMVEvBkPt** breakpoint) override {
    if (event_) Fail("the table kernel makes one breakpoint");
    event_ = new TableEvent(client);
    event_->AddRef();  // the kernel's
    event_->AddRef();  // the caller's
    *breakpoint = event_;
    return S_OK;
  }
  HRESULT RemoveBkPt(IDbkBkPt* breakpoint) override {
    if (!event_ || breakpoint != static_cast<IDbkBkPt*>(event_)) return E_INVALIDARG;
    event_->LetGo();
    std::exchange(event_, nullptr)->Release();
    return S_OK;
  }
  HRESULT MapAddress(std::int32_t address, std::int32_t* mapped) override {
    const std::uint32_t offset = static_cast<std::uint32_t>(address) - kHeapBase;
    const std::uint32_t block = offset / 0x40;
    *mapped = block < kHeapBlocks && offset % 0x40 == 0x10 ? mapped_[block] : 0;
    return S_OK;
  }

  TableEvent* Event() const { return event_; }

 private:
  int refs_ = 0;
  std::array<SourcePos, kCodeRanges> positions_;
  std::array<std::string, kCodeRanges> descriptions_;
  std::array<std::int32_t, kHeapBlocks> mapped_;
  TableEvent* event_ = nullptr;
};

class TableProcess final : public TProcess {
 public:
  TableProcess() {
    for (int u = 1; u <= kUnits; ++u)
      units_.push_back(std::make_unique<TableLinkUnit>(u));
  }
  TComPtr<IDbkProc> GetDbkProcess() override { return TComPtr<IDbkProc>(&kernel_); }
  TLinkUnit* FindLinkUnit(std::int32_t unitId) override {
    return unitId >= 1 && unitId <= kUnits ? units_[static_cast<std::size_t>(unitId) - 1].get()
                                           : nullptr;
  }
  TDbkRet GetBytes(std::int32_t, int, void*, int* done) override {
    if (done) *done = 0;
    return TDbkRet::AccessDenied;
  }
  TDbkRet SetBytes(std::int32_t, int, const void*, int* done) override {
    if (done) *done = 0;
    return TDbkRet::AccessDenied;
  }
  void Raise(const Report& r) {
    if (!kernel_.Event()) Fail("the table kernel has no breakpoint");
    kernel_.Event()->Deliver(r);
  }

 private:
  TableKernel kernel_;
  std::vector<std::unique_ptr<TableLinkUnit>> units_;
};

// ---- sessions -----------------------------------------------------------------------------

// Which way a session's reports go.
enum class Path {
  Full,  // the simulated kernel, and the log window listening as in the IDE
  Own,   // the table kernel, and the window made (Hit asks it for its switches) but not
         // listening: no tree node is made
};

// The host with one debugged program, the line buffer and the log window as the IDE
// has them, and the program's error-event breakpoint attached.
class Session {
 public:
  Session(Path path, const sim::SimProgram& program, const std::vector<std::string>& files,
          int fileLines, int openFiles)
      : path_(path),
        process_(path == Path::Full
                     ? static_cast<TProcess*>(&host_.Debugger().StartProgram(program))
                     : &tables_) {
    std::vector<std::string> text;
    for (int i = 1; i <= fileLines; ++i)
      text.push_back("source line " + std::to_string(i));
    for (const std::string& f : files)
      host_.Editor().AddFile(f, text);
    for (int i = 0; i < openFiles && i < static_cast<int>(files.size()); ++i)
      host_.Editor().Open(files[static_cast<std::size_t>(i)]);
    MVLineBuffer = new TMVLineBuffer;
    TMarvoltLog* log = GetMarvoltLog();
    log->StopOnMVErrors = false;  // a storm: the program runs on
    if (path == Path::Own) {
      MVLineBuffer->EvLineAdded->Remove(TNotifyEvent(log, &TMarvoltLog::LineAdded));
      MVLineBuffer->EvChildAdded->Remove(TNotifyEvent(log, &TMarvoltLog::ChildLineAdded));
      MVLineBuffer->EvCleared->Remove(TNotifyEvent(log, &TMarvoltLog::LinesCleared));
    }
    breakpoint_ = new TBreakpointObject(process_);
    breakpoint_->RefCount = 1;
    breakpoint_->Attach();
  }
  ~Session() {
    DetachBreakpoint();
    ReleaseMarvoltLog();
    delete MVLineBuffer;
    MVLineBuffer = nullptr;
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Raise(const Report& r) {
    if (path_ == Path::Own) {
      tables_.Raise(r);
      return;
    }
    const sim::ErrorOutcome outcome =
        host_.Debugger().RaiseError(static_cast<sim::SimProcess&>(*process_), r.address, r.text);
    if (outcome.clientsCalled != 1) Fail("the kernel did not call the breakpoint");
  }

  void DetachBreakpoint() {
    if (!breakpoint_) return;
    breakpoint_->Detach();
    breakpoint_->Release();
    breakpoint_ = nullptr;
  }

  sim::HostEnvironment& Host() { return host_; }

 private:
  Path path_;
  sim::HostEnvironment host_;
  TableProcess tables_;
  TProcess* process_;
  TBreakpointObject* breakpoint_ = nullptr;
};

std::vector<std::string> ManyFiles() {
  std::vector<std::string> files;
  for (int u = 1; u <= kUnits; ++u)
    for (int f = 1; f <= kFilesPerUnit; ++f)
      files.push_back(SourceFile(u, f));
  return files;
}

// The figures of one size; each is seconds, or bytes, for the whole size.  Plain data,
// so that a process of its own can hand them back through a pipe.
struct Figures {
  int events = 0;
  double lines = 0;           // message lines filed by the events
  double ingest = 0;          // filing every event, Hit to tree node
  double baseline = 0;        // splitting and copying the same reports
  double bytes = 0;           // heap held after filing, per the whole log
  double textBytes = 0;       // of which the lines' texts
  double fillTree = 0;        // a new window over the full buffer
  double clearTree = 0;       // clear on run over the full tree
  double shutdown = 0;        // the window, then the buffer
  double shutdownWindow = 0;  //   of which the window
  double trackedLines = 0;    // lines of the one file
  double edits = 0;           // 1,000 edits above them, seconds per edit
  double viewSource = 0;      // seconds per ViewSource of the last line
  double copyLines = 0;       // lines of the one large report
  double copyIngest = 0;      // filing it
  double copy = 0;            // copying it
  double session = 0;         // the IDE's session: the events' script, read and run
  double showTree = 0;        // then show tree, one line per report
  double showTreeAll = 0;     // and show tree all, one line per node
  // The package's own share: the table kernel, no window listening (Path::Own).
  double ownIngest = 0;         // filing every event, Hit to the store, trackers included
  double trackerAdds = 0;       // the same trackers' adds, alone
  double ownBytes = 0;          // heap held after filing, trackers' items included
  double trackerBytes = 0;      // the trackers' items, alone
  double ownShutdown = 0;       // deleting the buffer
  double ownViewSource = 0;     // ViewSource with an editor that only takes the request
  double ownCopyIngest = 0;     // filing the large report
  double ownCopy = 0;           // gathering its text
  double copyReference = 0;     // the same texts gathered from arrays in order
  std::uint64_t digest = 0;     // of the store the events filed on the full path
  std::uint64_t ownDigest = 0;  // and over the table kernel
};

void KeepFastest(double& best, double seconds) {
  if (best == 0 || seconds < best) best = seconds;
}

// Filing events, memory, the window over the full buffer, clear on run, shutdown.
void MeasureEvents(int events, Figures& f) {
  const std::vector<Report> reports = EventReports(events, 12345);
  // Once per run, as the ingest it is held against: both get the same number of tries.
  std::size_t baselineLines = 0;
  KeepFastest(f.baseline, SplitAndCopy(reports, &baselineLines));

  auto* session = new Session(Path::Full, ManyFilesProgram(), ManyFiles(), 2000, 8);
  const std::size_t heapBefore = HeapInUse();
  Clock::time_point start = Clock::now();
  for (const Report& r : reports)
    session->Raise(r);
  KeepFastest(f.ingest, Since(start));
  const std::size_t heapAfter = HeapInUse();

  const int lines = StoreLineCount();
  Check(lines == events * kLinesPerEvent && baselineLines == static_cast<std::size_t>(lines),
        "the store holds " + std::to_string(lines) + " lines for " + std::to_string(events) +
            " events");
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

// The trackers the host keeps for the package, given the same items in the same order
// on their own: what the package's own share leaves out.  items holds, per line in
// filing order, its file's index among names and its line number.
void MeasureTrackersAlone(const std::vector<std::string>& names,
                          const std::vector<std::pair<int, int>>& items, Figures& f) {
  // The trackers themselves are the host's too: their bytes count with their items'.
  const std::size_t heapBefore = HeapInUse();
  std::vector<std::unique_ptr<TEdTracker>> trackers;
  trackers.reserve(names.size());
  for (const std::string& name : names) {
    trackers.push_back(std::make_unique<TEdTracker>(nullptr));
    trackers.back()->SetEditBuffer(FindEditBuffer(name));  // bound as the package's are
  }
  const Clock::time_point start = Clock::now();
  std::uintptr_t data = 1;
  for (const auto& [file, line] : items)
    trackers[static_cast<std::size_t>(file)]->Add(line, 1, reinterpret_cast<void*>(data++));
  KeepFastest(f.trackerAdds, Since(start));
  f.trackerBytes = static_cast<double>(HeapInUse() - heapBefore);
  for (auto& tracker : trackers)
    tracker->SetEditBuffer(nullptr);
}

void ListItems(TMVMessageLine* line, const std::vector<TMVFileEntry*>& entries,
               std::vector<std::pair<int, int>>& items) {
  const auto at = std::find(entries.begin(), entries.end(), line->FileEntry);
  items.emplace_back(static_cast<int>(at - entries.begin()), line->Line);
  for (int i = 0; i < line->GetChildCount(); ++i)
    ListItems(line->GetChild(i), entries, items);
}

// The package's own share of filing events and of filing the copy figure's report.
void MeasureOwn(int events, int detailLines, Figures& f) {
  {
    const std::vector<Report> reports = EventReports(events, 12345);
    Session session(Path::Own, ManyFilesProgram(), ManyFiles(), 2000, 8);
    const std::size_t heapBefore = HeapInUse();
    const Clock::time_point start = Clock::now();
    for (const Report& r : reports)
      session.Raise(r);
    KeepFastest(f.ownIngest, Since(start));
    f.ownBytes = static_cast<double>(HeapInUse() - heapBefore);
    const int lines = StoreLineCount();
    Check(lines == events * kLinesPerEvent, "over the table kernel the store holds " +
                                                std::to_string(lines) + " lines for " +
                                                std::to_string(events) + " events");
    Check(GetMarvoltLog()->mvTreeView->Items()->Count() == 0,
          "the window made nodes while not listening");
    f.lines = lines;
    f.textBytes = static_cast<double>(StoreTextBytes());
    f.ownDigest = StoreDigest();

    std::vector<TMVFileEntry*> entries;
    std::vector<std::string> names;
    for (int i = 0; i < MVLineBuffer->FileBuffer->Entries->Count(); ++i) {
      entries.push_back(MVLineBuffer->FileBuffer->GetEntry(i));
      names.push_back(entries.back()->FileName.str());
    }
    std::vector<std::pair<int, int>> items;
    items.reserve(static_cast<std::size_t>(lines));
    for (int i = 0; i < MVLineBuffer->GetCount(); ++i)
      ListItems(MVLineBuffer->GetLine(i), entries, items);

    session.DetachBreakpoint();
    ReleaseMarvoltLog();
    const Clock::time_point shutdown = Clock::now();
    delete MVLineBuffer;
    MVLineBuffer = nullptr;
    KeepFastest(f.ownShutdown, Since(shutdown));
    MeasureTrackersAlone(names, items, f);
  }
  {
    const Report report = LargeReport(detailLines);
    Session session(Path::Own, ManyFilesProgram(), ManyFiles(), 2000, 8);
    const Clock::time_point start = Clock::now();
    session.Raise(report);
    KeepFastest(f.ownCopyIngest, Since(start));
    Check(StoreLineCount() == detailLines + 1,
          "over the table kernel the large report was not filed whole");
  }
}

// The line that `line` becomes after the edits below, worked out on its own.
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

// ViewSource on the last line of a file that holds every line, after 1,000 edits above
// it, with the file open so that its tracker follows the edits.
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

// The copy's reference: the same texts in the same order with their depths, in arrays
// laid out one after the other (16-byte entries, each pointing to a 56-byte record,
// which points to its text behind an 8-byte header, rounded to 16 bytes as the heap
// rounds), gathered into a block as the copy gathers the package's lines, with the same
// asking ahead.  No list is walked and no package code runs: what it costs a line at
// each size is what the machine's memory asks of any copy of that size.
struct ReferenceText {
  std::uint32_t length;
  char chars[1];
};
struct ReferenceRecord {
  const ReferenceText* text;
  char rest[48];  // the rest of a line's 56 bytes
};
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

// Filing and copying one report with many detail lines.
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

// ---- the stand-in IDE's session path -----------------------------------------------------

// An output stream that keeps nothing: what a session shows is formatted as usual and
// only its characters and lines are counted, so that a large session holds no transcript.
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
  char failure[512] = {};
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

// What the session's heap grows by per event (some 3.4 KB measured), with room to spare.
constexpr std::size_t kSessionBytesPerEvent = 4096;

// The session's process is new, but the figures it is held against are taken in a warm
// heap (KeepFreedMemory): so its heap is grown and touched before the events run, in
// blocks the allocator keeps when they are freed.
void WarmHeap(std::size_t bytes) {
  constexpr std::size_t kBlock = 64 << 20;
  std::vector<void*> blocks;
  for (std::size_t done = 0; done < bytes; done += kBlock) {
    void* block = std::malloc(kBlock);
    if (!block) break;
    std::memset(block, 0, kBlock);
    blocks.push_back(block);
  }
  for (void* block : blocks)
    std::free(block);
}

SessionResult RunSession(int events, bool warm) {
  SessionResult result;
  auto fail = [&](const std::string& what) {
    std::snprintf(result.failure, sizeof result.failure, "%s", what.c_str());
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
    if (warm) WarmHeap(static_cast<std::size_t>(events) * kSessionBytesPerEvent);
    const Clock::time_point start = Clock::now();
    const ide::RunResult run = ide::Run(session, reader, {}, errors);
    result.events = Since(start);
    if (run != ide::RunResult::Finished) return fail("the events' script failed: " + errors.str());
    result.nodes = session.LogWindowPart<TTreeView>("mvTreeView").Items()->Count();
    result.tree = TimedCommand(session, sink, "show tree", &result.treeLines);
    result.treeAll = TimedCommand(session, sink, "show tree all", &result.treeAllLines);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return result;
}

// The session's figures checked and kept.
void KeepSession(int events, const SessionResult& result, Figures& f) {
  Check(result.failure[0] == '\0', std::string("the session: ") + result.failure);
  Check(result.nodes == events * kLinesPerEvent, "the session's tree has " +
                                                     std::to_string(result.nodes) + " nodes for " +
                                                     std::to_string(events) + " events");
  Check(result.treeLines == static_cast<std::size_t>(events) + 1 &&
            result.treeAllLines == static_cast<std::size_t>(result.nodes) + 1,
        "show tree drew " + std::to_string(result.treeLines) + " and show tree all " +
            std::to_string(result.treeAllLines) + " lines");
  KeepFastest(f.session, result.events);
  KeepFastest(f.showTree, result.tree);
  KeepFastest(f.showTreeAll, result.treeAll);
}

// The session runs in a process of its own: the IDE loads its package once per process,
// as the real one does, so each size needs a fresh one.  The process ends without the
// IDE's shutdown, which the figures above measure for the package.
void MeasureSession(int events, Figures& f) {
  int pipeEnds[2];
  Check(pipe(pipeEnds) == 0, "no pipe for the session's process");
  std::fflush(nullptr);
  const pid_t child = fork();
  Check(child >= 0, "the session's process could not be made");
  if (child == 0) {
    close(pipeEnds[0]);
    const SessionResult result = RunSession(events, true);
    const bool written = write(pipeEnds[1], &result, sizeof result) == sizeof result;
    _exit(written ? 0 : 1);
  }
  close(pipeEnds[1]);
  SessionResult result;
  const bool read = ::read(pipeEnds[0], &result, sizeof result) == sizeof result;
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  Check(read && WIFEXITED(status) && WEXITSTATUS(status) == 0,
        "the session's process ended without its figures");
  KeepSession(events, result, f);
}

// ---- the groups of figures, warm and cold ------------------------------------------------

enum class Group : int { Session, Events, Own, Navigation, Copy };
constexpr Group kGroups[] = {Group::Session, Group::Events, Group::Own, Group::Navigation,
                             Group::Copy};

const char* GroupName(Group g) {
  switch (g) {
    case Group::Session:
      return "session";
    case Group::Events:
      return "events";
    case Group::Own:
      return "own";
    case Group::Navigation:
      return "navigation";
    case Group::Copy:
      return "copy";
  }
  return "?";
}

// One run of a group.  Cold, the process is new and the session runs in it, on a heap
// that was never grown.
void RunGroup(Group g, int size, int copyLines, int repeats, bool cold, Figures& f) {
  switch (g) {
    case Group::Session:
      if (cold)
        KeepSession(size, RunSession(size, false), f);
      else
        MeasureSession(size, f);
      break;
    case Group::Events:
      MeasureEvents(size, f);
      break;
    case Group::Own:
      MeasureOwn(size, copyLines, f);
      break;
    case Group::Navigation:
      MeasureNavigation(size, repeats, f);
      break;
    case Group::Copy:
      MeasureCopy(copyLines, repeats, f);
      break;
  }
}

// Takes every figure `from` has and `into` lacks: each cold group fills only its own.
void TakeMissing(Figures& into, const Figures& from) {
  static_assert(std::is_trivially_copyable_v<Figures> && std::is_standard_layout_v<Figures>);
  constexpr std::size_t first = offsetof(Figures, lines);
  constexpr std::size_t end = offsetof(Figures, digest);
  static_assert((end - first) % sizeof(double) == 0, "the figures are doubles, side by side");
  auto* to = reinterpret_cast<unsigned char*>(&into);
  const auto* source = reinterpret_cast<const unsigned char*>(&from);
  for (std::size_t at = first; at < end; at += sizeof(double)) {
    double mine, theirs;
    std::memcpy(&mine, to + at, sizeof mine);
    std::memcpy(&theirs, source + at, sizeof theirs);
    if (mine == 0) std::memcpy(to + at, &theirs, sizeof theirs);
  }
  if (!into.digest) into.digest = from.digest;
  if (!into.ownDigest) into.ownDigest = from.ownDigest;
}

// The benchmark runs itself again for one group at one size and hands its figures back
// through a pipe: a process started afresh, whose heap has held nothing yet, so every
// block the run needs is carved and faulted in for the first time, as in an IDE that
// has just started.  (A forked process would inherit the warm heap.)
Figures RunCold(Group g, int size, int copyLines) {
  int ends[2];
  Check(pipe(ends) == 0, "no pipe for a cold run");
  std::fflush(nullptr);
  const pid_t child = fork();
  Check(child >= 0, "a cold run's process could not be made");
  if (child == 0) {
    close(ends[0]);
    std::string args[] = {"mv_bench",
                          "--cold-child",
                          std::to_string(static_cast<int>(g)),
                          std::to_string(size),
                          std::to_string(copyLines),
                          std::to_string(ends[1])};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                    args[4].data(), args[5].data(), nullptr};
    execv("/proc/self/exe", argv);
    _exit(127);
  }
  close(ends[1]);
  Figures f;
  auto* into = reinterpret_cast<char*>(&f);
  std::size_t got = 0;
  while (got < sizeof f) {
    const ssize_t n = ::read(ends[0], into + got, sizeof f - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  Check(got == sizeof f && WIFEXITED(status) && WEXITSTATUS(status) == 0,
        std::string("the cold run of ") + GroupName(g) + " at " + std::to_string(size) +
            " events ended without its figures");
  return f;
}

int ColdChild(char** argv) {
  const int group = std::atoi(argv[2]);
  const int size = std::atoi(argv[3]);
  const int copyLines = std::atoi(argv[4]);
  const int fd = std::atoi(argv[5]);
  if (group < 0 || group > static_cast<int>(Group::Copy) || size <= 0 || copyLines <= 0)
    Fail("a cold run needs a group, a size and a copy size");
  KeepFreedMemory();
  Figures f;
  f.events = size;
  RunGroup(static_cast<Group>(group), size, copyLines, 1, true, f);
  const char* from = reinterpret_cast<const char*>(&f);
  for (std::size_t done = 0; done < sizeof f;) {
    const ssize_t n = write(fd, from + done, sizeof f - done);
    if (n <= 0) return 1;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// ---- the table -------------------------------------------------------------------------

// 10000 as "10k", 1000000 as "1M", for the columns' heads.
std::string Short(int n) {
  if (n % 1000000 == 0) return std::to_string(n / 1000000) + "M";
  if (n % 1000 == 0) return std::to_string(n / 1000) + "k";
  return std::to_string(n);
}

struct Row {
  const char* figure;
  const char* unit;
  std::function<double(const Figures&)> value;
  bool perLine;  // a cost, whose scaling is reported
};

// The package's own time for the events: over the table kernel, less the trackers.
double OwnIngest(const Figures& f) {
  return f.ownIngest - f.trackerAdds;
}

double OwnBytes(const Figures& f) {
  return f.ownBytes - f.trackerBytes;
}

void PrintValue(double v) {
  if (!std::isfinite(v) || v <= 0)
    std::printf(" %10s", "-");
  else
    std::printf(v >= 100 ? " %10.0f" : " %10.2f", v);
}

void PrintTable(const std::vector<Figures>& warm, const std::vector<Figures>& cold) {
  const char* const kOwn = "  package's own";
  const std::vector<Row> rows = {
      {"ingest, Hit to tree node", "lines/s", [](const Figures& f) { return f.lines / f.ingest; },
       false},
      {kOwn, "lines/s", [](const Figures& f) { return f.lines / OwnIngest(f); }, false},
      {"ingest, per line", "ns/line", [](const Figures& f) { return 1e9 * f.ingest / f.lines; },
       true},
      {kOwn, "ns/line", [](const Figures& f) { return 1e9 * OwnIngest(f) / f.lines; }, true},
      {"    host's trackers, taken out", "ns/line",
       [](const Figures& f) { return 1e9 * f.trackerAdds / f.lines; }, true},
      {"baseline: split and copy", "ns/line",
       [](const Figures& f) { return 1e9 * f.baseline / f.lines; }, true},
      {"ingest / baseline", "ratio", [](const Figures& f) { return f.ingest / f.baseline; }, false},
      {kOwn, "ratio", [](const Figures& f) { return OwnIngest(f) / f.baseline; }, false},
      {"memory held per line", "bytes/line", [](const Figures& f) { return f.bytes / f.lines; },
       true},
      {kOwn, "bytes/line", [](const Figures& f) { return OwnBytes(f) / f.lines; }, true},
      {"  of which its text", "bytes/line", [](const Figures& f) { return f.textBytes / f.lines; },
       false},
      {"  beyond its text", "bytes/line",
       [](const Figures& f) { return (f.bytes - f.textBytes) / f.lines; }, true},
      {kOwn, "bytes/line", [](const Figures& f) { return (OwnBytes(f) - f.textBytes) / f.lines; },
       true},
      {"    host's trackers, taken out", "bytes/line",
       [](const Figures& f) { return f.trackerBytes / f.lines; }, true},
      {"navigation: lines in the file", "lines", [](const Figures& f) { return f.trackedLines; },
       false},
      {"navigation: an edit above them", "us/edit", [](const Figures& f) { return 1e6 * f.edits; },
       true},
      {"navigation: ViewSource, last line", "us/call",
       [](const Figures& f) { return 1e6 * f.viewSource; }, true},
      {kOwn, "us/call", [](const Figures& f) { return 1e6 * f.ownViewSource; }, true},
      {"copy: lines of the report", "lines", [](const Figures& f) { return f.copyLines; }, false},
      {"copy: filing the report", "ns/line",
       [](const Figures& f) { return 1e9 * f.copyIngest / f.copyLines; }, true},
      {kOwn, "ns/line", [](const Figures& f) { return 1e9 * f.ownCopyIngest / f.copyLines; }, true},
      {"copy: the report to the clipboard", "ns/line",
       [](const Figures& f) { return 1e9 * f.copy / f.copyLines; }, true},
      {kOwn, "ns/line", [](const Figures& f) { return 1e9 * f.ownCopy / f.copyLines; }, true},
      {"  reference: the texts from arrays", "ns/line",
       [](const Figures& f) { return 1e9 * f.copyReference / f.copyLines; }, true},
      {"  package's own over the reference", "ratio",
       [](const Figures& f) { return f.ownCopy / f.copyReference; }, true},
      {"session: error event, script to tree", "us/event",
       [](const Figures& f) { return 1e6 * f.session / f.events; }, true},
      {"  over the package's ingest of it", "ratio",
       [](const Figures& f) { return f.session / f.ingest; }, false},
      {"session: show tree, per report", "ns/line",
       [](const Figures& f) { return 1e9 * f.showTree / f.events; }, true},
      {"session: show tree all, per node", "ns/line",
       [](const Figures& f) { return 1e9 * f.showTreeAll / f.lines; }, true},
      {"new window over the buffer", "ns/line",
       [](const Figures& f) { return 1e9 * f.fillTree / f.lines; }, true},
      {"clear on run, the full tree", "ns/line",
       [](const Figures& f) { return 1e9 * f.clearTree / f.lines; }, true},
      {"shutdown: window and buffer", "ns/line",
       [](const Figures& f) { return 1e9 * f.shutdown / f.lines; }, true},
      {"  of which the window", "ns/line",
       [](const Figures& f) { return 1e9 * f.shutdownWindow / f.lines; }, true},
      {kOwn, "ns/line", [](const Figures& f) { return 1e9 * f.ownShutdown / f.lines; }, true},
  };
  std::printf("\n%-36s %-10s", "figure", "unit");
  for (const Figures& f : warm) {
    std::printf(" %10s", (Short(f.events) + " warm").c_str());
    std::printf(" %10s", (Short(f.events) + " cold").c_str());
  }
  for (std::size_t i = 1; i < warm.size(); ++i)
    std::printf(" %9s", (Short(warm[i].events) + "/" + Short(warm[i - 1].events)).c_str());
  std::printf("\n");
  for (const Row& row : rows) {
    std::printf("%-36s %-10s", row.figure, row.unit);
    for (std::size_t i = 0; i < warm.size(); ++i) {
      PrintValue(row.value(warm[i]));
      PrintValue(row.value(cold[i]));
    }
    for (std::size_t i = 1; row.perLine && i < warm.size(); ++i)
      std::printf(" %9.2f", row.value(warm[i]) / row.value(warm[i - 1]));
    std::printf("\n");
  }
  std::printf("\nwarm: the fastest of the runs in one process, whose heap keeps what it freed;");
  std::printf("\ncold: one run in a process started afresh for that group of figures (the");
  std::printf("\n  benchmark runs itself again), whose heap grows and is faulted in as it goes.");
  if (warm.size() > 1)
    std::printf(
        "\nscaling (the columns a/b, warm): the per-line (or per-call, per-event) cost at a size"
        "\n  over that at the size before it; 1.0 is flat.  The copy figure's report has lines of"
        "\n  its own, as the table says.");
  std::printf(
      "\nmemory: growth of glibc's heap in use (mallinfo2 uordblks + hblkhd) while the events"
      "\n  were filed, over the lines filed: the lines, their children lists and texts, tree"
      "\n  nodes, tracker items, file entries and the window's map of nodes; the report texts"
      "\n  are not counted."
      "\npackage's own: the same reports filed over a kernel of tables made in the benchmark"
      "\n  (source positions, descriptions and mappings found by arithmetic on the address, in"
      "\n  arrays made before the clock starts; the link units' names made once), with the log"
      "\n  window made but listening to nothing, so that no tree node (the component"
      "\n  library's) is made; the host's trackers are then given the same items in the same"
      "\n  order on their own, and their time and bytes are taken out.  What stays is the"
      "\n  package's code and the library code its own data runs (its texts' strings, its"
      "\n  child lists, the host's events sent with nobody listening).  The store it files is"
      "\n  checked to be the simulated kernel's, line for line.  ViewSource's own share asks an"
      "\n  editor that only takes the request (the tracker's lookup stays in it); the copy's,"
      "\n  the block gathered from the lines without the command's way through the tree and"
      "\n  the clipboard; shutdown's, the buffer alone, without a window.  An edit runs only"
      "\n  the host's trackers, and the session, the tree's views, the new window and clear on"
      "\n  run are the stand-in IDE's and the component library's work over the package's"
      "\n  lines: they have no separate share."
      "\ncopy reference: the copied report's texts and depths in arrays laid out in order"
      "\n  (16-byte entries pointing to 56-byte records pointing to their texts), gathered"
      "\n  as the package gathers its lines; no package code: what memory asks of a copy"
      "\n  of that size on this machine.\n");
}

struct Options {
  bool quick = false;
  int reps = 0;  // 0: as many as suit the size
  std::vector<int> sizes{10000, 100000, 1000000};
  std::vector<int> copyLines;  // empty: three tenths of each size
  std::vector<Group> groups{std::begin(kGroups), std::end(kGroups)};
  bool cold = true;

  int RepsAt(int size) const {
    if (reps > 0) return reps;
    if (quick) return 1;
    return std::clamp(2000000 / size, 2, 5);
  }
};

std::vector<int> ParseSizes(const char* option, const std::string& list) {
  std::vector<int> sizes;
  for (std::size_t at = 0; at <= list.size();) {
    std::size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    const std::string item = list.substr(at, comma - at);
    char* end = nullptr;
    const long n = std::strtol(item.c_str(), &end, 10);
    if (item.empty() || *end != '\0' || n <= 0 || n > 10000000)
      Fail(std::string(option) + ": \"" + item + "\" is not a size from 1 to 10000000");
    sizes.push_back(static_cast<int>(n));
    at = comma + 1;
  }
  std::sort(sizes.begin(), sizes.end());
  return sizes;
}

std::vector<Group> ParseGroups(const std::string& list) {
  std::vector<Group> groups;
  for (std::size_t at = 0; at <= list.size();) {
    std::size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    const std::string name = list.substr(at, comma - at);
    const Group* g = std::find_if(std::begin(kGroups), std::end(kGroups),
                                  [&](Group k) { return name == GroupName(k); });
    if (g == std::end(kGroups))
      Fail("--only: \"" + name + "\" is none of session, events, own, navigation, copy");
    groups.push_back(*g);
    at = comma + 1;
  }
  return groups;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      o.quick = true;
    } else if (arg == "--sizes" && i + 1 < argc) {
      o.sizes = ParseSizes("--sizes", argv[++i]);
    } else if (arg == "--copy-lines" && i + 1 < argc) {
      o.copyLines = ParseSizes("--copy-lines", argv[++i]);
    } else if (arg == "--reps" && i + 1 < argc) {
      o.reps = std::atoi(argv[++i]);
      if (o.reps < 1 || o.reps > 100) Fail("--reps: give a count from 1 to 100");
    } else if (arg == "--only" && i + 1 < argc) {
      o.groups = ParseGroups(argv[++i]);
    } else if (arg == "--warm") {
      o.cold = false;
    } else {
      Fail("unknown argument \"" + arg +
           "\" (--quick, --sizes A,B,..., --copy-lines A,B,..., --reps N, --only G,..., --warm)");
    }
  }
  if (o.quick) o.sizes.resize(1);
  if (o.copyLines.empty()) {
    for (int size : o.sizes)
      o.copyLines.push_back(std::max(1, size / 10 * 3));
  } else if (o.quick) {
    o.copyLines.resize(1);
  }
  if (o.copyLines.size() != o.sizes.size())
    Fail("--copy-lines: give one report size for each of the " + std::to_string(o.sizes.size()) +
         " sizes");
  for (int lines : o.copyLines) {
    const std::size_t length = LargeReport(lines).text.size();
    if (length > static_cast<std::size_t>(kMVMaxReportLength))
      Fail("--copy-lines: a report of " + std::to_string(lines) + " detail lines takes " +
           std::to_string(length) + " characters, more than the " +
           std::to_string(kMVMaxReportLength) + " a report is read to");
  }
  return o;
}

void CheckSameStore(const Figures& f, const char* how) {
  Check(f.digest != 0 && f.digest == f.ownDigest,
        std::string("over the table kernel the store differs from the simulated kernel's (") + how +
            " run at " + std::to_string(f.events) + " events)");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--cold-child") == 0) return ColdChild(argv);
  const Options options = ParseOptions(argc, argv);
  KeepFreedMemory();
  const Clock::time_point began = Clock::now();
  std::vector<Figures> warm, cold;
  for (std::size_t at = 0; at < options.sizes.size(); ++at) {
    const int size = options.sizes[at];
    const int copyLines = options.copyLines[at];
    Figures f;
    f.events = size;
    const int reps = options.RepsAt(size);
    for (int rep = 0; rep < reps; ++rep) {
      std::fprintf(stderr, "mv_bench: %d events, run %d of %d\n", size, rep + 1, reps);
      const int repeats = options.quick ? 1 : 5;
      for (Group g : options.groups)
        RunGroup(g, size, copyLines, repeats, false, f);
    }
    if (f.digest && f.ownDigest) CheckSameStore(f, "a warm");
    warm.push_back(f);
    Figures c;
    c.events = size;
    if (options.cold) {
      std::fprintf(stderr, "mv_bench: %d events, cold\n", size);
      for (Group g : options.groups)
        TakeMissing(c, RunCold(g, size, copyLines));
      if (c.digest && c.ownDigest) CheckSameStore(c, "a cold");
    }
    cold.push_back(c);
  }
  PrintTable(warm, cold);
  std::printf("\nthe whole run took %.0f s\n", Since(began));
  return 0;
}
