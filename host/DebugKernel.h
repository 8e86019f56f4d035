// The debug kernel's interfaces, as the package sees them: reference-counted objects
// reached from a debugged process (TProcess::GetDbkProcess).
//
// The package never examines the results of these calls; only what they write into
// their outputs decides what it does.  Every output is written on success; on failure
// a call may leave its outputs as they were.
#pragma once

#include <cstdint>

#include "vcl/Com.h"

// Where an address lies in the program's sources.  A FileIndex of 0 means that the
// address has no source position.
struct SourcePos {
  std::int32_t FileIndex = 0;  // the file's index inside its link unit, from 1
  std::int32_t Line = 0;       // the source line, as the line table gives it
  std::int32_t UnitId = 0;     // the link unit, for TProcess::FindLinkUnit
};

// What the kernel tells of the current checker error event.
struct EventInfo {
  std::int32_t EventKind = 0;   // the kernel's own classification of the event
  std::int32_t Address = 0;     // code address of the error in the debugged program
  std::int32_t TextLength = 0;  // length of the report text, in characters
};

class IDbkThread : public IInterface {
 public:
  using Base = IInterface;
  static constexpr IID iid = GUID::Parse("76A98291-4DCA-11D2-8800-00C04FB17199");
  virtual HRESULT GetThreadId(std::int32_t* id) = 0;

 protected:
  ~IDbkThread() = default;
};

class IDbkBkPt : public IInterface {
 public:
  using Base = IInterface;
  static constexpr IID iid = GUID::Parse("76A9829E-4DCA-11D2-8800-00C04FB17199");
  // The code address the breakpoint is set at (0 for event breakpoints).
  virtual HRESULT GetAddress(std::int32_t* address) = 0;

 protected:
  ~IDbkBkPt() = default;
};

// The callbacks a breakpoint's client implements; the kernel calls them.
class IDbkBkPtClntOps : public IInterface {
 public:
  using Base = IInterface;
  static constexpr IID iid = GUID::Parse("76C61ED6-4DCA-11D2-8800-00C04FB17199");
  // Once per event of the breakpoint.  A non-zero *stop makes the debugger stop the
  // process at the event; zero lets it run on.
  virtual HRESULT Hit(IDbkBkPt* breakpoint, IDbkThread* thread, int* stop) = 0;
  // The kernel's second callback, for the breakpoint's housekeeping.
  virtual HRESULT Notify(std::intptr_t code, std::intptr_t data) = 0;

 protected:
  ~IDbkBkPtClntOps() = default;
};

// The checker's error-event breakpoint of one process.  It also answers IDbkBkPt.
class IDbkMVEvBkPt : public IInterface {
 public:
  using Base = IInterface;
  static constexpr IID iid = GUID::Parse("76A982A1-4DCA-11D2-8800-00C04FB17199");
  virtual HRESULT GetEventInfo(EventInfo* info) = 0;
  // Copies at most length characters of the current report text into text.  The copy
  // is not terminated when the text has length characters or more.
  virtual HRESULT GetEventText(char* text, std::int32_t length) = 0;

 protected:
  ~IDbkMVEvBkPt() = default;
};

// The kernel's view of one debugged process.
class IDbkProc : public IInterface {
 public:
  using Base = IInterface;
  static constexpr IID iid = GUID::Parse("76A98290-4DCA-11D2-8800-00C04FB17199");
  // lineStart and lineLength receive the code range of the source line.
  virtual HRESULT GetSourcePos(std::int32_t address, SourcePos* pos, std::int32_t* lineStart,
                               std::int32_t* lineLength) = 0;
  // A description of the address ("module!symbol+offset" or the like) into text,
  // at most size characters with the NUL; *status is 1 when there is a description.
  virtual HRESULT GetAddressText(std::int32_t address, char* text, std::int32_t size,
                                 std::int32_t* status) = 0;
  // Creates the process's error-event breakpoint with client as its client; the kernel
  // keeps its own reference to the client for as long as it keeps the breakpoint.
  virtual HRESULT NewMVEvBkPt(IDbkBkPtClntOps* client, IDbkMVEvBkPt** breakpoint) = 0;
  virtual HRESULT RemoveBkPt(IDbkBkPt* breakpoint) = 0;
  // The address that code at address is mapped to (0 when it is not mapped).
  virtual HRESULT MapAddress(std::int32_t address, std::int32_t* mapped) = 0;

 protected:
  ~IDbkProc() = default;
};
