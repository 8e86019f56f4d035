#include "host/sim/DebuggedProcess.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "host/sim/HostRules.h"
#include "host/sim/KernelObjects.h"

namespace sim {

// One link unit of the process: the program's files, seen through the process's faults.
// The names are held as the strings handed out, so that asking for one copies nothing.
class SimLinkUnit final : public TLinkUnit {
 public:
  SimLinkUnit(const std::vector<std::string>& files, const InjectedFaults* faults)
      : names_(files.begin(), files.end()), faults_(faults) {}
  AnsiString GetFileName(int fileIndex) const override {
    if (faults_->fileName) return AnsiString(*faults_->fileName);
    if (fileIndex < 1 || static_cast<std::size_t>(fileIndex) > names_.size()) return {};
    return names_[static_cast<std::size_t>(fileIndex) - 1];
  }

 private:
  std::vector<AnsiString> names_;
  const InjectedFaults* faults_;
};

DebuggedProcess::DebuggedProcess(int id, InjectedFaults faults, DebuggedProgram& program)
    : id_(id), faults_(std::move(faults)), program_(program) {
  notify_ = std::make_unique<TEvent>();
  EvProcessNotify = notify_.get();
}

DebuggedProcess::~DebuggedProcess() {
  ReleaseKernelObjects();
  EvProcessNotify = nullptr;
}

// ---- memory, as the faults shape what the program moves ----

TDbkRet DebuggedProcess::GetBytes(std::int32_t address, int count, void* buffer, int* done) {
  if (faults_.getBytesFails) return *faults_.getBytesFails;
  if (count < 0 || (!buffer && count > 0)) {
    if (done) *done = 0;
    return TDbkRet::AccessDenied;
  }
  const bool shaped = faults_.getBytesDone || faults_.getBytesShortBy > 0;
  if (!shaped) {
    const MemoryMove read = program_.ReadBytes(address, buffer, count);
    if (done) *done = read.done;
    return read.result;
  }
  // The whole range is read, as asked; fewer bytes land than the read says it moved, or
  // the count it says is not the one moved.
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(count));
  const MemoryMove read = program_.ReadBytes(address, scratch.data(), count);
  if (read.result != TDbkRet::Ok) {
    if (done) *done = read.done;
    return read.result;
  }
  const int moved = faults_.getBytesDone ? count : std::max(0, count - faults_.getBytesShortBy);
  if (moved) std::memcpy(buffer, scratch.data(), static_cast<std::size_t>(moved));
  if (done) *done = faults_.getBytesDone.value_or(moved);
  return TDbkRet::Ok;
}

TDbkRet DebuggedProcess::SetBytes(std::int32_t address, int count, const void* buffer, int* done) {
  if (faults_.setBytesFails) return *faults_.setBytesFails;
  if (count < 0 || (!buffer && count > 0)) {
    if (done) *done = 0;
    return TDbkRet::AccessDenied;
  }
  const bool shaped = faults_.setBytesDone || faults_.setBytesShortBy > 0;
  if (!shaped) {
    const MemoryMove write = program_.WriteBytes(address, buffer, count);
    if (done) *done = write.done;
    return write.result;
  }
  // The whole range must be the program's, as for a write of all of it; then only the
  // bytes the fault lets through are written.
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(count));
  const MemoryMove reach = program_.ReadBytes(address, scratch.data(), count);
  if (reach.result != TDbkRet::Ok) {
    if (done) *done = 0;
    return reach.result;
  }
  const int moved = faults_.setBytesDone ? count : std::max(0, count - faults_.setBytesShortBy);
  const MemoryMove write = program_.WriteBytes(address, buffer, moved);
  if (write.result != TDbkRet::Ok) {
    if (done) *done = write.done;
    return write.result;
  }
  if (done) *done = faults_.setBytesDone.value_or(moved);
  return TDbkRet::Ok;
}

// ---- link units and the kernel ----

TComPtr<IDbkProc> DebuggedProcess::GetDbkProcess() {
  if (faults_.dbkProcessNull) return {};
  if (ending_ || !spareViews_) return TComPtr<IDbkProc>(new SimDbkProc(this));
  SimDbkProc* view = spareViews_;
  spareViews_ = view->next_;
  --spareCount_;
  view->Revive(this);
  return TComPtr<IDbkProc>(view);
}

bool DebuggedProcess::KeepSpareView(SimDbkProc* view) {
  constexpr int kSpareViews = 4;
  if (ending_ || spareCount_ >= kSpareViews) return false;
  view->next_ = spareViews_;
  spareViews_ = view;
  ++spareCount_;
  return true;
}

TLinkUnit* DebuggedProcess::FindLinkUnit(std::int32_t unitId) {
  if (faults_.linkUnitMissing) return nullptr;
  auto it = linkUnits_.find(unitId);
  if (it != linkUnits_.end()) return it->second.get();
  const std::vector<std::string>* files = program_.FindUnit(unitId);
  if (!files) return nullptr;
  return linkUnits_.emplace(unitId, std::make_unique<SimLinkUnit>(*files, &faults_))
      .first->second.get();
}

