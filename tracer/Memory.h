// Reading and writing a traced program's memory with process_vm_readv/process_vm_writev.
// Both work while the program runs; neither can write to memory the program cannot write
// itself (its code, its read-only data).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace tracer {

enum class MemoryStatus {
  Ok,             // every byte moved
  AccessRefused,  // from the first byte not moved on, the range is not accessible
  ProcessGone,    // the process has ended
};

struct MemoryResult {
  MemoryStatus status = MemoryStatus::Ok;
  std::size_t done = 0;  // the bytes moved, from the start of the range
};

// Moves count bytes; a range that is accessible only in part moves its accessible start
// (to the page where access ends) and says AccessRefused.
MemoryResult ReadMemory(pid_t pid, std::uint64_t address, void* buffer, std::size_t count);
MemoryResult WriteMemory(pid_t pid, std::uint64_t address, const void* buffer, std::size_t count);

}  // namespace tracer
