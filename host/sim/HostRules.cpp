/*
 * Keeps two process-wide settings, the kindness flags and the contract handler, each in a
 * function-local static built at first use. The flags start false and are indexed by enumerator
 * value; KindHost copies them all, switches some on and later puts the copy back. A broken
 * contract ends in abort unless the handler throws.
 */
#include "host/sim/HostRules.h"

#include <cstdio>
#include <cstdlib>

namespace sim {

namespace {
// Count_ must stay last: the enumerators before it run from 0 to 4, so it is 5, one past the last
// valid index.
constexpr auto kCount = static_cast<std::size_t>(HostKindness::Count_);

std::vector<bool>& Setting() {
  static std::vector<bool> on(kCount, false);
  return on;
}

ContractHandler& Handler() {
  static ContractHandler handler;
  return handler;
}
}  // namespace

std::string_view KindnessName(HostKindness kindness) {
  switch (kindness) {
    case HostKindness::RegistryNullsEveryFreedForm:
      return "RegistryNullsEveryFreedForm";
    case HostKindness::BufferUnbindsTrackers:
      return "BufferUnbindsTrackers";
    case HostKindness::EventChangesWhileSending:
      return "EventChangesWhileSending";
    case HostKindness::KernelObjectsOutliveTheirProcess:
      return "KernelObjectsOutliveTheirProcess";
    case HostKindness::KernelTakesBackBreakpoints:
      return "KernelTakesBackBreakpoints";
    case HostKindness::Count_:
      break;
  }
  return "?";
}

const std::vector<HostKindness>& AllKindnesses() {
  static const std::vector<HostKindness> all = [] {
    std::vector<HostKindness> out;
    for (std::size_t i = 0; i < kCount; ++i)
      out.push_back(static_cast<HostKindness>(i));
    return out;
  }();
  return all;
}

bool Kindness(HostKindness kindness) {
  return Setting()[static_cast<std::size_t>(kindness)];
}

void SetKindness(HostKindness kindness, bool on) {
  Setting()[static_cast<std::size_t>(kindness)] = on;
}

KindHost::KindHost() : saved_(Setting()) {
  Setting().assign(kCount, true);
}

KindHost::KindHost(std::initializer_list<HostKindness> kindnesses) : saved_(Setting()) {
  if (kindnesses.size() == 0) Setting().assign(kCount, true);
  // Only adds: a kindness that an enclosing scope switched on stays on.
  for (HostKindness k : kindnesses)
    SetKindness(k, true);
}

KindHost::~KindHost() {
  // Restores every flag, undoing any SetKindness made meanwhile, so nested scopes must end in
  // reverse order.
  Setting() = saved_;
}

void ContractBroken(const std::string& what) {
  if (const ContractHandler& handler = Handler()) {
    handler(what);
    std::fprintf(stderr, "host contract broken: %s (the handler returned)\n", what.c_str());
  } else {
    std::fprintf(stderr, "host contract broken: %s\n", what.c_str());
  }
  // abort need not flush open streams.
  std::fflush(stderr);
  std::abort();
}

ContractHandler SetContractHandler(ContractHandler handler) {
  ContractHandler previous = std::move(Handler());
  Handler() = std::move(handler);
  return previous;
}

}  // namespace sim
