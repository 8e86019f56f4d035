// A debugger in miniature: it traces a sample program with all its threads and answers
// the run-time's traps (runtime/mv_event.h) as the IDE's debugger will, so that the tests
// see what the debugger will see.  It reads the struct and the report from the program,
// looks the error's address up in the line table of the module that holds it, and at the
// run-time's announcement writes a source path into __MV_DBG_SRCPATH.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "SampleRun.h"
#include "runtime/mv_event.h"
#include "support/RenderedReport.h"

namespace samples {

struct Trap {
  pid_t thread = 0;  // the thread that stopped at the int3
  mv_event event{};
  std::string text;                        // the report, for an error
  std::optional<SourcePosition> position;  // the error's address by the line table
};

struct TracedOutcome {
  std::vector<Trap> traps;
  int status = -1;  // as in Outcome
  int signal = 0;
  std::string out;
  std::string err;
  std::vector<std::string> problems;  // what could not be read or written in the program
};

// Runs the sample traced to its end, with its environment as for an untraced run plus extra.
TracedOutcome RunTraced(const Sample& sample, const std::vector<std::string>& extra,
                        const Scratch& scratch, const std::string& sourcePath);

}  // namespace samples
