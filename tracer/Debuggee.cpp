#include "tracer/Debuggee.h"

#include <algorithm>
#include <cstdint>

namespace tracer {

namespace {

std::uint32_t Clamp32(std::uint64_t value) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, UINT32_MAX));
}

}  // namespace

std::unique_ptr<Debuggee> Debuggee::Start(const DebuggeeOptions& options) {
  return std::unique_ptr<Debuggee>(new Debuggee(Process::Start(options.start), options));
}

Debuggee::Debuggee(std::unique_ptr<Process> process, const DebuggeeOptions& options)
    : process_(std::move(process)),
      cacheLookups_(options.cacheLookups),
      readAhead_(options.readAhead),
      tables_(options.tables),
      debugInfo_(std::make_unique<DebugInfo>(process_->Pid(), process_->GetWidth(), 1, tables_)),
      windows_(process_->GetWidth()) {
  debugInfo_->SetCaching(cacheLookups_);
  SyncWindows();
}

void Debuggee::Continue() {
  trap_.reset();
  report_.reset();
  // While the program runs, the debugger has nothing else to do.  Not before the
  // run-time's announcement: until then the dynamic loader has loaded no library, and at
  // the announcement the modules are read again, which would wait for the reader.
  if (readAhead_ && seenRuntimeTrap_) debugInfo_->StartReadingAhead();
  process_->Continue();
}

ProcessEvent Debuggee::WaitForEvent(Process::Clock::time_point deadline, int interruption) {
  ProcessEvent event = process_->WaitForEvent(deadline, interruption);
  AfterStop(event);
  return event;
}

ProcessEvent Debuggee::Pause() {
  ProcessEvent event = process_->Pause();
  AfterStop(event);
  return event;
}

ProcessEvent Debuggee::Kill() {
  trap_.reset();
  report_.reset();
  return process_->Kill();
}

void Debuggee::AfterStop(const ProcessEvent& event) {
  if (IsEnd(event)) return;
  if (process_->ImageGeneration() != imageGeneration_) {
    // The program exec'd: a new image with new modules, perhaps of another width.  Its
    // units are numbered on from the old image's, so that no id names two units.
    imageGeneration_ = process_->ImageGeneration();
    const int nextUnitId = debugInfo_->NextUnitId();
    debugInfo_.reset();
    debugInfo_ =
        std::make_unique<DebugInfo>(process_->Pid(), process_->GetWidth(), nextUnitId, tables_);
    debugInfo_->SetCaching(cacheLookups_);
    windows_ = AddressWindows(process_->GetWidth());
    windowsGeneration_ = -1;
    seenRuntimeTrap_ = false;
  }
  debugInfo_->AllowRefreshOnMiss();
  if (event.kind == EventKind::RuntimeTrap) {
    // The run-time is running, so the dynamic loader has mapped the program's libraries.
    if (!seenRuntimeTrap_) debugInfo_->Refresh();
    seenRuntimeTrap_ = true;
    trap_ = event;
  }
  SyncWindows();
}

void Debuggee::SyncWindows() {
  if (windowsGeneration_ == debugInfo_->Generation()) return;
  windows_.Update(debugInfo_->Modules());
  windowsGeneration_ = debugInfo_->Generation();
}

std::optional<std::uint32_t> Debuggee::WindowOf(std::uint64_t real) {
  // An address outside the known modules may lie in a library loaded since they were
  // read; looking its module up reads them again once per stop.
  debugInfo_->ModuleAt(real);
  SyncWindows();
  return windows_.ToWindow(real);
}

std::optional<TrapInfo> Debuggee::CurrentTrap() {
  if (!trap_ || process_->State() != ProcessState::Stopped) return std::nullopt;
  const mv_event& raw = trap_->runtime;
  TrapInfo info;
  info.kind = raw.kind;
  info.thread = trap_->thread;
  if (raw.kind == MV_EVENT_ERROR) info.address = WindowOf(raw.address).value_or(0);
  info.srcpath = WindowOf(raw.srcpath).value_or(0);
  info.srcpathSize = Clamp32(raw.srcpath_size);
  return info;
}

