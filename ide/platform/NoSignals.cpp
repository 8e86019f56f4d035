// Windows has none of the signals tobrane answers elsewhere, and no real program runs
// under its debugger there: nothing is answered, and nothing interrupts a run.
#include <cstdlib>

#include "ide/Signals.h"

namespace ide::signals {

void Install() {}

int Descriptor() {
  return -1;
}

bool TakeInterrupt() {
  return false;
}

bool InterruptPending() {
  return false;
}

int ShutdownSignal() {
  return 0;
}

const char* ShutdownSignalName() {
  return "";
}

bool AwaitInput(int, bool) {
  return true;
}

void EndBy(int signal) {
  std::_Exit(128 + signal);
}

}  // namespace ide::signals
