// A debugged process of the simulated debugger: the TProcess the package sees, its
// link units and memory, and the kernel's state for it (its error-event breakpoints
// and the event being delivered).  Created and ended by SimDebugger only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/Debugger.h"
#include "host/sim/InjectedFaults.h"
#include "host/sim/SimProgram.h"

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

class SimProcess final : public TProcess {
 public:
  int Id() const { return id_; }
  ProcessState State() const { return state_; }
  const SimProgram& Program() const { return program_; }
  InjectedFaults& Faults() { return faults_; }
  // The error-event breakpoints the kernel keeps for the process.
  int BreakpointCount() const { return static_cast<int>(breakpoints_.size()); }
  // How often a client's Hit answered other than S_OK, over the process's life.
  int HitsAnsweredOtherThanOk() const { return hitsNotOk_; }

  // The program's memory as a test or the IDE program looks at it, past any injected
  // fault.  Bytes outside the program's memory raise EInvalidOperation naming them.
  std::vector<std::uint8_t> ReadMemory(std::int32_t address, int count) const;
  // The NUL-terminated text at address, at most maxLength characters and never past
  // the end of the address's memory block.
  std::string ReadString(std::int32_t address, int maxLength) const;
  void WriteMemory(std::int32_t address, std::string_view bytes);

  // TProcess.  GetBytes and SetBytes move all the bytes or none: a range that is not
  // wholly inside one memory block of the program gives AccessDenied and 0 moved.
  TComPtr<IDbkProc> GetDbkProcess() override;
  TLinkUnit* FindLinkUnit(std::int32_t unitId) override;
  TDbkRet GetBytes(std::int32_t address, int count, void* buffer, int* done) override;
  TDbkRet SetBytes(std::int32_t address, int count, const void* buffer, int* done) override;

 private:
  friend class SimDebugger;
  friend class SimDbkProc;
  friend class SimEvBreakpoint;

  struct ErrorEvent {
    std::int32_t address;
    std::string text;
  };

  SimProcess(int id, SimProgram program, InjectedFaults faults);
  ~SimProcess() override;

  std::uint8_t* Bytes(std::int32_t address, int count);
  const std::uint8_t* Bytes(std::int32_t address, int count) const;
  // The bytes from address to the end of its memory block, or null.
  const std::uint8_t* BytesFrom(std::int32_t address, std::size_t* available) const;

  // The kernel's side of IDbkProc's breakpoint calls.
  HRESULT CreateBreakpoint(IDbkBkPtClntOps* client, IDbkMVEvBkPt** breakpoint);
  HRESULT RemoveBreakpoint(IDbkBkPt* breakpoint);
  // Calls Hit on the client of every breakpoint, in creation order, while the event is
  // current.  Returns the number of clients called; *stop is whether any asked to stop
  // (in a delivery made from inside a Hit as well).  May be called from inside a Hit.
  int DeliverErrorEvent(std::int32_t address, std::string text, bool* stop);
  // One call of a client's Hit as the process's faults shape it; *stop is set when the
  // client asked to stop.  An exception escaping Hit into the kernel breaks off.
  void CallHit(IDbkBkPtClntOps* client, IDbkBkPt* breakpoint, bool* stop);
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
  SimProgram program_;
  InjectedFaults faults_;
  ProcessState state_ = ProcessState::Running;
  std::map<std::int32_t, std::unique_ptr<SimLinkUnit>> linkUnits_;
  std::map<std::uint32_t, std::vector<std::uint8_t>> memory_;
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
