#include "capture/Mvbkpt.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "capture/Mvformat.h"
#include "capture/Mvresourcestrings.h"
#include "logwindow/Mvlog.h"
#include "store/Mvline.h"
#include "vcl/SysUtils.h"

namespace {

// Copies src into a buffer of size characters, cut to size - 1 and always terminated.
void CopyBounded(char* dest, int size, const char* src) {
  std::size_t length = std::strlen(src);
  std::size_t room = static_cast<std::size_t>(size) - 1;
  if (length > room) length = room;
  std::memcpy(dest, src, length);
  dest[length] = '\0';
}

}  // namespace

TDbkMVEvBreakpoint::TDbkMVEvBreakpoint(TProcess* process) : Process(process) {}

TDbkMVEvBreakpoint::~TDbkMVEvBreakpoint() {
  EvBkPt.Reset();
}

void TDbkMVEvBreakpoint::Attach() {
  TComPtr<IDbkProc> proc = Process->GetDbkProcess();
  if (!proc) return;
  TComPtr<IDbkBkPtClntOps> client(this);
  proc->NewMVEvBkPt(client.get(), EvBkPt.ReleaseAndGetAddressOf());
  // The view the breakpoint was made through is kept for its removal, which must not
  // fail for want of memory: a host need not take back a breakpoint left to it.
  if (EvBkPt) attachedThrough_ = std::move(proc);
}

void TDbkMVEvBreakpoint::Detach() {
  // From here on the breakpoint serves nobody, whether or not the kernel takes it back:
  // the process is ending, and an event still on its way must not reach into it.
  detached_ = true;
  // Detaching runs where a process goes away or the module does, and must not fail
  // there.
  const TComPtr<IDbkProc> proc = std::move(attachedThrough_);
  try {
    TComPtr<IDbkBkPt> breakpoint;
    if (EvBkPt) EvBkPt.As(breakpoint);
    if (proc && breakpoint) proc->RemoveBkPt(breakpoint.get());
  } catch (...) {
  }
}

HRESULT TDbkMVEvBreakpoint::Hit(IDbkBkPt* breakpoint, IDbkThread* thread, int* stop) {
  TComPtr<IDbkThread> holdThread(thread);
  if (stop) *stop = 0;
  // Once the commands module is gone (the IDE is ending, and the kernel could not take
  // this breakpoint back) there is no log to file in and no window to ask; once the
  // breakpoint is detached its process is ending.  Either way the program runs on.
  if (!MVLineBuffer || detached_) return S_OK;
  // Nothing may escape into the kernel: a report that cannot be filed in full keeps
  // what was filed, an event-log line that cannot be written is left out, and the
  // event is still answered.
  try {
    // The kernel may deliver an event from inside NewMVEvBkPt, before it has handed the
    // breakpoint over: the event is then read from the breakpoint it hit.
    TComPtr<IDbkMVEvBkPt> event = EvBkPt;
    if (!event && breakpoint) TComPtr<IDbkBkPt>(breakpoint).As(event);
    EventInfo info;  // zeroed: a failed GetEventInfo reads as an empty report
    if (event) event->GetEventInfo(&info);
    try {
      FileReport(event.get(), info);
    } catch (...) {
    }
    TMarvoltLog* log = GetMarvoltLog();
    // Without a place for the answer the process cannot be stopped, so nothing may wait
    // for a stop: no window at some later one, no line saying it stopped here.
    const int decision = stop && log->StopOnMVErrors ? 1 : 0;
    if (stop) *stop = decision;
    if (decision) {
      log->ShowOnStop = true;
      if (Debugger->LogBreakpointMessages()) WriteEventLogLine(info.Address);
    }
  } catch (...) {
  }
  return S_OK;
}

namespace {
// The line the package adds at the end of a report it could not read whole: a detail
// line of the report, so that it stays with what was read.
constexpr std::size_t kCutNoteRoom = 96;
// The most a breakpoint keeps, between reports, of what it read the last one in.
constexpr std::size_t kKeptScratch = std::size_t{64} << 10;

// Put where the kernel is to write the last character it announced, so that whether it
// wrote there is known: no report holds this character.
constexpr char kUnwritten = '\x01';

std::size_t CutNote(char* at, bool atNul, std::uint64_t leftOut) {
  const char* const bytes = leftOut == 1 ? "byte" : "bytes";
  const auto count = static_cast<unsigned long long>(leftOut);
  const int n =
      atNul ? std::snprintf(at, kCutNoteRoom, " (report stops at a NUL: %llu %s left out)\r\n",
                            count, bytes)
            : std::snprintf(at, kCutNoteRoom, " (report cut at %d MiB: %llu %s left out)\r\n",
                            kMVMaxReportLength >> 20, count, bytes);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}
}  // namespace

