/*
 * Implements the reference-counted objects through which a client talks to a simulated process,
 * and tallies the living ones in one shared record. A call that needs the process checks its
 * arguments first, then whether the process is still attached; after that the process's injected
 * faults may change the answer. Objects are born with a count of zero, so whoever creates one
 * takes the first reference. The release that brings the count back to zero deletes the object,
 * except that a process view may go back to its process for reuse.
 */
#include "host/sim/KernelObjects.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/sim/DebuggedProcess.h"
#include "host/sim/HostRules.h"
#include "host/sim/KernelObjectCounts.h"
#include "vcl/Interlocked.h"

namespace sim {

namespace {
// Initialized at compile time, so objects created during static initialization are counted
// correctly too.
constinit KernelObjectCounts live;

// QueryInterface over the interfaces an object implements, the first standing for
// the object itself (IUnknown), so that identity comparisons hold.
template <class Self, class First, class... Rest>
HRESULT Answer(Self* self, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  auto offer = [&](auto* asInterface, const IID& id) {
    // The first match wins: once *object is set, later interfaces are not compared.
    if (!*object && id == iid) *object = asInterface;
  };
  // The step through First picks one IUnknown base. SimEvBreakpoint, with two interface bases,
  // thus gives the IUnknown of IDbkMVEvBkPt whichever of its interfaces was asked.
  offer(static_cast<IUnknown*>(static_cast<First*>(self)), IUnknown::iid);
  offer(static_cast<First*>(self), First::iid);
  (offer(static_cast<Rest*>(self), Rest::iid), ...);
  if (!*object) return E_NOINTERFACE;
  // The caller owns this reference. It is taken only after a match, so a refused query leaves the
  // count alone.
  self->AddRef();
  return S_OK;
}
// What a call on a kernel object that was cut loose answers.
HRESULT Orphaned(const char* call) {
  if (!Kindness(HostKindness::KernelObjectsOutliveTheirProcess))
    ContractBroken(std::string(call) +
                   " on a kernel object whose process ended or whose breakpoint was removed");
  return E_FAIL;
}
}  // namespace

KernelObjectCounts LiveKernelObjects() {
  return live;
}

// ---- SimDbkProc ----

SimDbkProc::SimDbkProc(DebuggedProcess* process) : process_(process) {
  Attach();
}

// Does nothing for a view that Release has already detached, so the count drops once per view.
SimDbkProc::~SimDbkProc() {
  Detach();
}

// Pushes the view at the head of its process's list, in constant time. process_ must not be null,
// and the view must not be listed already, since both links are overwritten.
void SimDbkProc::Attach() {
  prev_ = nullptr;
  next_ = process_->firstView_;
  if (next_) next_->prev_ = this;
  process_->firstView_ = this;
  ++live.processViews;
  live_ = true;
}

void SimDbkProc::Detach() {
  // live_ makes a second Detach harmless: Release detaches, and the destructor calls it again.
  if (!live_) return;
  if (process_) {  // an orphan's process has let go of its list
    (prev_ ? prev_->next_ : process_->firstView_) = next_;
    if (next_) next_->prev_ = prev_;
  }
  // Leaves next_ free to link the view into the list of spare ones.
  prev_ = next_ = nullptr;
  --live.processViews;
  live_ = false;
}

// Only for a detached view. The count restarts at zero as after construction, so the caller takes
// the first reference here too.
void SimDbkProc::Revive(DebuggedProcess* process) {
  refs_ = 0;
  process_ = process;
  Attach();
}

HRESULT SimDbkProc::QueryInterface(const IID& iid, void** object) {
  return Answer<SimDbkProc, IDbkProc>(this, iid, object);
}

ULONG SimDbkProc::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&refs_));
}

ULONG SimDbkProc::Release() {
  // Kept in a local because the object may be gone by the return.
  const std::int32_t count = InterlockedDecrement(&refs_);
  if (count == 0) {
    DebuggedProcess* process = process_;
    // Must precede KeepSpareView: a spare view is neither counted nor listed, and its next_ serves
    // another list. An orphan has no process to return to and is deleted.
    Detach();
    if (!process || !process->KeepSpareView(this)) delete this;
  }
  return static_cast<ULONG>(count);
}

