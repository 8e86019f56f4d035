// What the benchmark asks of the system it runs on: a process of its own for a group of
// figures, the heap's bytes in use, what the system counts of the process, and a name to
// report the figures under.  Each platform's calls are one unit of bench/platform/, which
// the build chooses; the figures are taken the same way on both.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench::platform {

// Runs this program again with args (the first is the program's name), and one argument
// more: the channel to write back on (WriteBack).  What the new process wrote there is
// returned in written; false when it could not be started or did not end with status 0.
bool RunAgain(const std::vector<std::string>& args, std::string& written);
// In a process RunAgain started: writes size bytes back to the channel it was given.
bool WriteBack(const char* channel, const void* data, std::size_t size);

// Blocks in use with what the allocator keeps beside each: those it carved from its
// heap and those it mapped apart.
std::size_t HeapInUse();

// The IDE is a long-running process whose heap is warm: what the log frees is reused,
// not handed back to the kernel and faulted in again.  So the allocator keeps what is
// freed and maps no block apart, where it can be told so, and the repeated runs measure
// the work rather than the kernel's page faults (the first run of a size still pays
// them; the fastest is kept).
void KeepFreedMemory();

// What the system counts of this process so far.
struct Usage {
  double faults;   // page faults: Linux's minor ones, Windows' all; 0 where not counted (Wine)
  double sysTime;  // seconds in the kernel
  double maxRss;   // the largest resident set, in bytes
};
Usage UsageNow();

// The system and the processor the figures were taken on, as the table heads them.
std::string Name();

}  // namespace bench::platform
