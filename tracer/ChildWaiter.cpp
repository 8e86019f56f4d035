#include "tracer/ChildWaiter.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tracer {

namespace {

// How long a sleep may be when the kernel sends no SIGCHLD for stops.
constexpr auto kNap = std::chrono::milliseconds(1);

// Whether the kernel sends SIGCHLD when a traced thread stops: not while SIGCHLD is
// ignored, nor with SA_NOCLDSTOP (a debugger's ends are told all the same).
bool StopsAreTold() {
  struct sigaction current {};
  if (::sigaction(SIGCHLD, nullptr, &current) != 0) return false;
  return current.sa_handler != SIG_IGN && !(current.sa_flags & SA_NOCLDSTOP);
}

}  // namespace

ChildWaiter::ChildWaiter() {
  sigset_t childSignal;
  sigemptyset(&childSignal);
  sigaddset(&childSignal, SIGCHLD);
  // A blocked SIGCHLD stays pending for the signalfd; an unblocked one would be taken
  // (and, by default, dropped) by whichever thread the kernel hands it to.
  if (::pthread_sigmask(SIG_BLOCK, &childSignal, nullptr) != 0) return;
  fd_ = ::signalfd(-1, &childSignal, SFD_NONBLOCK | SFD_CLOEXEC);
}

ChildWaiter::~ChildWaiter() {
  if (fd_ >= 0) ::close(fd_);
}

void ChildWaiter::Forget() {
  if (fd_ < 0) return;
  // A standard signal is pending once however often it came, so one read takes every
  // notice there is; a read that fills the buffer may have left some behind.
  signalfd_siginfo notices[16];
  while (::read(fd_, notices, sizeof notices) == static_cast<ssize_t>(sizeof notices)) {
  }
}

ChildWaiter::Woken ChildWaiter::Sleep(Clock::time_point until, int descriptor) {
  const Clock::time_point now = Clock::now();
  if (now >= until) return Woken::Time;
  const Clock::duration longest =
      fd_ >= 0 && StopsAreTold() ? Clock::duration(kLongestSleep) : Clock::duration(kNap);
  const Clock::duration sleep = std::min<Clock::duration>(until - now, longest);
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sleep).count();
  const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  pollfd watched[2] = {{fd_, POLLIN, 0}, {descriptor, POLLIN, 0}};
  // A negative descriptor is one poll skips.
  const int ready = ::ppoll(watched, 2, &timeout, nullptr);
  if (ready > 0 && (watched[1].revents & (POLLIN | POLLHUP | POLLERR))) return Woken::Descriptor;
  if (ready > 0) return Woken::Child;
  // Interrupted by a handler of the debugger's own, or the nap is over: the caller
  // looks again either way.
  return Clock::now() >= until ? Woken::Time : Woken::Child;
}

}  // namespace tracer
