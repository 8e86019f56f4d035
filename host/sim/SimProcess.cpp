#include "host/sim/SimProcess.h"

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

SimProcess::SimProcess(int id, SimProgram program, InjectedFaults faults)
    : id_(id), program_(std::move(program)), faults_(std::move(faults)) {
  notify_ = std::make_unique<TEvent>();
  EvProcessNotify = notify_.get();
  memory_ = program_.MemoryBlocks();
}

SimProcess::~SimProcess() {
  ReleaseKernelObjects();
  EvProcessNotify = nullptr;
}

// ---- memory ----

const std::uint8_t* SimProcess::Bytes(std::int32_t address, int count) const {
  std::size_t available = 0;
  const std::uint8_t* bytes = BytesFrom(address, &available);
  return bytes && count >= 0 && static_cast<std::size_t>(count) <= available ? bytes : nullptr;
}

const std::uint8_t* SimProcess::BytesFrom(std::int32_t address, std::size_t* available) const {
  const auto start = static_cast<std::uint32_t>(address);
  auto it = memory_.upper_bound(start);
  if (it == memory_.begin()) return nullptr;
  --it;
  const std::size_t offset = start - it->first;
  if (offset >= it->second.size()) return nullptr;
  *available = it->second.size() - offset;
  return it->second.data() + offset;
}

std::uint8_t* SimProcess::Bytes(std::int32_t address, int count) {
  return const_cast<std::uint8_t*>(std::as_const(*this).Bytes(address, count));
}

std::vector<std::uint8_t> SimProcess::ReadMemory(std::int32_t address, int count) const {
  const std::uint8_t* bytes = Bytes(address, count);
  if (!bytes)
    throw EInvalidOperation("SimProcess::ReadMemory: " + std::to_string(count) + " bytes at " +
                            HexAddress(address) + " are not memory of process " +
                            std::to_string(id_));
  return std::vector<std::uint8_t>(bytes, bytes + count);
}

std::string SimProcess::ReadString(std::int32_t address, int maxLength) const {
  std::size_t available = 0;
  const std::uint8_t* bytes = BytesFrom(address, &available);
  if (!bytes) ReadMemory(address, 1);  // raises the error naming the address
  const std::size_t limit = std::min(available, static_cast<std::size_t>(std::max(0, maxLength)));
  const auto* chars = reinterpret_cast<const char*>(bytes);
  return std::string(chars, std::find(chars, chars + limit, '\0'));
}

void SimProcess::WriteMemory(std::int32_t address, std::string_view bytes) {
  std::uint8_t* target = Bytes(address, static_cast<int>(bytes.size()));
  if (!target)
    throw EInvalidOperation("SimProcess::WriteMemory: " + std::to_string(bytes.size()) +
                            " bytes at " + HexAddress(address) + " are not memory of process " +
                            std::to_string(id_));
  std::memcpy(target, bytes.data(), bytes.size());
}

TDbkRet SimProcess::GetBytes(std::int32_t address, int count, void* buffer, int* done) {
  if (faults_.getBytesFails) return *faults_.getBytesFails;
  const int moved = faults_.getBytesDone
                        ? std::max(0, count)
                        : std::max(0, count - std::max(0, faults_.getBytesShortBy));
  const std::uint8_t* source = Bytes(address, count);
  if (!source || (!buffer && count > 0)) {
    if (done) *done = 0;
    return TDbkRet::AccessDenied;
  }
  if (moved) std::memcpy(buffer, source, static_cast<std::size_t>(moved));
  if (done) *done = faults_.getBytesDone.value_or(moved);
  return TDbkRet::Ok;
}

TDbkRet SimProcess::SetBytes(std::int32_t address, int count, const void* buffer, int* done) {
  if (faults_.setBytesFails) return *faults_.setBytesFails;
  const int moved = faults_.setBytesDone
                        ? std::max(0, count)
                        : std::max(0, count - std::max(0, faults_.setBytesShortBy));
  std::uint8_t* target = Bytes(address, count);
  if (!target || (!buffer && count > 0)) {
    if (done) *done = 0;
    return TDbkRet::AccessDenied;
  }
  if (moved) std::memcpy(target, buffer, static_cast<std::size_t>(moved));
  if (done) *done = faults_.setBytesDone.value_or(moved);
  return TDbkRet::Ok;
}

