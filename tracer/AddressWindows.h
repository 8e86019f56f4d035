// The 32-bit addresses the host's debugger deals in.
//
// A 32-bit program's addresses are its own.  A 64-bit program's modules are seen through
// windows: each module gets one the first time the debugger sees it, in that order, from
// 0x00400000 up, each starting on a 64 KiB boundary and as large as the module's loaded
// range; an address inside a module lies at the same offset inside its window.  The
// modules of a program started the same way with address-space randomisation off are
// seen in the same order at the same places, so a session's window addresses repeat.
// An address outside every module has no window address, and a window address outside
// every window has no real one.
//
// A frame of a call inlined at a code address (see InlineTable.h) has no code address of
// its own: the report gives it its innermost function's.  Each such frame, the code
// address and the depth of the call, gets an address of its own, from a range where no
// code of the program can lie: for a 64-bit program below its first window, from
// 0x00001000; for a 32-bit program the last 8 KiB of 4 GiB, above the highest address a
// 32-bit process can map.  They are given out in the order the frames are first met, so
// that a session's repeat like its windows.  When the range is full, a frame keeps its
// code address (and with it its innermost function's line).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tracer/DebugInfo.h"
#include "tracer/ExecutableWidth.h"

namespace tracer {

inline constexpr std::uint32_t kFirstWindow = 0x00400000;
inline constexpr std::uint32_t kWindowAlignment = 0x10000;
inline constexpr std::uint32_t kFirstInlineFrame64 = 0x00001000;
inline constexpr std::uint32_t kFirstInlineFrame32 = 0xffffe000;

// A frame of a call inlined at a code address: depth 1 is the call of the innermost
// function, in the function that inlined it.
struct InlineFrame {
  std::uint64_t real = 0;
  int depth = 0;
};

struct ModuleWindow {
  Module module;                        // its real range
  std::optional<std::uint32_t> window;  // where its window starts; none when 4 GiB are full
  bool present = true;                  // false once the module has been unloaded
};

class AddressWindows {
 public:
  explicit AddressWindows(Width width) : width_(width) {}

  // Takes the modules present now, in first-seen order: each met for the first time gets
  // the next window, one seen before keeps its own; a window whose module is not
  // among them translates nothing until the module comes back.
  void Update(const std::vector<Module>& present);

  // nullopt outside every module (for a 32-bit program: above 4 GiB).
  std::optional<std::uint32_t> ToWindow(std::uint64_t real) const;
  // nullopt outside every window, and for an inline frame's address: no memory is there.
  std::optional<std::uint64_t> ToReal(std::uint32_t address) const;
  // The address of a frame (depth 1 or more) of a call inlined at real, given out the
  // first time it is asked for; nullopt when the range is full.
  std::optional<std::uint32_t> InlineFrameAddress(std::uint64_t real, int depth);
  // The frame an address was given out for.
  std::optional<InlineFrame> InlineFrameAt(std::uint32_t address) const;
  // The bytes from a window address to the end of its window: how much of a memory
  // access lies inside the module.  For a 32-bit program, to the end of 4 GiB.
  std::uint64_t RoomFrom(std::uint32_t address) const;

  // The present modules with their windows, in the order the windows were given.  For a
  // 32-bit program each window is the module's own start.
  std::vector<ModuleWindow> Listing() const;

 private:
  const ModuleWindow* WindowAt(std::uint32_t address) const;

  std::uint32_t FirstInlineFrame() const;
  std::uint64_t InlineFrameRoom() const;

  Width width_;
  std::vector<ModuleWindow> windows_;  // in the order given, so by window address
  std::uint64_t next_ = kFirstWindow;
  std::vector<InlineFrame> inlineFrames_;  // by address, from FirstInlineFrame()
  std::map<std::pair<std::uint64_t, int>, std::uint32_t> inlineAddresses_;
};

// A report with each line's leading address (after the line's leading blanks, "0x<hex>"
// followed by a blank or the end of the line) replaced by the 32-bit address frameAddress
// gives for it, as "0x" and eight hexadecimal digits; the rest of each line stays as it
// is.  frameAddress is told how many lines right before led with the same address (a
// frame of a call inlined there, or a recursion).  A line it gives no address for is left
// as it is, so that the text the user reads loses nothing.
using FrameAddressFunction =
    std::function<std::optional<std::uint32_t>(std::uint64_t real, int repeat)>;
std::string RewriteLeadingAddresses(std::string_view report,
                                    const FrameAddressFunction& frameAddress);

// One line per module: window range, real range, path; for `show process`.
std::string FormatListing(const std::vector<ModuleWindow>& listing);

}  // namespace tracer