void TDbkMVEvBreakpoint::FileReport(IDbkMVEvBkPt* event, const EventInfo& info) {
  if (!event || info.TextLength <= 0) return;  // an empty report files nothing
  const auto announced = static_cast<std::size_t>(info.TextLength);
  const std::size_t length = std::min(announced, static_cast<std::size_t>(kMVMaxReportLength));
  Scratch own;
  Scratch& scratch = scratch_.busy ? own : scratch_;
  struct InUse {
    Scratch& scratch;
    explicit InUse(Scratch& s) : scratch(s) { scratch.busy = true; }
    ~InUse() {
      scratch.busy = false;
      // What a long report took is not kept for the short ones after it.
      if (scratch.capacity > kKeptScratch) scratch = Scratch();
    }
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;
  } inUse(scratch);
  // With room behind the text for the line that says the report was cut.
  const std::size_t room = length + 1 + kCutNoteRoom;
  if (scratch.capacity < room) {
    std::unique_ptr<char[]> grown(new (std::nothrow) char[room]);
    if (!grown) return;
    scratch.text = std::move(grown);
    scratch.capacity = room;
  }
  char* const text = scratch.text.get();
  // Zeroed, so a kernel that writes less than it announced leaves a terminated text.
  std::memset(text, 0, length + 1);
  text[length - 1] = kUnwritten;
  event->GetEventText(text, static_cast<std::int32_t>(length));
  text[length] = '\0';
  const bool endWritten = text[length - 1] != kUnwritten;
  if (!endWritten) text[length - 1] = '\0';
  // A report not read whole (longer than the longest a report can be, or stopping at a
  // NUL before the length the kernel gave) keeps the whole lines that were read and says
  // how much was left out, so that no line is shown cut as if it were whole.  NULs the
  // kernel wrote from the text's end to the end of the length it gave are no cut: such a
  // kernel counts its text's NUL in the length, or pads the text to it.
  const std::size_t got = std::strlen(text);
  const bool paddedToItsLength =
      endWritten && length == announced &&
      std::all_of(text + got, text + length, [](char c) { return c == '\0'; });
  if (got < announced && !paddedToItsLength) {
    std::size_t keep = 0;
    for (std::size_t i = got; i >= 2 && keep == 0; --i)
      if (text[i - 2] == '\r' && text[i - 1] == '\n') keep = i;
    const std::size_t note = CutNote(text + keep, got < length, announced - keep);
    text[keep + note] = '\0';
  }
  TMVReportRecord first{};
  if (!ParseReport(text, &first, info.Address)) return;
  // The records go back whatever becomes of the lines: what was filed stays filed.
  struct Records {
    TMVReportRecord& first;
    ~Records() { FreeReportRecords(&first); }
  } records{first};
  BuildMessageLines(&first);
}

void TDbkMVEvBreakpoint::WriteEventLogLine(int address) {
  AnsiString fileName;
  int line = 0;
  AnsiString format = LoadResString(&_MV_LOG_BREAKPOINT);
  const bool located = LookupSource(Process->GetDbkProcess().get(), address, fileName, &line);
  std::string pattern = format.str();
  if (!located) {
    // Without a source position the line names the address alone: the format up to
    // its address conversion, ended with a full stop.
    std::size_t at = pattern.find("%p");
    if (at == std::string::npos) return;
    pattern = pattern.substr(0, at + 2) + ".";
    line = 0;
  }
  char text[kMVEventLogLineSize];
  FormatBounded(text, kMVEventLogLineSize, pattern.c_str(),
                {TFormatArg::Str(HexDisplayPrefix.c_str()),
                 TFormatArg::Ptr(static_cast<std::uint32_t>(address)),
                 TFormatArg::Str(fileName.c_str()), TFormatArg::Int(line)});
  if (text[0] == '\0') return;  // nothing to say: the resource is missing
  Debugger->AddLogStrPID(text, Process);
}

