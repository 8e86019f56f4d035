// The debug kernel's objects for the simulated processes.  Internal to the host: tests
// reach them only through the interfaces of host/DebugKernel.h.
//
// Each object keeps a pointer to its process and is cut loose (Orphan) when the
// process ends (a breakpoint also when it is removed).  A call on it after that breaks
// off on the least host; kinder (HostKindness::KernelObjectsOutliveTheirProcess) it
// fails with E_FAIL, so a reference that someone kept too long is harmless.
#pragma once

#include <cstdint>

#include "host/DebugKernel.h"

namespace sim {

class DebuggedProcess;

// The kernel's view of one process; a fresh one, with a count of its own, for every
// TProcess::GetDbkProcess.  The package asks for one for every line it files, so the
// process keeps a few released views and hands them out again instead of allocating.
class SimDbkProc final : public IDbkProc {
 public:
  explicit SimDbkProc(DebuggedProcess* process);
  void Orphan() { process_ = nullptr; }
  // A released view made live again for process, as if new.
  void Revive(DebuggedProcess* process);

  HRESULT QueryInterface(const IID& iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetSourcePos(std::int32_t address, SourcePos* pos, std::int32_t* lineStart,
                       std::int32_t* lineLength) override;
  HRESULT GetAddressText(std::int32_t address, char* text, std::int32_t size,
                         std::int32_t* status) override;
  HRESULT NewMVEvBkPt(IDbkBkPtClntOps* client, IDbkMVEvBkPt** breakpoint) override;
  HRESULT RemoveBkPt(IDbkBkPt* breakpoint) override;
  HRESULT MapAddress(std::int32_t address, std::int32_t* mapped) override;

 private:
  friend class DebuggedProcess;
  ~SimDbkProc();
  void Attach();
  void Detach();
  std::int32_t refs_ = 0;
  DebuggedProcess* process_;
  bool live_ = false;  // counted and listed by its process; false while kept for reuse
  // Links of the process's list of live views, or (next_ alone) of its spare ones.
  SimDbkProc* prev_ = nullptr;
  SimDbkProc* next_ = nullptr;
};

// A process's error-event breakpoint.  It holds its own reference to its client from
// creation until the kernel removes it or the process ends.
class SimEvBreakpoint final : public IDbkMVEvBkPt, public IDbkBkPt {
 public:
  SimEvBreakpoint(DebuggedProcess* process, IDbkBkPtClntOps* client);
  // The client, or null once the kernel has let go of it.
  IDbkBkPtClntOps* Client() const { return client_; }
  // Lets go of the client (releasing the breakpoint's reference) and of the process.
  void Orphan();
  // Its process ended before its client removed it: the kernel lets go of it, which only
  // a kind host promises; on the least host it counts as left in the kernel.
  void OutliveItsProcess();

  HRESULT QueryInterface(const IID& iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetEventInfo(EventInfo* info) override;
  HRESULT GetEventText(char* text, std::int32_t length) override;
  HRESULT GetAddress(std::int32_t* address) override;

 private:
  ~SimEvBreakpoint();
  std::int32_t refs_ = 0;
  DebuggedProcess* process_;
  IDbkBkPtClntOps* client_;
};

// The thread an event happened in, handed to the client's Hit.
class SimThread final : public IDbkThread {
 public:
  explicit SimThread(std::int32_t id);

  HRESULT QueryInterface(const IID& iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetThreadId(std::int32_t* id) override;

 private:
  ~SimThread();
  std::int32_t refs_ = 0;
  std::int32_t id_;
};

// The kind the kernel gives checker error events in EventInfo::EventKind.
inline constexpr std::int32_t kCheckerErrorEvent = 1;

}  // namespace sim
