/*
 * Answers what the base process asks of its program by putting the question to the traced one,
 * converting addresses and results on the way. Lookups go straight to the debuggee, while
 * ReadBytes and WriteBytes first ask Unreachable whether the program is held. Unit file lists and
 * the last address text are kept in members, because callers get pointers to them.
 */
#include "host/live/LiveProcess.h"

#include <algorithm>
#include <vector>

namespace hostlive {

namespace {

// Keeps the bits and changes only how they are read: -16 becomes 0xFFFFFFF0.
std::uint32_t Unsigned(std::int32_t address) {
  return static_cast<std::uint32_t>(address);
}

TDbkRet ResultOf(tracer::MemoryStatus status) {
  switch (status) {
    case tracer::MemoryStatus::Ok:
      return TDbkRet::Ok;
    case tracer::MemoryStatus::AccessRefused:
      return TDbkRet::AccessDenied;
    case tracer::MemoryStatus::ProcessGone:
      return TDbkRet::ProcessGone;
  }
  return TDbkRet::AccessDenied;
}

sim::MemoryMove MoveOf(const tracer::MemoryResult& result) {
  return {ResultOf(result.status), static_cast<int>(result.done)};
}

}  // namespace

// pid_ is read through debuggee_, not the parameter, which has been moved from; this relies on
// debuggee_ being declared before pid_.
LiveProcess::LiveProcess(int id, std::unique_ptr<tracer::Debuggee> debuggee, std::string program,
                         std::string outputFile, std::string preload, sim::InjectedFaults faults)
    : DebuggedProcess(id, std::move(faults), *this),
      debuggee_(std::move(debuggee)),
      pid_(debuggee_->GetProcess().Pid()),
      program_(std::move(program)),
      outputFile_(std::move(outputFile)),
      preload_(std::move(preload)) {}

std::string LiveProcess::ReadString(std::int32_t address, int maxLength) const {
  std::vector<char> bytes(static_cast<std::size_t>(std::max(0, maxLength)));
  // A short read still counts: with 5 of 100 bytes read, the search for the NUL covers those 5,
  // and all 5 are returned if it finds none.
  const tracer::MemoryResult read = debuggee_->Read(Unsigned(address), bytes.data(), bytes.size());
  const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(read.done);
  return std::string(bytes.begin(), std::find(bytes.begin(), end, '\0'));
}

const std::vector<std::string>* LiveProcess::FindUnit(std::int32_t unitId) {
  auto known = units_.find(unitId);
  if (known != units_.end()) return &known->second;
  const tracer::LinkUnit* unit = debuggee_->FindLinkUnit(unitId);
  if (!unit) return nullptr;
  std::vector<std::string> files;
  // Index 1 lands at element 0, so file 3 is files[2], as SimLinkUnit expects.
  for (int index = 1; index <= unit->FileCount(); ++index)
    files.push_back(unit->FileName(index));
  // Map elements stay put when others are added, so the pointer remains good. A unit not found is
  // not remembered and is asked for again.
  return &units_.emplace(unitId, std::move(files)).first->second;
}

std::optional<sim::LineRange> LiveProcess::FindLine(std::int32_t address) {
  const std::optional<tracer::SourcePos32> pos = debuggee_->SourcePos(Unsigned(address));
  if (!pos || pos->fileIndex == 0) return std::nullopt;
  return sim::LineRange{static_cast<std::int32_t>(pos->lineStart),
                        static_cast<std::int32_t>(pos->lineLength), pos->unitId, pos->fileIndex,
                        pos->line};
}

const std::string* LiveProcess::FindAddressText(std::int32_t address) {
  std::optional<std::string> text = debuggee_->AddressText(Unsigned(address));
  if (!text) return nullptr;
  description_ = std::move(*text);
  // The next successful call overwrites this text, so a caller that needs it longer must copy it.
  return &description_;
}

std::int32_t LiveProcess::SymbolAddress(std::string_view name) {
  // The run-time said where its variable is: a preloaded run-time's lies in a library
  // the program does not name, and the announcement is the run-time's own word for it.
  if (name == "__MV_DBG_SRCPATH" && announcedSourcePath_ != 0) return announcedSourcePath_;
  // 0 stands for a symbol not found.
  return static_cast<std::int32_t>(debuggee_->SymbolAddress(name).value_or(0));
}

std::optional<TDbkRet> LiveProcess::Unreachable() const {
  switch (debuggee_->GetProcess().State()) {
    case tracer::ProcessState::Stopped:
      return std::nullopt;
    case tracer::ProcessState::Running:
      return TDbkRet::Busy;
    case tracer::ProcessState::Ended:
      return TDbkRet::ProcessGone;
  }
  return TDbkRet::ProcessGone;
}

sim::MemoryMove LiveProcess::ReadBytes(std::int32_t address, void* buffer, int count) {
  if (std::optional<TDbkRet> refused = Unreachable()) return {*refused, 0};
  // count must not be negative, as the cast would make -1 a huge size; the base's GetBytes and
  // SetBytes refuse it first.
  return MoveOf(debuggee_->Read(Unsigned(address), buffer, static_cast<std::size_t>(count)));
}

sim::MemoryMove LiveProcess::WriteBytes(std::int32_t address, const void* buffer, int count) {
  if (std::optional<TDbkRet> refused = Unreachable()) return {*refused, 0};
  return MoveOf(debuggee_->Write(Unsigned(address), buffer, static_cast<std::size_t>(count)));
}

}  // namespace hostlive
