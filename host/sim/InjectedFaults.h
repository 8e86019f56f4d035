// Odd answers that one simulated process gives to the calls the package makes of the
// kernel and the host, and the debugger's events for it out of their order, so that
// every fallback of the package can be shown to work.
//
// Set them when starting the program (SimDebugger::StartProgram) or at any time later
// through SimProcess::Faults().  A flag named ...Fails makes the call fail (E_FAIL, or
// the given TDbkRet) and leave every output as it was.  The defaults are all "no fault".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/Debugger.h"

namespace sim {

// An error event the kernel delivers on its own, away from SimDebugger::RaiseError.
struct KernelErrorEvent {
  std::int32_t address = 0;
  std::string report;
};

struct InjectedFaults {
  // TProcess::GetDbkProcess gives no kernel view, at every call.
  bool dbkProcessNull = false;

  // IDbkProc::GetSourcePos
  bool sourcePosFails = false;
  bool sourcePosNone = false;  // succeeds, but no address has a source position
  // For every address that has a position, this file index or line instead of its own
  // (an index past the unit's files or below 1, a line of 0, negative or huge).
  std::optional<std::int32_t> sourcePosFileIndex;
  std::optional<std::int32_t> sourcePosLine;

  // IDbkProc::GetAddressText
  bool addressTextFails = false;
  std::optional<std::int32_t> addressTextStatus;  // given instead of the real status
  std::optional<std::string> addressText;         // the description of every address
  // The description fills the room it is given, without a NUL, when it is that long.
  bool addressTextUnterminated = false;

  // IDbkProc::NewMVEvBkPt
  enum class NewBreakpoint {
    Creates,                    // as normal
    Fails,                      // E_FAIL, no breakpoint
    SucceedsWithoutBreakpoint,  // S_OK, null breakpoint, nothing created
  };
  NewBreakpoint newBreakpoint = NewBreakpoint::Creates;

  // IDbkProc::RemoveBkPt: fails and removes nothing (the kernel then lets go of the
  // breakpoint and its client when the process ends).
  bool removeBreakpointFails = false;

  // IDbkProc::MapAddress
  bool mapAddressFails = false;
  bool mapAddressZero = false;  // succeeds with 0 for every address

  // The breakpoint object: QueryInterface for IDbkBkPt answers E_NOINTERFACE.
  bool breakpointWithoutBkPt = false;

  // IDbkMVEvBkPt::GetEventInfo and GetEventText
  bool eventInfoFails = false;
  bool eventTextFails = false;
  // TextLength is reported as the text's length plus this (never below 0): positive
  // makes the text shorter than TextLength, negative cuts it.
  std::int32_t textLengthDelta = 0;
  // TextLength is reported as exactly this, whatever the text's length (and the delta).
  std::optional<std::int32_t> textLength;
  // GetEventText writes no NUL after a text shorter than the room it was given.
  bool eventTextUnterminated = false;

  // IDbkBkPtClntOps::Hit as the kernel calls it.  Without a stop pointer the kernel has
  // given the client nowhere to answer, and the process runs on.
  bool hitWithoutStop = false;
  bool hitWithoutThread = false;
  // Delivered to the new breakpoint's client from inside NewMVEvBkPt, before the call
  // returns the breakpoint: an error the program reported while the kernel was making
  // it.  When the client asks to stop, the process stops once it has been announced.
  std::optional<KernelErrorEvent> errorInsideNewBreakpoint;
  // Delivered, once, from inside the second GetSourcePos made during a Hit: a Hit inside
  // a Hit, as when the debugger's event loop runs while the client waits on the kernel.
  // The process stops once when either asks to.
  std::optional<KernelErrorEvent> errorInsideHit;
  // RemoveBkPt removes the breakpoint, but the kernel keeps its client and delivers this
  // to it once more when the process ends, after EvProcessDestroyed has been sent: an
  // event that was on its way when the breakpoint went.
  std::optional<KernelErrorEvent> errorAfterRemoval;

  // The debugger's events for the process, out of their order: EvProcessCreated never
  // sent, or sent twice; EvProcessNotify sent once more after EvProcessDestroyed.
  bool createdUnsent = false;
  bool createdTwice = false;
  bool notifyAfterDestroyed = false;

  // TProcess::FindLinkUnit finds no unit.
  bool linkUnitMissing = false;
  // TLinkUnit::GetFileName gives this for every index (e.g. "" or 300 characters).
  std::optional<std::string> fileName;

  // TProcess::GetBytes and SetBytes: fail with the given result, or move this many
  // bytes fewer than asked and report Ok.
  std::optional<TDbkRet> getBytesFails;
  int getBytesShortBy = 0;
  std::optional<TDbkRet> setBytesFails;
  int setBytesShortBy = 0;
  // Or move every byte asked and report Ok with this count done (0, negative, more than
  // asked).
  std::optional<int> getBytesDone;
  std::optional<int> setBytesDone;

  // SilentGetSymbolAddress finds no symbol of this process.
  bool symbolsAbsent = false;
};

}  // namespace sim
