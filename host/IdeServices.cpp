#include "host/IdeServices.h"

// Null (and false) while no IDE is up; sim::Ide sets them for its lifetime.
TTobraneIDE* TobraneIDE = nullptr;
TEvent* MainFormCreated = nullptr;
TKeyboardService* MainKBD = nullptr;
bool MVInstalled = false;
