// The benchmark's platform on Windows: a group's process made with CreateProcess of the
// program's own file, the figures back through an inherited pipe; the C run-time's heap,
// walked; the process's counters and times.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <malloc.h>

#include <cstdint>
#include <cstdlib>

#include "bench/Platform.h"

namespace bench::platform {

namespace {

// One argument as the C run-time splits a command line back into arguments: quoted
// when it holds a space, a tab or a quote, with the backslashes before a quote (and
// before the closing one) doubled.
void AppendQuoted(std::string& line, const std::string& arg) {
  if (!line.empty()) line += ' ';
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
    line += arg;
    return;
  }
  line += '"';
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, '\\');
  line += '"';
}

std::string OwnPath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::string();
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(2 * path.size());
  }
}

double Seconds(const FILETIME& t) {
  return 1e-7 * static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                    t.dwLowDateTime);
}

}  // namespace

bool RunAgain(const std::vector<std::string>& args, std::string& written) {
  const std::string program = OwnPath();
  if (program.empty()) return false;
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE reading = nullptr, writing = nullptr;
  if (!CreatePipe(&reading, &writing, &inherited, 0)) return false;
  // Only the writing end goes to the child; were the reading end inherited too, the pipe
  // would never report its end.
  SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0);
  std::string line;
  for (const std::string& arg : args)
    AppendQuoted(line, arg);
  AppendQuoted(line, std::to_string(reinterpret_cast<std::uintptr_t>(writing)));
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const BOOL started = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &child);
  CloseHandle(writing);
  if (!started) {
    CloseHandle(reading);
    return false;
  }
  CloseHandle(child.hThread);
  written.clear();
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(reading, buffer, sizeof buffer, &n, nullptr) && n > 0)
    written.append(buffer, n);
  CloseHandle(reading);
  DWORD status = 1;
  const bool ended = WaitForSingleObject(child.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                     GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hProcess);
  return ended && status == 0;
}

bool WriteBack(const char* channel, const void* data, std::size_t size) {
  const auto handle = reinterpret_cast<HANDLE>(std::strtoull(channel, nullptr, 10));
  const auto* from = static_cast<const char*>(data);
  for (std::size_t done = 0; done < size;) {
    DWORD n = 0;
    if (!WriteFile(handle, from + done, static_cast<DWORD>(size - done), &n, nullptr) || n == 0)
      return false;
    done += n;
  }
  return CloseHandle(handle);
}

// malloc's heap, walked: every busy block's bytes with the heap's own beside it, as
// glibc counts a chunk's.  The walk is slow on a large heap, but no clock runs during it.
std::size_t HeapInUse() {
  const auto heap = reinterpret_cast<HANDLE>(_get_heap_handle());
  std::size_t used = 0;
  if (!HeapLock(heap)) return 0;
  PROCESS_HEAP_ENTRY entry{};
  while (HeapWalk(heap, &entry)) {
    if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) used += entry.cbData + entry.cbOverhead;
  }
  HeapUnlock(heap);
  return used;
}

// A Windows heap cannot be told to keep its large blocks: it maps each apart and hands
// it back when freed.  What it carves from its segments it keeps.
void KeepFreedMemory() {}

Usage UsageNow() {
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  FILETIME created, exited, kernel, user;
  Usage u{0, 0, 0};
  if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory)) {
    u.faults = memory.PageFaultCount;
    u.maxRss = static_cast<double>(memory.PeakWorkingSetSize);
  }
  if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
    u.sysTime = Seconds(kernel);
  return u;
}

// Under Wine, which says so through ntdll, the name says which.
std::string Name() {
  std::string name = sizeof(void*) == 4 ? "32-bit Windows" : "Windows";
  using Version = const char*(CDECL*)();
  const auto version = reinterpret_cast<Version>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version")));
  if (version) name += std::string(" under Wine ") + version();
  return name;
}

}  // namespace bench::platform