HRESULT DebuggedProcess::CreateBreakpoint(IDbkBkPtClntOps* client, IDbkMVEvBkPt** breakpoint) {
  switch (faults_.newBreakpoint) {
    case InjectedFaults::NewBreakpoint::Fails:
      return E_FAIL;
    case InjectedFaults::NewBreakpoint::SucceedsWithoutBreakpoint:
      *breakpoint = nullptr;
      return S_OK;
    case InjectedFaults::NewBreakpoint::Creates:
      break;
  }
  // A kernel call reports failure by its result, never by an exception: out of memory
  // it makes nothing and says so.
  SimEvBreakpoint* created = nullptr;
  try {
    created = new SimEvBreakpoint(this, client);
    created->AddRef();  // the kernel's
    breakpoints_.push_back(created);
  } catch (const std::bad_alloc&) {
    if (created) {
      created->Orphan();
      created->Release();
    }
    return E_OUTOFMEMORY;
  }
  created->AddRef();  // the caller's
  if (std::optional<KernelErrorEvent> early = std::exchange(faults_.errorInsideNewBreakpoint, {})) {
    bool stop = false;
    DeliverErrorEvent(early->address, std::move(early->report), id_, &stop);
    if (stop) stopWhenAnnounced_ = true;
  }
  *breakpoint = created;
  return S_OK;
}

HRESULT DebuggedProcess::RemoveBreakpoint(IDbkBkPt* breakpoint) {
  if (faults_.removeBreakpointFails) return E_FAIL;
  auto it = std::find_if(breakpoints_.begin(), breakpoints_.end(), [&](SimEvBreakpoint* b) {
    return static_cast<IDbkBkPt*>(b) == breakpoint;
  });
  if (it == breakpoints_.end()) return E_INVALIDARG;
  SimEvBreakpoint* removed = *it;
  breakpoints_.erase(it);
  if (std::optional<KernelErrorEvent> late = std::exchange(faults_.errorAfterRemoval, {}))
    lateEvents_.push_back({TComPtr<SimEvBreakpoint>(removed),
                           TComPtr<IDbkBkPtClntOps>(removed->Client()), std::move(*late)});
  removed->Orphan();
  removed->Release();
  return S_OK;
}

int DebuggedProcess::DeliverErrorEvent(std::int32_t address, std::string text, std::int32_t thread,
                                       bool* stop) {
  const ErrorEvent event{address, std::move(text), thread};
  // Hit may remove breakpoints; the ones called are those of the moment, each kept
  // alive with its client for the call.
  std::vector<TComPtr<SimEvBreakpoint>> targets;
  for (SimEvBreakpoint* b : breakpoints_)
    targets.emplace_back(b);
  const bool outermost = !delivering_;
  if (outermost) {
    sourcePosInHit_ = 0;
    nestedStop_ = false;
  }
  // A delivery inside a Hit puts the outer event back when it is done.
  struct Restore {
    DebuggedProcess* p;
    const ErrorEvent* event;
    bool delivering;
    ~Restore() {
      p->event_ = event;
      p->delivering_ = delivering;
    }
  } restore{this, event_, delivering_};
  event_ = &event;
  delivering_ = true;
  int called = 0;
  *stop = false;
  for (const TComPtr<SimEvBreakpoint>& b : targets) {
    TComPtr<IDbkBkPtClntOps> client(b->Client());
    if (!client) continue;
    CallHit(client.get(), static_cast<IDbkBkPt*>(b.get()), thread, stop);
    ++called;
  }
  if (outermost && nestedStop_) *stop = true;
  return called;
}

void DebuggedProcess::CallHit(IDbkBkPtClntOps* client, IDbkBkPt* breakpoint, std::int32_t threadId,
                              bool* stop) {
  TComPtr<IDbkThread> thread;
  if (!faults_.hitWithoutThread) thread = TComPtr<IDbkThread>(new SimThread(threadId));
  int answer = 0;
  HRESULT result = S_OK;
  try {
    result = client->Hit(breakpoint, thread.get(), faults_.hitWithoutStop ? nullptr : &answer);
  } catch (...) {
    // The kernel is no C++ caller: nothing it could do with an exception but crash.
    ContractBroken("an exception escaped IDbkBkPtClntOps::Hit into the kernel");
  }
  if (result != S_OK) ++hitsNotOk_;
  if (answer != 0) *stop = true;
}

void DebuggedProcess::SourcePosAsked() {
  if (!delivering_ || !faults_.errorInsideHit || ++sourcePosInHit_ != 2) return;
  KernelErrorEvent inner = std::move(*std::exchange(faults_.errorInsideHit, {}));
  bool stop = false;
  // Inside a Hit: the same thread as the event it interrupts.
  DeliverErrorEvent(inner.address, std::move(inner.report), event_ ? event_->thread : id_, &stop);
  if (stop) nestedStop_ = true;
}

void DebuggedProcess::DeliverLateEvents() {
  std::vector<LateEvent> late;
  late.swap(lateEvents_);
  struct Restore {
    DebuggedProcess* p;
    ~Restore() {
      p->event_ = nullptr;
      p->delivering_ = false;
    }
  } restore{this};
  for (LateEvent& e : late) {
    const ErrorEvent event{e.event.address, std::move(e.event.report), id_};
    event_ = &event;
    delivering_ = true;
    bool ignored = false;  // the process is ending: there is nothing to stop
    CallHit(e.client.get(), static_cast<IDbkBkPt*>(e.breakpoint.get()), id_, &ignored);
    event_ = nullptr;
  }
}

void DebuggedProcess::ReleaseKernelObjects() {
  lateEvents_.clear();
  std::vector<SimEvBreakpoint*> breakpoints;
  breakpoints.swap(breakpoints_);
  for (SimEvBreakpoint* b : breakpoints) {
    b->OutliveItsProcess();
    b->Release();
  }
  for (SimDbkProc* v = std::exchange(firstView_, nullptr); v;) {
    SimDbkProc* next = v->next_;
    v->prev_ = v->next_ = nullptr;
    v->Orphan();
    v = next;
  }
  for (SimDbkProc* v = std::exchange(spareViews_, nullptr); v;) {
    SimDbkProc* next = v->next_;
    delete v;
    v = next;
  }
  spareCount_ = 0;
}

}  // namespace sim
