// The client of a debugged process's error-event breakpoint, and the filing of each
// checker report as message lines.
#pragma once

#include <cstdint>

#include "capture/Mvparse.h"
#include "host/DebugKernel.h"
#include "host/Debugger.h"

// Sizes of the fixed buffers reports are resolved in.
inline constexpr int kMVFileNameSize = 260;      // a source file name, with its NUL
inline constexpr int kMVAddressTextSize = 1024;  // the kernel's description of an address

class TDbkMVEvBreakpoint : public IDbkBkPtClntOps {
 public:
  using ComInterfaces = TComInterfaces<IDbkBkPtClntOps>;

  TComPtr<IDbkMVEvBkPt> EvBkPt;  // the breakpoint the kernel made for us; empty until Attach
  TProcess* const Process;       // the process served; not owned

  explicit TDbkMVEvBreakpoint(TProcess* process);
  virtual ~TDbkMVEvBreakpoint();

  // True when address has a source position: fileName (kMVFileNameSize characters)
  // receives the file, cut to fit, and line the kernel's line number.  On false
  // neither is written.
  bool LookupSource(int address, char* fileName, int* line);
  // For a detail line that begins with an address: keeps only that first word, and
  // shows the kernel's description of the address instead when it says more.
  void ResolveAddressText(TMVReportRecord* record);
  // Creates the message lines of the whole chain: level 0 top-level, level 1 under the
  // latest level 0, level 2 under the latest level 1.
  void BuildMessageLines(TMVReportRecord* first);
};