HRESULT SimDbkProc::GetSourcePos(std::int32_t address, SourcePos* pos, std::int32_t* lineStart,
                                 std::int32_t* lineLength) {
  if (!pos) return E_POINTER;
  if (!process_) return Orphaned("IDbkProc::GetSourcePos");
  // Told before the faults are looked at, so the process also hears of lookups that are made to
  // fail.
  process_->SourcePosAsked();
  const InjectedFaults& faults = process_->faults_;
  if (faults.sourcePosFails) return E_FAIL;
  std::optional<LineRange> range;
  // An address without a line is no failure: the caller gets S_OK, an empty SourcePos and zeros.
  // The sourcePosNone fault takes the same path, and the file and line overrides then have no
  // effect.
  if (!faults.sourcePosNone) range = process_->program_.FindLine(address);
  *pos = range ? SourcePos{faults.sourcePosFileIndex.value_or(range->fileIndex),
                           faults.sourcePosLine.value_or(range->line), range->unitId}
               : SourcePos{};
  if (lineStart) *lineStart = range ? range->start : 0;
  if (lineLength) *lineLength = range ? range->length : 0;
  return S_OK;
}

HRESULT SimDbkProc::GetAddressText(std::int32_t address, char* text, std::int32_t size,
                                   std::int32_t* status) {
  // A null text is accepted with size 0; the caller then gets the status alone.
  if (!status || (!text && size > 0)) return E_POINTER;
  if (size < 0) return E_INVALIDARG;
  if (!process_) return Orphaned("IDbkProc::GetAddressText");
  if (process_->faults_.addressTextFails) return E_FAIL;
  const InjectedFaults& faults = process_->faults_;
  const std::string* description =
      faults.addressText ? &*faults.addressText : process_->program_.FindAddressText(address);
  // The unterminated fault shows only when the description fills the buffer. With size 4, "abcdef"
  // gives "abcd" and no zero, while "abc" still takes the terminated branch below.
  if (size > 0 && description && faults.addressTextUnterminated &&
      description->size() >= static_cast<std::size_t>(size)) {
    std::memcpy(text, description->data(), static_cast<std::size_t>(size));
  } else if (size > 0) {
    // One byte is reserved for the terminator: size 4 and "abcdef" give n = 3, so "abc" and a
    // zero. Without a description n is 0 and the text is empty.
    const std::size_t n =
        description ? std::min(description->size(), static_cast<std::size_t>(size - 1)) : 0;
    if (n) std::memcpy(text, description->data(), n);
    text[n] = '\0';
  }
  *status = faults.addressTextStatus ? *faults.addressTextStatus : (description ? 1 : 0);
  return S_OK;
}

HRESULT SimDbkProc::NewMVEvBkPt(IDbkBkPtClntOps* client, IDbkMVEvBkPt** breakpoint) {
  if (!client || !breakpoint) return E_POINTER;
  if (!process_) return Orphaned("IDbkProc::NewMVEvBkPt");
  return process_->CreateBreakpoint(client, breakpoint);
}

HRESULT SimDbkProc::RemoveBkPt(IDbkBkPt* breakpoint) {
  if (!breakpoint) return E_POINTER;
  if (!process_) return Orphaned("IDbkProc::RemoveBkPt");
  return process_->RemoveBreakpoint(breakpoint);
}

HRESULT SimDbkProc::MapAddress(std::int32_t address, std::int32_t* mapped) {
  if (!mapped) return E_POINTER;
  if (!process_) return Orphaned("IDbkProc::MapAddress");
  if (process_->faults_.mapAddressFails) return E_FAIL;
  *mapped = process_->faults_.mapAddressZero ? 0 : process_->program_.MappedAddress(address);
  return S_OK;
}

// ---- SimEvBreakpoint ----

SimEvBreakpoint::SimEvBreakpoint(DebuggedProcess* process, IDbkBkPtClntOps* client)
    : process_(process), client_(client) {
  // Balanced by the Release in Orphan, which runs at the latest from the destructor.
  client_->AddRef();
  ++live.breakpoints;
}

