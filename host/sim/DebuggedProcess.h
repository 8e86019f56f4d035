// A process of the stand-in debugger, simulated or real: the TProcess the package sees,
// its link units, and the kernel's state for it (its error-event breakpoints and the
// event being delivered).  What the process's program answers comes from a
// DebuggedProgram that the kind of process provides (SimProcess: a SimProgram's data;
// the live back end: a traced Linux process); the injected faults are applied here, at
// the kernel's and the host's boundary, so that every fault works on every kind.
// Created and ended through SimDebugger only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/Debugger.h"
#include "host/sim/DebuggedProgram.h"
#include "host/sim/InjectedFaults.h"

namespace sim {

class SimDebugger;
class SimDbkProc;
class SimEvBreakpoint;
class SimLinkUnit;

// The values GetProcessState gives.
enum class ProcessState : int {
  NoProcess = 0,  // the debugger has no current process
  Running = 1,
  Stopped = kProcessStateStopped,
};

class DebuggedProcess : public TProcess {
 public:
  int Id() const { return id_; }
  ProcessState State() const { return state_; }
  InjectedFaults& Faults() { return faults_; }
  // The error-event breakpoints the kernel keeps for the process.
  int BreakpointCount() const { return static_cast<int>(breakpoints_.size()); }
  // How often a client's Hit answered other than S_OK, over the process's life.
  int HitsAnsweredOtherThanOk() const { return hitsNotOk_; }

  // The program's answers as the kernel has them, before any fault.
  DebuggedProgram& Answers() { return program_; }
  // The NUL-terminated text at address as a test or the IDE program looks at it, past any
  // injected fault: at most maxLength characters.
  virtual std::string ReadString(std::int32_t address, int maxLength) const = 0;

  // TProcess.
  TComPtr<IDbkProc> GetDbkProcess() override;
  TLinkUnit* FindLinkUnit(std::int32_t unitId) override;
  TDbkRet GetBytes(std::int32_t address, int count, void* buffer, int* done) override;
  TDbkRet SetBytes(std::int32_t address, int count, const void* buffer, int* done) override;

 protected:
  // program is the derived object's own, and is not asked anything before the process
  // has been made whole.
  DebuggedProcess(int id, InjectedFaults faults, DebuggedProgram& program);
  ~DebuggedProcess() override;

 private:
  friend class SimDebugger;
  friend class SimDbkProc;
  friend class SimEvBreakpoint;

  struct ErrorEvent {
    std::int32_t address;
    std::string text;
    std::int32_t thread;
  };

  // The kernel's side of IDbkProc's breakpoint calls.
  HRESULT CreateBreakpoint(IDbkBkPtClntOps* client, IDbkMVEvBkPt** breakpoint);
  HRESULT RemoveBreakpoint(IDbkBkPt* breakpoint);
  // Calls Hit on the client of every breakpoint, in creation order, while the event is
  // current; thread is the id of the thread the event happened in.  Returns the number of
  // clients called; *stop is whether any asked to stop (in a delivery made from inside a
  // Hit as well).  May be called from inside a Hit.
  int DeliverErrorEvent(std::int32_t address, std::string text, std::int32_t thread, bool* stop);
  // One call of a client's Hit as the process's faults shape it; *stop is set when the
  // client asked to stop.  An exception escaping Hit into the kernel breaks off.
  void CallHit(IDbkBkPtClntOps* client, IDbkBkPt* breakpoint, std::int32_t thread, bool* stop);
  // From inside GetSourcePos: the error the faults deliver inside a Hit, when it is due.
  void SourcePosAsked();
  // At the process's end, after EvProcessDestroyed: the events due to clients of
  // breakpoints that were removed (errorAfterRemoval).
  void DeliverLateEvents();
  // Takes a released view for reuse, unless the process is ending or has enough.
  bool KeepSpareView(SimDbkProc* view);
  // At the process's end: the breakpoints let go of their clients, the kernel of the
  // breakpoints, and every kernel object still referenced elsewhere is cut loose.
  void ReleaseKernelObjects();

  int id_;
  std::unique_ptr<TEvent> notify_;  // EvProcessNotify
  InjectedFaults faults_;
  DebuggedProgram& program_;
  ProcessState state_ = ProcessState::Running;
  std::map<std::int32_t, std::unique_ptr<SimLinkUnit>> linkUnits_;
  const ErrorEvent* event_ = nullptr;
  std::vector<SimEvBreakpoint*> breakpoints_;  // each holds the kernel's reference
  SimDbkProc* firstView_ = nullptr;            // live IDbkProc objects, not owned, linked
  SimDbkProc* spareViews_ = nullptr;           // released ones kept for reuse, owned, linked
  int spareCount_ = 0;
  bool ending_ = false;
  bool delivering_ = false;         // inside DeliverErrorEvent
  int sourcePosInHit_ = 0;          // GetSourcePos calls during the outermost delivery
  bool nestedStop_ = false;         // a delivery inside a Hit asked to stop
  bool stopWhenAnnounced_ = false;  // a client asked to stop from inside NewMVEvBkPt
  int hitsNotOk_ = 0;
  // Clients the kernel kept after removing their breakpoints, with their last event.
  struct LateEvent {
    TComPtr<SimEvBreakpoint> breakpoint;
    TComPtr<IDbkBkPtClntOps> client;
    KernelErrorEvent event;
  };
  std::vector<LateEvent> lateEvents_;
};

}  // namespace sim
