// Odd answers that one simulated process gives to the calls the package makes of the
// kernel and the host, so that every fallback of the package can be shown to work.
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

struct InjectedFaults {
  // IDbkProc::GetSourcePos
  bool sourcePosFails = false;
  bool sourcePosNone = false;  // succeeds, but no address has a source position

  // IDbkProc::GetAddressText
  bool addressTextFails = false;
  std::optional<std::int32_t> addressTextStatus;  // given instead of the real status
  std::optional<std::string> addressText;         // the description of every address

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
  // GetEventText writes no NUL after a text shorter than the room it was given.
  bool eventTextUnterminated = false;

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

  // SilentGetSymbolAddress finds no symbol of this process.
  bool symbolsAbsent = false;
};

}  // namespace sim
