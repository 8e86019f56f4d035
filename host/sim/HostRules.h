// How kind the stand-in host is.  By default it is the least host: it does what the
// IDE promises the package and nothing more, and where the package leans on more, the
// stand-in breaks off loudly (ContractBroken) instead of quietly helping.  Each kindness
// a real host may or may not have can be switched on, so that a test can show the
// package works either way.
//
//   sim::KindHost kind;                                   // every kindness, for a scope
//   sim::KindHost some({sim::HostKindness::BufferUnbindsTrackers});
//
// The setting is process-wide, as the host is.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class HostKindness {
  // The form registry nulls a registered variable whenever the form it holds is
  // destroyed, by anyone; the least registry nulls it only when it frees the form.
  RegistryNullsEveryFreedForm,
  // Destroying an edit buffer unbinds the trackers still bound to it; on the least host
  // they stay bound to a buffer that is gone, and any later call on them breaks off.
  BufferUnbindsTrackers,
  // An event's handlers may be added and removed, and the event destroyed, while it is
  // being sent; on the least host that breaks off.
  EventChangesWhileSending,
  // A kernel object that outlived what it stood for (a view of a process that ended, a
  // breakpoint that was removed or whose process ended) answers E_FAIL to every call;
  // on the least host any call but AddRef, Release and QueryInterface breaks off.
  KernelObjectsOutliveTheirProcess,
  // When a process ends, the kernel takes back the error-event breakpoints that their
  // clients never removed, and lets go of the clients; on the least host each such
  // breakpoint counts as left in the kernel (KernelObjectCounts::breakpointsLeft).
  KernelTakesBackBreakpoints,
  Count_
};

// Its name, for messages and listings ("RegistryNullsEveryFreedForm").
std::string_view KindnessName(HostKindness kindness);
// Every kindness, in declaration order.
const std::vector<HostKindness>& AllKindnesses();

bool Kindness(HostKindness kindness);
void SetKindness(HostKindness kindness, bool on);

// Switches kindnesses on for its lifetime (all of them when none are named), and puts
// the setting back as it was when it ends.
class KindHost {
 public:
  KindHost();
  explicit KindHost(std::initializer_list<HostKindness> kindnesses);
  explicit KindHost(HostKindness kindness) : KindHost({kindness}) {}
  ~KindHost();
  KindHost(const KindHost&) = delete;
  KindHost& operator=(const KindHost&) = delete;

 private:
  std::vector<bool> saved_;
};

// The package relied on something the host does not promise.  Calls the handler; the
// default one writes "host contract broken: <what>" to the standard error stream and
// aborts, so that the test or session that got there fails whatever it catches.
[[noreturn]] void ContractBroken(const std::string& what);

// A handler that records or throws instead of aborting, for tests of the stand-in
// itself; it must not return.  Returns the handler it replaces; null restores the
// default.
using ContractHandler = std::function<void(const std::string& what)>;
ContractHandler SetContractHandler(ContractHandler handler);

}  // namespace sim
