// The benchmark's platform on Linux: a group's process forked and the program executed
// afresh in it, the figures back through a pipe; glibc's heap; getrusage.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "bench/Platform.h"

namespace bench::platform {

bool RunAgain(const std::vector<std::string>& args, std::string& written) {
  int ends[2];
  if (pipe(ends) != 0) return false;
  std::vector<std::string> all = args;
  // The pipe's writing end goes to the child as its last argument, a number that WriteBack can
  // turn back into a descriptor.
  all.push_back(std::to_string(ends[1]));
  std::vector<char*> argv;
  for (std::string& arg : all)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  // What this process has buffered must not be written twice, by the child too.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  if (child == 0) {
    close(ends[0]);
    execv("/proc/self/exe", argv.data());
    // Reached only if execv failed; _exit leaves the parent's exit handlers alone, and 127 makes
    // the parent return false.
    _exit(127);
  }
  // While the parent held this end open, its own read would never see the end of the pipe.
  close(ends[1]);
  written.clear();
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
    if (n <= 0) break;
    written.append(buffer, static_cast<std::size_t>(n));
  }
  close(ends[0]);
  int status = 0;
  // Waiting comes after reading, since a child with more to write than the pipe holds would
  // otherwise block for good.
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriteBack(const char* channel, const void* data, std::size_t size) {
  const int fd = std::atoi(channel);
  const auto* from = static_cast<const char*>(data);
  // One write may take only part of the data, so the rest is sent again from where it stopped.
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = write(fd, from + done, size - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return close(fd) == 0;
}

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void KeepFreedMemory() {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
}

Usage UsageNow() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  // ru_maxrss is in kilobytes on Linux, hence the 1024; the system time joins seconds and
  // microseconds, 2 and 500000 giving 2.5.
  return {static_cast<double>(u.ru_minflt),
          static_cast<double>(u.ru_stime.tv_sec) + 1e-6 * static_cast<double>(u.ru_stime.tv_usec),
          1024.0 * static_cast<double>(u.ru_maxrss)};
}

std::string Name() {
  struct utsname u {};
  if (uname(&u) != 0) return "Linux";
  return std::string(u.sysname) + " " + u.machine;
}

}  // namespace bench::platform
