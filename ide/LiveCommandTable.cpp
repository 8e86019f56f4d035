// The commands of real programs, the same in every build; what they do is the live back
// end's where the build has one (LiveCommands.h).
#include "ide/CommandTable.h"
#include "ide/LiveCommands.h"

namespace ide {

void AddLiveCommands(CommandTable& table) {
  constexpr const char* kGroup = "Real programs";
  table.Add({kGroup, "run", "PATH [ARGS...] [as NAME]",
             "the debugger starts a real program built with the address checker and runs it "
             "to its first stop",
             RunProgram, true, false,
             "PATH: beside tobrane first (where the sample programs are), then from the current "
             "folder; the run-time is preloaded when the program lacks it"});
  table.Add({kGroup, "show output", "PROCESS [last N]",
             "the real program's standard output and error (its last N lines)", ShowOutput});
}

}  // namespace ide