// ---- link units and the kernel ----

TComPtr<IDbkProc> SimProcess::GetDbkProcess() {
  if (faults_.dbkProcessNull) return {};
  if (ending_ || !spareViews_) return TComPtr<IDbkProc>(new SimDbkProc(this));
  SimDbkProc* view = spareViews_;
  spareViews_ = view->next_;
  --spareCount_;
  view->Revive(this);
  return TComPtr<IDbkProc>(view);
}

bool SimProcess::KeepSpareView(SimDbkProc* view) {
  constexpr int kSpareViews = 4;
  if (ending_ || spareCount_ >= kSpareViews) return false;
  view->next_ = spareViews_;
  spareViews_ = view;
  ++spareCount_;
  return true;
}

TLinkUnit* SimProcess::FindLinkUnit(std::int32_t unitId) {
  if (faults_.linkUnitMissing) return nullptr;
  auto it = linkUnits_.find(unitId);
  if (it != linkUnits_.end()) return it->second.get();
  const std::vector<std::string>* files = program_.FindUnit(unitId);
  if (!files) return nullptr;
  return linkUnits_.emplace(unitId, std::make_unique<SimLinkUnit>(*files, &faults_))
      .first->second.get();
}

HRESULT SimProcess::CreateBreakpoint(IDbkBkPtClntOps* client, IDbkMVEvBkPt** breakpoint) {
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
    DeliverErrorEvent(early->address, std::move(early->report), &stop);
    if (stop) stopWhenAnnounced_ = true;
  }
  *breakpoint = created;
  return S_OK;
}

HRESULT SimProcess::RemoveBreakpoint(IDbkBkPt* breakpoint) {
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

int SimProcess::DeliverErrorEvent(std::int32_t address, std::string text, bool* stop) {
  const ErrorEvent event{address, std::move(text)};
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
    SimProcess* p;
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
    CallHit(client.get(), static_cast<IDbkBkPt*>(b.get()), stop);
    ++called;
  }
  if (outermost && nestedStop_) *stop = true;
  return called;
}

void SimProcess::CallHit(IDbkBkPtClntOps* client, IDbkBkPt* breakpoint, bool* stop) {
  TComPtr<IDbkThread> thread;
  if (!faults_.hitWithoutThread) thread = TComPtr<IDbkThread>(new SimThread(id_));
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

void SimProcess::SourcePosAsked() {
  if (!delivering_ || !faults_.errorInsideHit || ++sourcePosInHit_ != 2) return;
  KernelErrorEvent inner = std::move(*std::exchange(faults_.errorInsideHit, {}));
  bool stop = false;
  DeliverErrorEvent(inner.address, std::move(inner.report), &stop);
  if (stop) nestedStop_ = true;
}

void SimProcess::DeliverLateEvents() {
  std::vector<LateEvent> late;
  late.swap(lateEvents_);
  struct Restore {
    SimProcess* p;
    ~Restore() {
      p->event_ = nullptr;
      p->delivering_ = false;
    }
  } restore{this};
  for (LateEvent& e : late) {
    const ErrorEvent event{e.event.address, std::move(e.event.report)};
    event_ = &event;
    delivering_ = true;
    bool ignored = false;  // the process is ending: there is nothing to stop
    CallHit(e.client.get(), static_cast<IDbkBkPt*>(e.breakpoint.get()), &ignored);
    event_ = nullptr;
  }
}

void SimProcess::ReleaseKernelObjects() {
  lateEvents_.clear();
  std::vector<SimEvBreakpoint*> breakpoints;
  breakpoints.swap(breakpoints_);
  for (SimEvBreakpoint* b : breakpoints) {
    b->Orphan();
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
