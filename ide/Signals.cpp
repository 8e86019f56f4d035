#include "ide/Signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace ide::signals {

namespace {

// The signals answered, and their names.
constexpr struct {
  int signal;
  const char* name;
} kAnswered[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

std::atomic<int> interruptPending{0};
std::atomic<int> shutdownSignal{0};
int wake[2] = {-1, -1};  // the descriptor's pipe: read end, write end

static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free data");

void OnSignal(int signal) {
  const int saved = errno;
  if (signal == SIGINT) {
    interruptPending = 1;
  } else {
    int none = 0;  // the first shutdown signal is the one that ends tobrane
    shutdownSignal.compare_exchange_strong(none, signal);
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

// The pipe's end moved above the standard descriptors: with standard input closed, the
// read end would take its number and be read as the script.  Moved before the old
// number is closed, so that the other end cannot take it either.
int AboveStandard(int fd) {
  if (fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  return moved;
}

}  // namespace

void Install() {
  if (wake[0] >= 0) return;
  int made[2];
  if (::pipe2(made, O_NONBLOCK | O_CLOEXEC) != 0) return;  // then no signal is answered
  const int readEnd = AboveStandard(made[0]);
  const int writeEnd = AboveStandard(made[1]);
  for (int i = 0; i < 2; ++i)
    if (made[i] <= STDERR_FILENO) ::close(made[i]);
  if (readEnd < 0 || writeEnd < 0) {
    if (readEnd >= 0) ::close(readEnd);
    if (writeEnd >= 0) ::close(writeEnd);
    return;
  }
  // F_DUPFD_CLOEXEC keeps the descriptor flags only: the ends stay non-blocking, as the
  // flag belongs to the open pipe, which both numbers share.
  wake[0] = readEnd;
  wake[1] = writeEnd;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Calls the debugger makes block for a short while only and may go on where they
  // were; whoever waits for long watches the descriptor.
  action.sa_flags = SA_RESTART;
  for (const auto& answered : kAnswered)
    ::sigaction(answered.signal, &action, nullptr);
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

const char* ShutdownSignalName() {
  for (const auto& answered : kAnswered)
    if (answered.signal == shutdownSignal) return answered.name;
  return "";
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

bool AwaitInput(int fd, bool interruptEndsInput) {
  // A descriptor that cannot be read (closed, or open for writing only) is never ready:
  // the read is to say what is wrong with it.
  const int mode = ::fcntl(fd, F_GETFL);
  if (mode < 0 || (mode & O_ACCMODE) == O_WRONLY) return true;
  for (;;) {
    if (ShutdownSignal() != 0) return false;
    if (InterruptPending()) {
      if (interruptEndsInput) return false;
      TakeInterrupt();
    }
    pollfd watched[2] = {{fd, POLLIN, 0}, {Descriptor(), POLLIN, 0}};
    // An error of the descriptor's own is the read's to tell.
    if (::poll(watched, 2, -1) < 0 && errno != EINTR) return true;
    if (watched[1].revents & POLLIN) {
      // A byte no flag stands for any more (a Ctrl-C taken meanwhile) is dropped.
      if (ShutdownSignal() == 0 && !InterruptPending()) TakeInterrupt();
      continue;
    }
    if (watched[0].revents) return true;
  }
}

}  // namespace ide::signals
