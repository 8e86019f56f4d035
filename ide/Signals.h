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
// none, and nothing interrupts them.  Signals.cpp answers them where the system has
// them; platform/NoSignals.cpp, for Windows, answers none.
#pragma once

namespace ide::signals {

// Installs the handlers of the three signals.
void Install();

// Readable while a Ctrl-C or a shutdown is waiting to be acted on; -1 while nothing is
// answered.
int Descriptor();

// Whether a Ctrl-C came since it was last taken; takes it.
bool TakeInterrupt();
// Whether a Ctrl-C is waiting, without taking it.
bool InterruptPending();
// SIGTERM or SIGHUP once one of them came, 0 before; and its name ("SIGTERM").
int ShutdownSignal();
const char* ShutdownSignalName();

// Waits until fd (standard input: a pipe, or a terminal nobody types into) can be read or
// a signal came, for DescriptorInput.  False, for the end of the input, after a shutdown,
// and after a Ctrl-C when interruptEndsInput (a script's, whose run then stops);
// otherwise a Ctrl-C is taken and the wait goes on (a prompt's, which keeps its session).
bool AwaitInput(int fd, bool interruptEndsInput);

// Ends tobrane as the signal would have ended it, had it not been answered.
[[noreturn]] void EndBy(int signal);

}  // namespace ide::signals
