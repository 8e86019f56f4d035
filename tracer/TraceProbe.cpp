/*
 * Tries tracing for real on a short-lived child: fork, request tracing, exec, stop, continue,
 * exit. The first step that goes wrong yields its reason, and no value means that all of them
 * worked.
 */
#include "tracer/TraceProbe.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tracer {

namespace {

std::optional<std::string> Probe() {
  pid_t pid = ::fork();
  if (pid < 0) return std::string("fork failed: ") + std::strerror(errno);
  if (pid == 0) {
    // Status 126 tells the parent that ptrace was refused, as against 127 for a failed exec.
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(126);
    ::execl("/bin/true", "true", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid)
    return std::string("waitpid failed: ") + std::strerror(errno);
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status) == 126 ? "ptrace(PTRACE_TRACEME) is refused here"
                                      : "the traced child could not execute /bin/true";
  }
  // A traced child stops with SIGTRAP once its exec succeeds.
  if (!WIFSTOPPED(status) || WSTOPSIG(status) != SIGTRAP) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return "the traced child did not stop at its exec";
  }
  // Signal 0 discards that SIGTRAP, which would otherwise kill the child.
  if (::ptrace(PTRACE_CONT, pid, nullptr, 0) != 0) {
    // The text is built first because the calls below can overwrite errno.
    std::string reason = std::string("PTRACE_CONT failed: ") + std::strerror(errno);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return reason;
  }
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the traced /bin/true did not end normally";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> TracingRefused() {
  static const std::optional<std::string> reason = Probe();
  return reason;
}

}  // namespace tracer
