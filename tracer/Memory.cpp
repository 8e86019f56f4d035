#include "tracer/Memory.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace tracer {

namespace {

constexpr std::size_t kPageSize = 4096;
// At most this many iovec elements per call (the kernel's UIO_MAXIOV).
constexpr std::size_t kMaxSegments = 1024;

// The kernel moves whole iovec elements or stops at the one it cannot move, so the
// program's side is split at page boundaries: a partial move then ends exactly where the
// accessible memory ends.
std::vector<iovec> PageSegments(std::uint64_t address, std::size_t count) {
  std::vector<iovec> segments;
  while (count > 0 && segments.size() < kMaxSegments) {
    std::size_t toPageEnd = kPageSize - static_cast<std::size_t>(address % kPageSize);
    std::size_t length = std::min(count, toPageEnd);
    segments.push_back({reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), length});
    address += length;
    count -= length;
  }
  return segments;
}

// ESRCH: no such process any more.  Everything else (EFAULT for an unmapped or protected
// page, EPERM, ENOMEM, EIO) means that this memory cannot be reached.
MemoryStatus StatusOf(int err) {
  return err == ESRCH ? MemoryStatus::ProcessGone : MemoryStatus::AccessRefused;
}

template <typename Transfer>
MemoryResult Move(std::uint64_t address, char* local, std::size_t count, Transfer transfer) {
  MemoryResult result;
  if (count > UINT64_MAX - address) {
    // Past the end of the address space nothing can be moved; what lies before it can.
    std::size_t reachable = static_cast<std::size_t>(UINT64_MAX - address);
    result = Move(address, local, reachable, transfer);
    if (result.status == MemoryStatus::Ok) result.status = MemoryStatus::AccessRefused;
    return result;
  }
  while (result.done < count) {
    std::vector<iovec> remote = PageSegments(address + result.done, count - result.done);
    std::size_t length = 0;
    for (const iovec& segment : remote)
      length += segment.iov_len;
    iovec here{local + result.done, length};
    ssize_t moved = transfer(&here, remote.data(), remote.size());
    if (moved < 0) {
      result.status = StatusOf(errno);
      return result;
    }
    // A short move stops at the first page that could not be moved; the next call
    // starts there and tells why.  A call that moves nothing without an error would
    // never get further.
    if (moved == 0) {
      result.status = MemoryStatus::AccessRefused;
      return result;
    }
    result.done += static_cast<std::size_t>(moved);
  }
  return result;
}

}  // namespace

MemoryResult ReadMemory(pid_t pid, std::uint64_t address, void* buffer, std::size_t count) {
  return Move(address, static_cast<char*>(buffer), count,
              [pid](iovec* local, iovec* remote, std::size_t segments) {
                return ::process_vm_readv(pid, local, 1, remote, segments, 0);
              });
}

MemoryResult WriteMemory(pid_t pid, std::uint64_t address, const void* buffer, std::size_t count) {
  return Move(address, const_cast<char*>(static_cast<const char*>(buffer)), count,
              [pid](iovec* local, iovec* remote, std::size_t segments) {
                return ::process_vm_writev(pid, local, 1, remote, segments, 0);
              });
}

}  // namespace tracer
