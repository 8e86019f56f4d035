/*
 * Builds a debugging session around the global MVLineBuffer, sends reports into it through one of
 * two kernels, and measures what was stored. The store functions walk that global directly, so
 * they need a live Session. Sessions must not overlap, because each constructor replaces the
 * buffer and each destructor deletes it.
 */
#include "bench/BenchSession.h"

#include "logwindow/Mvlog.h"

namespace bench {

// process_ points into host_ or tables_; both are declared before it, so they are already
// constructed when its initialiser runs.
Session::Session(Path path, const sim::SimProgram& program, const std::vector<std::string>& files,
                 int fileLines, int openFiles, bool listening)
    : path_(path),
      process_(path == Path::Full ? static_cast<TProcess*>(&host_.Debugger().StartProgram(program))
                                  : &tables_) {
  std::vector<std::string> text;
  for (int i = 1; i <= fileLines; ++i)
    text.push_back("source line " + std::to_string(i));
  for (const std::string& f : files)
    host_.Editor().AddFile(f, text);
  // Asking for more open files than exist opens them all; zero or less opens none.
  for (int i = 0; i < openFiles && i < static_cast<int>(files.size()); ++i)
    host_.Editor().Open(files[static_cast<std::size_t>(i)]);
  MVLineBuffer = new TMVLineBuffer;
  TMarvoltLog* log = GetMarvoltLog();
  log->StopOnMVErrors = false;  // a storm: the program runs on
  if (!listening) {
    MVLineBuffer->EvLineAdded->Remove(TNotifyEvent(log, &TMarvoltLog::LineAdded));
    MVLineBuffer->EvChildAdded->Remove(TNotifyEvent(log, &TMarvoltLog::ChildLineAdded));
    MVLineBuffer->EvCleared->Remove(TNotifyEvent(log, &TMarvoltLog::LinesCleared));
  }
  breakpoint_ = new TBreakpointObject(process_);
  // The session's own reference, given up by Release in DetachBreakpoint.
  breakpoint_->RefCount = 1;
  breakpoint_->Attach();
}

// Teardown reverses construction: the breakpoint goes first, then the log, and the buffer last.
Session::~Session() {
  DetachBreakpoint();
  ReleaseMarvoltLog();
  delete MVLineBuffer;
  MVLineBuffer = nullptr;
}

void Session::Raise(const Report& r) {
  if (path_ == Path::Own) {
    tables_.Raise(r);
    return;
  }
  // The downcast holds because Path::Full made process_ point at the simulated kernel's process.
  const sim::ErrorOutcome outcome =
      host_.Debugger().RaiseError(static_cast<sim::SimProcess&>(*process_), r.address, r.text);
  if (outcome.clientsCalled != 1) Fail("the kernel did not call the breakpoint");
}

// Clearing the pointer makes a second call do nothing, so a caller may detach early and the
// destructor still runs cleanly.
void Session::DetachBreakpoint() {
  if (!breakpoint_) return;
  breakpoint_->Detach();
  breakpoint_->Release();
  breakpoint_ = nullptr;
}

namespace {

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

}  // namespace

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

namespace {

// Visits a line before its children, carrying h through the recursion, so both order and nesting
// change the result.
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
  // The zero byte marks where the text ends: without it, text "ab" with file "c" would mix the
  // same bytes as "a" with "bc".
  mix("\0", 1);
  mix(file.c_str(), static_cast<std::size_t>(file.Length()));
  for (int i = 0; i < line->GetChildCount(); ++i)
    Digest(line->GetChild(i), depth + 1, h);
}

}  // namespace

std::uint64_t StoreDigest() {
  // An empty store returns this starting value, not 0.
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (int i = 0; i < MVLineBuffer->GetCount(); ++i)
    Digest(MVLineBuffer->GetLine(i), 0, h);
  return h;
}

}  // namespace bench
