// What the host's tests share: a breakpoint client standing in for the package's, an
// event recorder, and a fixture that stands the host up with one small program.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/DebugKernel.h"
#include "host/Debugger.h"
#include "host/Event.h"
#include "host/sim/HostEnvironment.h"
#include "host/sim/HostRules.h"
#include "host/sim/KernelObjectCounts.h"
#include "vcl/Com.h"

namespace hosttest {

// A breakpoint client as the package writes one: counted, and doing whatever the test
// asks when the kernel calls Hit.
class ClientBase : public IDbkBkPtClntOps {
 public:
  using ComInterfaces = TComInterfaces<IDbkBkPtClntOps>;
  virtual ~ClientBase() = default;

  HRESULT Hit(IDbkBkPt* breakpoint, IDbkThread* thread, int* stop) override {
    ++hits;
    hadStop = stop != nullptr;
    hadThread = thread != nullptr;
    if (onHit) onHit(breakpoint, thread);
    if (stop) *stop = stopAnswer;
    return result;
  }
  HRESULT Notify(std::intptr_t, std::intptr_t) override { return S_OK; }

  int hits = 0;
  bool hadStop = false, hadThread = false;  // at the last Hit
  int stopAnswer = 0;
  HRESULT result = S_OK;
  std::function<void(IDbkBkPt*, IDbkThread*)> onHit;
};
using TestClient = TComObject<ClientBase>;

// A new client holding the creator's reference, as the package creates one.
inline TComPtr<TestClient> NewClient() {
  auto* client = new TestClient;
  client->RefCount = 1;
  return TComPtr<TestClient>::Adopt(client);
}

// Records each send of the events it listens to, with what the test wants to know at
// that moment.
class EventRecorder : public TObject {
 public:
  void Listen(TEvent* event) { event->Add(TNotifyEvent(this, &EventRecorder::Handle)); }
  void StopListening(TEvent* event) { event->Remove(TNotifyEvent(this, &EventRecorder::Handle)); }
  void Handle(TObject* sender) {
    senders.push_back(sender);
    if (onSend) onSend(sender);
  }
  std::vector<TObject*> senders;
  std::function<void(TObject*)> onSend;
};

// Addresses of the fixture's program.
inline constexpr std::int32_t kMainLine12 = 0x401000;  // main.cpp line 12, 0x20 bytes
inline constexpr std::int32_t kUtilLine7 = 0x401020;   // util.h line 7, 0x10 bytes
inline constexpr std::int32_t kHighLine3 = static_cast<std::int32_t>(0x80001000u);  // high.cpp 3
inline constexpr std::int32_t kSourcePath = 0x500000;  // __MV_DBG_SRCPATH, 4096 bytes

inline sim::SimProgram SmallProgram() {
  sim::SimProgram program;
  program.Unit(1, {"main.cpp", "util.h"})
      .Unit(2, {"high.cpp"})
      .Line(kMainLine12, 0x20, 1, 1, 12)
      .Line(kUtilLine7, 0x10, 1, 2, 7)
      .Line(kHighLine3, 0x08, 2, 1, 3)
      .AddressText(kMainLine12 + 4, "app.exe!main+0x4")
      .Map(0x00600000, kUtilLine7)
      .Variable("__MV_DBG_SRCPATH", kSourcePath, 4096, "C:\\lib");
  return program;
}

// What the kernel holds now, beside a baseline taken before.  The host's tests end
// processes whose breakpoints were never removed on purpose: how many were left so is a
// record the package's tests check, not something the kernel holds.
inline sim::KernelObjectCounts HeldBeside(const sim::KernelObjectCounts& baseline) {
  sim::KernelObjectCounts counts = sim::LiveKernelObjects();
  counts.breakpointsLeft = baseline.breakpointsLeft;
  return counts;
}

class HostTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Whatever a test took from the kernel it must have given back once its processes
    // are gone; the environment ends the rest when it goes.
    host.reset();
    EXPECT_EQ(Held(), baseline);
  }
  sim::KernelObjectCounts Held() const { return HeldBeside(baseline); }
  sim::SimDebugger& debugger() { return host->Debugger(); }
  sim::SimEditor& editor() { return host->Editor(); }

  sim::KernelObjectCounts baseline = sim::LiveKernelObjects();
  std::unique_ptr<sim::HostEnvironment> host = std::make_unique<sim::HostEnvironment>();
};

}  // namespace hosttest
