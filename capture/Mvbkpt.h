// The client of a debugged process's error-event breakpoint, and the filing of each
// checker report as message lines.
//
// The kernel calls Hit on every checker error of the process.  Hit reads the error
// address and the report, files the report as lines of the log (whether or not the
// process stops), answers whether the debugger is to stop from the log window's
// StopOnMVErrors, and when it stops asks for the window at the stop and, if the
// debugger logs breakpoint messages, writes one line to the event log.
//
// Created as the reference-counted TComObject<TDbkMVEvBreakpoint>: the creator holds one
// reference, the kernel its own while the breakpoint exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "capture/Mvparse.h"
#include "host/DebugKernel.h"
#include "host/Debugger.h"
#include "vcl/AnsiString.h"

// Sizes of the fixed buffers reports are resolved in.
inline constexpr int kMVFileNameSize = 260;       // a source file name, with its NUL
inline constexpr int kMVAddressTextSize = 1024;   // the kernel's description of an address
inline constexpr int kMVEventLogLineSize = 1024;  // one line of the debugger\'s event log
// The longest report read, in characters.  A checker report is a few lines, a leak
// summary at the program's end can have a hundred thousand (some 4 MB); the kernel's
// announced length is believed up to this, so that a wrong one cannot make every error
// event take (and clear) as much memory as it says.
inline constexpr int kMVMaxReportLength = 16 << 20;

class TDbkMVEvBreakpoint : public IDbkBkPtClntOps {
 public:
  using ComInterfaces = TComInterfaces<IDbkBkPtClntOps>;

  TComPtr<IDbkMVEvBkPt> EvBkPt;  // the breakpoint the kernel made for us; empty until Attach
  TProcess* const Process;       // the process served; not owned

  explicit TDbkMVEvBreakpoint(TProcess* process);
  // Releases EvBkPt.
  virtual ~TDbkMVEvBreakpoint();

  // Has the process's kernel create the error-event breakpoint with this object as its
  // client.  When the kernel cannot, EvBkPt stays empty and no event will come.
  void Attach();
  // Has the kernel remove that breakpoint (nothing when there is none), through the
  // view of the process Attach made it through, so that nothing need be allocated.  The
  // object serves nobody after it, even when the kernel keeps the breakpoint.
  void Detach();

  // IDbkBkPtClntOps.  Hit always answers S_OK, and nothing escapes it; *stop is 1 to stop
  // the process, else 0.  Without the line buffer (the package's module is gone), or
  // once detached, it files nothing and is 0.  Without a stop pointer it files the
  // report and asks for nothing at a stop.
  HRESULT Hit(IDbkBkPt* breakpoint, IDbkThread* thread, int* stop) override;
  HRESULT Notify(std::intptr_t code, std::intptr_t data) override;

  // True when Address has a source position in the kernel's view Proc (none without
  // a view): FileName receives the name its link unit gives (cut to kMVFileNameSize - 1
  // characters, and at a NUL it may hold; empty without the unit), Line the kernel's
  // line number.  On false neither is written.
  bool LookupSource(IDbkProc* Proc, int Address, AnsiString& FileName, int* Line);
  // For a detail line that begins with an address: keeps only that first word, and
  // shows the description of the address by the kernel's view Proc instead when it
  // says more.
  void ResolveAddressText(IDbkProc* Proc, TMVReportRecord* Record);
  // Creates the message lines of the whole chain: level 0 top-level, level 1 under the
  // latest level 0, level 2 under the latest level 1; a line without the parent its
  // level calls for goes up a level, so that none is lost.  One kernel view of the
  // process serves the whole report.
  void BuildMessageLines(TMVReportRecord* First);

 private:
  void FileReport(IDbkMVEvBkPt* event, const EventInfo& info);
  void WriteEventLogLine(int address);

  bool detached_ = false;
  // The kernel's view of the process that Attach made the breakpoint through, kept
  // until Detach removes it there.
  TComPtr<IDbkProc> attachedThrough_;
  // What a report is read in, kept from one report to the next so that the reports of
  // a storm take no memory of their own but their lines' and their records' block.  A report filed
  // while another is (a Hit inside a Hit) takes scratch of its own.
  struct Scratch {
    std::unique_ptr<char[]> text;
    std::size_t capacity = 0;
    bool busy = false;
  };
  Scratch scratch_;
};
