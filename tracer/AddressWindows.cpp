#include "tracer/AddressWindows.h"

#include <algorithm>
#include <cstdio>

namespace tracer {

namespace {

constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;

// Works for any nonzero alignment, not just powers of two; a value already on a multiple stays
// put. With alignment 0x1000, 0x1001 becomes 0x2000.
std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// A module loaded again at another start counts as a new one and gets its own window.
bool SameModule(const Module& a, const Module& b) {
  return a.path == b.path && a.start == b.start;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The leading address of a line: where its "0x" starts, how long the number is with its
// "0x", and its value.  nullopt when the line does not start with one.
struct LeadingAddress {
  std::size_t offset;
  std::size_t length;
  std::uint64_t value;
};

std::optional<LeadingAddress> FindLeadingAddress(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && IsBlank(line[at]))
    ++at;
  if (line.substr(at, 2) != "0x") return std::nullopt;
  std::size_t digits = at + 2;
  std::size_t end = digits;
  std::uint64_t value = 0;
  bool tooLarge = false;
  while (end < line.size() && HexDigit(line[end]) >= 0) {
    // Tested before the shift, which would push the top four bits out. Leading zeros do no harm,
    // so the limit is the value and not the count of digits.
    tooLarge = tooLarge || value >> 60 != 0;
    value = value << 4 | static_cast<std::uint64_t>(HexDigit(line[end]));
    ++end;
  }
  if (end == digits || tooLarge) return std::nullopt;
  // The number must stand alone: "0x12 main" passes, "0x12: main" does not. Accepting '\r' lets
  // lines that end in CR LF through.
  if (end < line.size() && !IsBlank(line[end]) && !IsLineEnd(line[end])) return std::nullopt;
  return LeadingAddress{at, end - at, value};
}

std::string Hex(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

void AddressWindows::Update(const std::vector<Module>& present) {
  if (width_ == Width::Bits32) {
    windows_.clear();
    for (const Module& module : present) {
      windows_.push_back({module, static_cast<std::uint32_t>(module.start), true});
    }
    return;
  }
  // Modules that are gone keep their entry and window, merely marked absent, so one that comes
  // back at the same start gets its old window and no other module takes over those addresses.
  for (ModuleWindow& window : windows_)
    window.present = false;
  for (const Module& module : present) {
    auto known = std::find_if(windows_.begin(), windows_.end(),
                              [&](const ModuleWindow& w) { return SameModule(w.module, module); });
    if (known != windows_.end()) {
      known->present = true;
      continue;
    }
    std::uint64_t start = AlignUp(next_, kWindowAlignment);
    std::uint64_t size = module.end - module.start;
    ModuleWindow window{module, std::nullopt, true};
    // A window may end exactly at 4 GiB: start 0xFFFF0000 with size 0x10000 fits. A module that
    // doesn't fit is listed without a window and next_ stays, so a smaller one can still get the
    // space.
    if (start + size <= kFourGiB) {
      window.window = static_cast<std::uint32_t>(start);
      next_ = start + size;
    }
    windows_.push_back(std::move(window));
  }
}

std::optional<std::uint32_t> AddressWindows::ToWindow(std::uint64_t real) const {
  if (width_ == Width::Bits32) {
    if (real >= kFourGiB) return std::nullopt;
    return static_cast<std::uint32_t>(real);
  }
  for (const ModuleWindow& w : windows_) {
    if (w.present && w.window && real >= w.module.start && real < w.module.end) {
      return static_cast<std::uint32_t>(*w.window + (real - w.module.start));
    }
  }
  return std::nullopt;
}

std::uint32_t AddressWindows::FirstInlineFrame() const {
  return width_ == Width::Bits32 ? kFirstInlineFrame32 : kFirstInlineFrame64;
}

std::uint64_t AddressWindows::InlineFrameRoom() const {
  return width_ == Width::Bits32 ? kFourGiB - kFirstInlineFrame32
                                 : kFirstWindow - kFirstInlineFrame64;
}

// The number is the first inline address plus the pair's position in inlineFrames_, so entries
// there must not be removed or reordered. A known pair is looked up before the room is checked,
// and so keeps its answer when the range is full.
std::optional<std::uint32_t> AddressWindows::InlineFrameAddress(std::uint64_t real, int depth) {
  auto known = inlineAddresses_.find({real, depth});
  if (known != inlineAddresses_.end()) return known->second;
  if (depth < 1 || inlineFrames_.size() >= InlineFrameRoom()) return std::nullopt;
  const auto address = static_cast<std::uint32_t>(FirstInlineFrame() +
                                                  static_cast<std::uint32_t>(inlineFrames_.size()));
  inlineFrames_.push_back({real, depth});
  inlineAddresses_.emplace(std::pair{real, depth}, address);
  return address;
}

std::optional<InlineFrame> AddressWindows::InlineFrameAt(std::uint32_t address) const {
  if (address < FirstInlineFrame()) return std::nullopt;
  const std::uint64_t index = address - FirstInlineFrame();
  if (index >= inlineFrames_.size()) return std::nullopt;
  return inlineFrames_[static_cast<std::size_t>(index)];
}

const ModuleWindow* AddressWindows::WindowAt(std::uint32_t address) const {
  for (const ModuleWindow& w : windows_) {
    // The lower bound comes first because the unsigned subtraction after it would wrap for an
    // address below the window.
    if (w.present && w.window && address >= *w.window &&
        address - *w.window < w.module.end - w.module.start) {
      return &w;
    }
  }
  return nullptr;
}

std::optional<std::uint64_t> AddressWindows::ToReal(std::uint32_t address) const {
  // Must precede the Bits32 return, which would hand an inline number back as a real address.
  if (InlineFrameAt(address)) return std::nullopt;
  if (width_ == Width::Bits32) return address;
  const ModuleWindow* w = WindowAt(address);
  if (!w) return std::nullopt;
  return w->module.start + (address - *w->window);
}

// Bytes from address to the end of its module: 0x1000 into a module of 0x3000 bytes leaves 0x2000.
// Zero means nothing real lies there.
std::uint64_t AddressWindows::RoomFrom(std::uint32_t address) const {
  if (InlineFrameAt(address)) return 0;
  if (width_ == Width::Bits32) return kFourGiB - address;
  const ModuleWindow* w = WindowAt(address);
  if (!w) return 0;
  return w->module.end - w->module.start - (address - *w->window);
}

std::vector<ModuleWindow> AddressWindows::Listing() const {
  std::vector<ModuleWindow> listing;
  for (const ModuleWindow& w : windows_) {
    if (w.present) listing.push_back(w);
  }
  return listing;
}

std::string RewriteLeadingAddresses(std::string_view report,
                                    const FrameAddressFunction& frameAddress) {
  std::string rewritten;
  rewritten.reserve(report.size());
  std::optional<std::uint64_t> previous;
  int repeat = 0;
  while (!report.empty()) {
    std::size_t newline = report.find('\n');
    std::size_t lineLength = newline == std::string_view::npos ? report.size() : newline + 1;
    std::string_view line = report.substr(0, lineLength);
    report.remove_prefix(lineLength);
    std::optional<LeadingAddress> leading = FindLeadingAddress(line);
    // Counts successive lines with the same address: three in a row pass 0, 1, 2 to frameAddress,
    // which can so tell the frames apart. A line without an address starts the count again.
    repeat = leading && previous == leading->value ? repeat + 1 : 0;
    previous = leading ? std::optional<std::uint64_t>(leading->value) : std::nullopt;
    std::optional<std::uint32_t> window;
    if (leading) window = frameAddress(leading->value, repeat);
    if (!window) {
      rewritten += line;
      continue;
    }
    rewritten += line.substr(0, leading->offset);
    rewritten += Hex(*window, 8);
    rewritten += line.substr(leading->offset + leading->length);
  }
  return rewritten;
}

std::string FormatListing(const std::vector<ModuleWindow>& listing) {
  std::string text;
  for (const ModuleWindow& w : listing) {
    std::uint64_t size = w.module.end - w.module.start;
    if (w.window) {
      text += Hex(*w.window, 8) + "-" + Hex(*w.window + size, 8);
    } else {
      // Padded to 21 characters, the width of two eight-digit addresses and their dash, to keep
      // the columns aligned.
      text += "(no window)          ";
    }
    text +=
        "  " + Hex(w.module.start, 12) + "-" + Hex(w.module.end, 12) + "  " + w.module.path + "\n";
  }
  return text;
}

}  // namespace tracer
