#include "ide/Signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ios>
#include <system_error>

namespace ide::signals {

namespace {

std::atomic<int> interruptPending{0};
std::atomic<int> shutdownSignal{0};
int wake[2] = {-1, -1};  // the descriptor's pipe: read end, write end

static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free data");

void OnSignal(int signal) {
  const int saved = errno;
  if (signal == SIGINT) {
    interruptPending = 1;
  } else if (shutdownSignal == 0) {
    shutdownSignal = signal;
  }
  // A full pipe is readable already.
  ssize_t ignored = ::write(wake[1], "!", 1);
  (void)ignored;
  errno = saved;
}

void Drain() {
  char bytes[64];
  while (::read(wake[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

void Install() {
  if (wake[0] >= 0) return;
  if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) return;  // then no signal is answered
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Calls the debugger makes block for a short while only and may go on where they
  // were; whoever waits for long watches the descriptor.
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP})
    ::sigaction(signal, &action, nullptr);
}

int Descriptor() {
  return wake[0];
}

bool TakeInterrupt() {
  // A shutdown keeps the descriptor readable: every wait from now on must end at once.
  if (wake[0] >= 0 && shutdownSignal == 0) Drain();
  return interruptPending.exchange(0) != 0;
}

bool InterruptPending() {
  return interruptPending != 0;
}

int ShutdownSignal() {
  return shutdownSignal;
}

void EndBy(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // were the signal caught or ignored after all
}

InterruptibleInput::int_type InterruptibleInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  for (;;) {
    if (ShutdownSignal() != 0) return traits_type::eof();
    if (InterruptPending()) {
      if (interruptEndsInput_) return traits_type::eof();
      TakeInterrupt();
    }
    pollfd watched[2] = {{fd_, POLLIN, 0}, {Descriptor(), POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0 && errno != EINTR)
      throw std::ios_base::failure("the input cannot be waited for",
                                   std::error_code(errno, std::system_category()));
    if (watched[1].revents & POLLIN) {
      // A byte no flag stands for any more (a Ctrl-C taken meanwhile) is dropped.
      if (ShutdownSignal() == 0 && !InterruptPending()) TakeInterrupt();
      continue;
    }
    if (!(watched[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
    const ssize_t got = ::read(fd_, buffer_, sizeof buffer_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0)
      throw std::ios_base::failure("the input cannot be read",
                                   std::error_code(errno, std::system_category()));
    if (got == 0) return traits_type::eof();
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(*gptr());
  }
}

}  // namespace ide::signals
