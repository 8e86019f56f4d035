/*
 * Copies the event struct out of the traced process and checks the copy before handing it on. Each
 * check that fails returns at once with a text saying what was found, so a caller gets either an
 * event or a problem.
 */
#include "tracer/RuntimeTrap.h"

#include <cstdio>

#include "tracer/Memory.h"

namespace tracer {

namespace {

std::string Hex(std::uint64_t value) {
  // Room for the longest result: "0x", 16 digits and the NUL make 19 characters.
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

RuntimeTrapRead ReadRuntimeTrap(pid_t pid, std::uint64_t address) {
  mv_event event{};
  MemoryResult read = ReadMemory(pid, address, &event, sizeof event);
  if (read.status != MemoryStatus::Ok) {
    return {std::nullopt, "no event can be read at " + Hex(address) +
                              (read.status == MemoryStatus::ProcessGone ? " (the process has ended)"
                                                                        : " (not readable)")};
  }
  // The magic comes first: until it matches, the bytes may be anything and the version and kind
  // mean nothing.
  if (event.magic != MV_EVENT_MAGIC) {
    return {std::nullopt,
            "no run-time event at " + Hex(address) + " (magic " + Hex(event.magic) + ")"};
  }
  if (event.version != MV_EVENT_VERSION) {
    return {std::nullopt, "run-time event at " + Hex(address) + " has version " +
                              std::to_string(event.version) + ", this debugger speaks version " +
                              std::to_string(MV_EVENT_VERSION)};
  }
  // Checked after the version, since another version could number its kinds differently.
  if (event.kind != MV_EVENT_ANNOUNCE && event.kind != MV_EVENT_ERROR) {
    return {std::nullopt, "run-time event at " + Hex(address) + " has unknown kind " +
                              std::to_string(event.kind)};
  }
  return {event, {}};
}

}  // namespace tracer