const std::string& Debuggee::CurrentReport() {
  static const std::string kNone;
  if (!trap_ || trap_->runtime.kind != MV_EVENT_ERROR) return kNone;
  if (!report_) {
    std::size_t length = static_cast<std::size_t>(
        std::min<std::uint64_t>(trap_->runtime.text_length, kMaxReportLength));
    std::string text(length, '\0');
    MemoryResult read = process_->Read(trap_->runtime.text, text.data(), length);
    // What could be read is kept: a report cut short is still worth filing.
    text.resize(read.done);
    report_ = Rewrite(text);
  }
  return *report_;
}

std::optional<SourcePos32> Debuggee::SourcePos(std::uint32_t address) {
  const std::optional<InlineFrame> inlined = windows_.InlineFrameAt(address);
  std::optional<std::uint64_t> real = inlined ? inlined->real : windows_.ToReal(address);
  if (!real) return std::nullopt;
  std::optional<LinePosition> position =
      debugInfo_->SourcePosition(*real, inlined ? inlined->depth : 0);
  SyncWindows();
  if (!position) return std::nullopt;
  SourcePos32 pos;
  pos.fileIndex = position->fileIndex;
  pos.line = position->line;
  pos.unitId = position->unitId;
  if (inlined) {
    pos.lineStart = address;
  } else {
    pos.lineStart = windows_.ToWindow(position->lineStart).value_or(0);
    pos.lineLength = Clamp32(position->lineLength);
  }
  return pos;
}

const LinkUnit* Debuggee::FindLinkUnit(std::int32_t unitId) const {
  return debugInfo_->FindLinkUnit(unitId);
}

std::optional<std::string> Debuggee::AddressText(std::uint32_t address) {
  const std::optional<InlineFrame> inlined = windows_.InlineFrameAt(address);
  std::optional<std::uint64_t> real = inlined ? inlined->real : windows_.ToReal(address);
  if (!real) return std::nullopt;
  std::optional<std::string> text = debugInfo_->Describe(*real, inlined ? inlined->depth : 0);
  SyncWindows();
  return text;
}

template <class Access>
MemoryResult Debuggee::InWindow(std::uint32_t address, std::size_t count, Access access) {
  std::optional<std::uint64_t> real = windows_.ToReal(address);
  if (!real) return {MemoryStatus::AccessRefused, 0};
  std::size_t inside =
      static_cast<std::size_t>(std::min<std::uint64_t>(count, windows_.RoomFrom(address)));
  MemoryResult result = access(*real, inside);
  if (result.status == MemoryStatus::Ok && inside < count)
    result.status = MemoryStatus::AccessRefused;
  return result;
}

MemoryResult Debuggee::Read(std::uint32_t address, void* buffer, std::size_t count) {
  return InWindow(address, count, [&](std::uint64_t real, std::size_t inside) {
    return process_->Read(real, buffer, inside);
  });
}

MemoryResult Debuggee::Write(std::uint32_t address, const void* buffer, std::size_t count) {
  return InWindow(address, count, [&](std::uint64_t real, std::size_t inside) {
    return process_->Write(real, buffer, inside);
  });
}

std::optional<std::uint32_t> Debuggee::SymbolAddress(std::string_view name) {
  std::optional<std::uint64_t> real = debugInfo_->SymbolAddress(name);
  SyncWindows();
  if (!real) return std::nullopt;
  return windows_.ToWindow(*real);
}

std::optional<std::uint32_t> Debuggee::ToWindow(std::uint64_t real) {
  return WindowOf(real);
}

std::optional<std::uint64_t> Debuggee::ToReal(std::uint32_t address) const {
  return windows_.ToReal(address);
}

std::optional<std::uint32_t> Debuggee::FrameAddress(std::uint64_t real, int repeat) {
  // The checker gives a code address once for each function running there, innermost
  // first; a longer run of it is a recursion through the same code.
  const int depth = repeat % debugInfo_->FrameCount(real);
  SyncWindows();
  if (depth > 0) {
    if (std::optional<std::uint32_t> own = windows_.InlineFrameAddress(real, depth)) return own;
  }
  // A 32-bit program's address is its own: the line stays as the checker wrote it.
  if (GetWidth() == Width::Bits32) return std::nullopt;
  return WindowOf(real);
}

std::string Debuggee::Rewrite(std::string_view report) {
  return RewriteLeadingAddresses(
      report, [this](std::uint64_t real, int repeat) { return FrameAddress(real, repeat); });
}

std::vector<ModuleWindow> Debuggee::ModuleListing() {
  SyncWindows();
  return windows_.Listing();
}

}  // namespace tracer
