// A session of the package as the IDE has it for a benchmark figure: the host with one
// debugged program (simulated, or the table kernel's), its source files in the editor
// with some of them open, the line buffer, the log window, and the program's
// error-event breakpoint attached.  Beside it, what a figure reads back from the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/Reports.h"
#include "bench/TableKernel.h"
#include "capture/Mvbkpt.h"
#include "host/sim/HostEnvironment.h"
#include "store/Mvline.h"

namespace bench {

using TBreakpointObject = TComObject<TDbkMVEvBreakpoint>;

// Which way a session's reports go.
enum class Path {
  Full,  // the simulated kernel
  Own,   // the table kernel
};

class Session {
 public:
  // listening: the log window follows the buffer and makes a node for every line, as in
  // the IDE; otherwise it is made (Hit asks it for its switches) but hears nothing.
  Session(Path path, const sim::SimProgram& program, const std::vector<std::string>& files,
          int fileLines, int openFiles, bool listening = true);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Raise(const Report& r);
  void DetachBreakpoint();
  sim::HostEnvironment& Host() { return host_; }

 private:
  Path path_;
  sim::HostEnvironment host_;
  TableProcess tables_;
  TProcess* process_;
  TBreakpointObject* breakpoint_ = nullptr;
};

// Lines of the store, all depths; their texts' characters.
int StoreLineCount();
std::size_t StoreTextBytes();
// What the store holds, folded into one number (FNV-1a over every line in filing order:
// its depth, text, file, line and address), so that two ways of filing the same reports
// can be shown to file the same lines.
std::uint64_t StoreDigest();

}  // namespace bench