SimEvBreakpoint::~SimEvBreakpoint() {
  Orphan();
  --live.breakpoints;
}

void SimEvBreakpoint::Orphan() {
  process_ = nullptr;
  // The client may hold the last reference to this breakpoint; once it is released,
  // nothing here may be touched, so the member is cleared first.
  if (IDbkBkPtClntOps* client = std::exchange(client_, nullptr)) client->Release();
}

void SimEvBreakpoint::OutliveItsProcess() {
  // Only the running total grows here; live.breakpoints drops in the destructor, once the last
  // reference is gone.
  if (!Kindness(HostKindness::KernelTakesBackBreakpoints)) ++live.breakpointsLeft;
  Orphan();
}

HRESULT SimEvBreakpoint::QueryInterface(const IID& iid, void** object) {
  // The fault hides IDbkBkPt alone, and only while the process is attached; other interfaces are
  // answered as usual.
  if (object && iid == IDbkBkPt::iid && process_ && process_->faults_.breakpointWithoutBkPt) {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  return Answer<SimEvBreakpoint, IDbkMVEvBkPt, IDbkBkPt>(this, iid, object);
}

ULONG SimEvBreakpoint::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&refs_));
}

ULONG SimEvBreakpoint::Release() {
  const std::int32_t count = InterlockedDecrement(&refs_);
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

HRESULT SimEvBreakpoint::GetEventInfo(EventInfo* info) {
  if (!info) return E_POINTER;
  if (!process_) return Orphaned("IDbkMVEvBkPt::GetEventInfo");
  // Event data can be read only while the process has a current event.
  if (!process_->event_ || process_->faults_.eventInfoFails) return E_FAIL;
  // Summed in 64 bits so the delta cannot overflow, then clamped: 10 bytes of text and a delta of
  // -15 give 0. A textLength fault replaces the result unclamped.
  const auto length =
      static_cast<std::int64_t>(process_->event_->text.size()) + process_->faults_.textLengthDelta;
  info->EventKind = kCheckerErrorEvent;
  info->Address = process_->event_->address;
  info->TextLength = process_->faults_.textLength.value_or(
      static_cast<std::int32_t>(std::clamp<std::int64_t>(length, 0, INT32_MAX)));
  return S_OK;
}

HRESULT SimEvBreakpoint::GetEventText(char* text, std::int32_t length) {
  if (!text && length > 0) return E_POINTER;
  if (length < 0) return E_INVALIDARG;
  if (!process_) return Orphaned("IDbkMVEvBkPt::GetEventText");
  if (!process_->event_ || process_->faults_.eventTextFails) return E_FAIL;
  const std::string& report = process_->event_->text;
  const std::size_t n = std::min(report.size(), static_cast<std::size_t>(length));
  if (n) std::memcpy(text, report.data(), n);
  // A terminator is written only if room remains: a 5-byte report read with length 5 gets none,
  // with length 6 it gets one at index 5.
  if (n < static_cast<std::size_t>(length) && !process_->faults_.eventTextUnterminated)
    text[n] = '\0';
  return S_OK;
}

HRESULT SimEvBreakpoint::GetAddress(std::int32_t* address) {
  if (!address) return E_POINTER;
  if (!process_) return Orphaned("IDbkBkPt::GetAddress");
  *address = 0;  // an event breakpoint is set at no address
  return S_OK;
}

// ---- SimThread ----

SimThread::SimThread(std::int32_t id) : id_(id) {
  ++live.threads;
}

SimThread::~SimThread() {
  --live.threads;
}

HRESULT SimThread::QueryInterface(const IID& iid, void** object) {
  return Answer<SimThread, IDbkThread>(this, iid, object);
}

ULONG SimThread::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&refs_));
}

ULONG SimThread::Release() {
  const std::int32_t count = InterlockedDecrement(&refs_);
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

// The thread stores its id and no process pointer, so it still answers after the process has
// ended.
HRESULT SimThread::GetThreadId(std::int32_t* id) {
  if (!id) return E_POINTER;
  *id = id_;
  return S_OK;
}

}  // namespace sim
