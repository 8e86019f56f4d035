// How tobrane answers the signals a person or the system sends it:
//
//   SIGINT (Ctrl-C)   interrupts.  A run waiting for a real program stops it, every
//                     thread, and the command says so; at the prompt, a line being
//                     typed is dropped and the prompt shown anew; a script stops at the
//                     command at hand (the prompt follows with -i).
//   SIGTERM, SIGHUP   the IDE shuts down in order: the command at hand ends (a run
//                     waiting for a program stops it), no further command is read, the
//                     programs are killed and reaped, the session's folder is removed,
//                     and tobrane ends as the signal would have ended it.
//
// A signal only records itself and makes a descriptor readable (async-signal-safe);
// whoever waits watches the descriptor and asks what came at a point where acting on it
// is safe.  The program installs the handlers once; sessions run inside tests install
// none, and nothing interrupts them.
#pragma once

#include <streambuf>

namespace ide::signals {

// Installs the handlers of the three signals.
void Install();

// Readable while a Ctrl-C or a shutdown is waiting to be acted on; -1 before Install.
int Descriptor();

// Whether a Ctrl-C came since it was last taken; takes it.
bool TakeInterrupt();
// Whether a Ctrl-C is waiting, without taking it.
bool InterruptPending();
// SIGTERM or SIGHUP once one of them came; 0 before.
int ShutdownSignal();

// Ends tobrane as the signal would have ended it, had it not been answered.
[[noreturn]] void EndBy(int signal);

// Reads a descriptor (standard input, which may be a pipe or a terminal that nobody
// types into), waiting for its data and for the signals at once, so that a signal ends
// the wait: after a shutdown the input has ended; after a Ctrl-C too when
// interruptEndsInput (a script, whose run then stops), otherwise the Ctrl-C is taken and
// reading goes on (a prompt's, which keeps its session).  A read error raises
// std::ios_base::failure with the system's error, as a file buffer does.
class InterruptibleInput : public std::streambuf {
 public:
  InterruptibleInput(int fd, bool interruptEndsInput)
      : fd_(fd), interruptEndsInput_(interruptEndsInput) {}

 protected:
  int_type underflow() override;

 private:
  int fd_;
  bool interruptEndsInput_;
  char buffer_[4096];
};

}  // namespace ide::signals