HRESULT TDbkMVEvBreakpoint::Notify(std::intptr_t, std::intptr_t) {
  return S_OK;
}

bool TDbkMVEvBreakpoint::LookupSource(IDbkProc* Proc, int Address, AnsiString& FileName,
                                      int* Line) {
  SourcePos pos;
  std::int32_t lineStart = 0, lineLength = 0;
  if (Proc) Proc->GetSourcePos(Address, &pos, &lineStart, &lineLength);
  if (pos.FileIndex == 0) return false;
  if (TLinkUnit* unit = Process->FindLinkUnit(pos.UnitId)) {
    // The name as the unit hands it out, the same string every time, so that its file's
    // entry is found by the string alone; only a name the file-name buffer would cut
    // (at a NUL it holds, or at its size) is a string of its own.
    FileName = unit->GetFileName(pos.FileIndex);
    const std::size_t length = strnlen(FileName.c_str(), kMVFileNameSize);
    if (length != static_cast<std::size_t>(FileName.Length()) || length == kMVFileNameSize) {
      char cut[kMVFileNameSize];
      CopyBounded(cut, kMVFileNameSize, FileName.c_str());
      FileName = AnsiString(cut);
    }
  } else {
    FileName = AnsiString();
  }
  *Line = pos.Line;
  return true;
}

void TDbkMVEvBreakpoint::ResolveAddressText(IDbkProc* Proc, TMVReportRecord* Record) {
  char* text = Record->Text;
  if (text[0] != '0' || text[1] != 'x') return;
  const std::size_t capacity = std::strlen(text);
  if (char* blank = std::strchr(text, ' ')) *blank = '\0';
  const int number = ReadReportNumber(text);
  if (number == 0 || !Proc) return;

  std::int32_t mapped = 0;
  Proc->MapAddress(number, &mapped);
  const std::int32_t described = mapped != 0 ? mapped : number;

  char description[kMVAddressTextSize];
  description[0] = '\0';
  std::int32_t status = 0;
  Proc->GetAddressText(described, description, kMVAddressTextSize, &status);
  description[kMVAddressTextSize - 1] = '\0';  // whatever the kernel wrote, it ends here
  if (status != 1 || description[0] == '\0') return;
  if (ReadReportNumber(description) == number) return;  // says no more than the line did
  // A message line is one line: a line break in the description is shown as a blank.
  const std::size_t length = std::strlen(description);
  if (std::memchr(description, '\r', length) || std::memchr(description, '\n', length))
    std::replace_if(
        description, description + length, [](char c) { return c == '\r' || c == '\n'; }, ' ');
  ReplaceReportText(Record, capacity, description, length);
}

void TDbkMVEvBreakpoint::BuildMessageLines(TMVReportRecord* First) {
  // One view of the process serves every kernel call of the report, rather than one a
  // call (two a line); the kernel's answers are the same through any view.
  TComPtr<IDbkProc> proc = Process->GetDbkProcess();
  TMVMessageLine* latestTop = nullptr;
  TMVMessageLine* latestDetail = nullptr;
  AnsiString fileName;
  int line = -1;
  for (TMVReportRecord* record = First; record; record = record->Next) {
    int level = record->Level;
    if (level < 0 || level > 2) continue;  // deeper levels are not shown
    // The position always comes from the value, before the text is resolved: a detail
    // line carries the error address, a call-stack line the address it begins with.
    if (!LookupSource(proc.get(), record->Value, fileName, &line)) {
      fileName = AnsiString();
      line = -1;
    }
    if (level > 0) ResolveAddressText(proc.get(), record);
    // A line without the parent its level calls for goes one level up (and further, if
    // need be), so that no line of the report is lost.
    if (level == 2 && !latestDetail) level = 1;
    if (level == 1 && !latestTop) level = 0;
    auto* message = new TMVMessageLine(fileName, line, record->Value, record->Text, level > 0);
    switch (level) {
      case 0:
        latestTop = message;
        break;
      case 1:
        latestTop->AddChild(message);
        latestDetail = message;
        break;
      default:
        latestDetail->AddChild(message);
        break;
    }
  }
}
