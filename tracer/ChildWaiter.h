// Sleeping until a traced program has something to tell, instead of asking it again and
// again: the debugger uses no CPU while its program runs, and sees a stop at once.
//
// The kernel tells a tracer of every stop and end of a thread it traces with SIGCHLD.
// A ChildWaiter blocks SIGCHLD in the thread that makes it, for good (threads that thread
// starts later inherit the mask; programs started under the debugger have theirs
// reset), and reads it from a signalfd.  The notice says only that some child changed;
// which one, and how, the caller finds out with waitpid as before, after Forget:
//
//   for (;;) {
//     waiter.Forget();                    // a change after this wakes the Sleep below
//     if (LookAtEveryThread()) break;     // waitpid(tid, WNOHANG) for each
//     waiter.Sleep(deadline);
//   }
//
// Where SIGCHLD cannot be relied on, a sleep is cut short: the kernel sends none for stops
// while the debugger ignores SIGCHLD or asked for SA_NOCLDSTOP (then at most a millisecond),
// and another thread of the debugger that leaves SIGCHLD unblocked may take a notice
// before it is seen (then at most kLongestSleep).
#pragma once

#include <chrono>

namespace tracer {

class ChildWaiter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kLongestSleep = std::chrono::milliseconds(50);

  ChildWaiter();
  ~ChildWaiter();
  ChildWaiter(const ChildWaiter&) = delete;
  ChildWaiter& operator=(const ChildWaiter&) = delete;

  // Forgets the notices that came so far.
  void Forget();

  enum class Woken {
    Child,       // a child of the debugger changed (or may have: see above)
    Descriptor,  // the descriptor given is readable
    Time,        // until has come
  };
  // Sleeps until a child changes, descriptor (when not negative) is readable, or until.
  Woken Sleep(Clock::time_point until, int descriptor = -1);

 private:
  int fd_ = -1;  // the signalfd; -1 when none could be made, and every sleep is a nap
};

}  // namespace tracer
