// The source-path write: the IDE's SourcePath for a debugged process, the 4096 bytes the
// program holds in its variable, and the results and counts of the debugger's reads and
// writes all come from the input; the package's data module hears each notification of
// the process and hands the path to the program.  After every notification the
// program's memory, SourcePath and the internal errors reported are checked against a
// model of the write, and at the end of the process nothing of it may be left.
//
// The IDE and the package are stood up once; every input is one debugged process.
//
// Input: directive lines; a line "R" makes the rest of the input the variable's first
// bytes, raw.
//   Program (before the process starts):
//     S <naming>          how the program names its variable: plain (the default), amp
//                         (only "&__MV_DBG_SRCPATH"), both (each name a block of its
//                         own), none, wild (the symbol names an address without memory)
//     Z <size>            the size of the variable's block (4096 by default, 1 to 8192)
//     G <byte>            the byte that fills the variable (0 by default)
//     D <offset> <text>   these bytes at that offset of the variable
//   Steps, in order, once the process runs:
//     P <text>            the IDE's SourcePath becomes text
//     W <offset> <text>   the program writes text at that offset of its variable
//     N                   a notification of the process (one is sent at the end when
//                         the input has none); after the 32nd, N lines are ignored:
//                         each join adds up to 4096 bytes to SourcePath, which the
//                         next one copies, so an input's time would grow with the
//                         square of its notifications
//     F <fault> [<n>]     get-fails <result>, get-short <n>, set-fails <result>,
//                         set-short <n>, symbols-absent, clear (no faults)
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "host/IdeServices.h"
#include "host/sim/EventHandlerCount.h"
#include "host/sim/HostEnvironment.h"
#include "host/sim/KernelObjectCounts.h"
#include "integration/Mvcmds.h"
#include "vcl/Application.h"

namespace {

using fuzz::Expect;

constexpr std::int32_t kVariable = 0x600000;
constexpr std::int32_t kOtherVariable = 0x700000;  // the second name's block, for "both"
constexpr std::int32_t kWild = 0x7F0000;           // no memory here
constexpr std::size_t kSize = 4096;                // what the package reads and at most writes
constexpr std::size_t kGuardSize = 32;
constexpr int kMaxNotifications = 32;
const char* const kReadFailed = "IsOk(DbkRet)";
const char* const kWriteFailed = "IsOk(DbkRet) && (numBytes == pathLen)";

struct Step {
  char kind = 0;
  std::string text;
  std::int32_t number = 0;
  std::string fault;
};

struct Input {
  std::string naming = "plain";
  std::size_t size = kSize;
  std::vector<std::uint8_t> initial;
  std::vector<Step> steps;
};

Input Decode(const std::uint8_t* data, std::size_t size) {
  Input in;
  fuzz::Directives d = fuzz::Split(data, size, "R");
  std::uint8_t fill = 0;
  std::vector<std::pair<std::size_t, std::string>> placed;
  int notifications = 0;
  for (std::string_view line : d.lines) {
    auto [kind, args] = fuzz::Word(line);
    if (kind == "S") in.naming = std::string(args);
    if (kind == "Z") in.size = static_cast<std::size_t>(std::clamp(fuzz::Number(args), 1, 8192));
    if (kind == "G") fill = static_cast<std::uint8_t>(fuzz::Number(args));
    if (kind == "D") {
      auto [offset, text] = fuzz::Word(args);
      placed.emplace_back(static_cast<std::size_t>(std::clamp(fuzz::Number(offset), 0, 8192)),
                          std::string(text));
    }
    if (kind == "P") in.steps.push_back({'P', std::string(args), 0, {}});
    if (kind == "W") {
      auto [offset, text] = fuzz::Word(args);
      in.steps.push_back({'W', std::string(text), fuzz::Number(offset), {}});
    }
    if (kind == "N" && notifications < kMaxNotifications) {
      in.steps.push_back({'N', {}, 0, {}});
      ++notifications;
    }
    if (kind == "F") {
      auto [name, value] = fuzz::Word(args);
      in.steps.push_back({'F', {}, fuzz::Number(value), std::string(name)});
    }
  }
  in.initial.assign(in.size, fill);
  for (auto& [offset, text] : placed)
    for (std::size_t i = 0; i < text.size() && offset + i < in.size; ++i)
      in.initial[offset + i] = static_cast<std::uint8_t>(text[i]);
  for (std::size_t i = 0; i < d.rest.size() && i < in.size; ++i)
    in.initial[i] = static_cast<std::uint8_t>(d.rest[i]);
  if (std::none_of(in.steps.begin(), in.steps.end(), [](const Step& s) { return s.kind == 'N'; }))
    in.steps.push_back({'N', {}, 0, {}});
  return in;
}

std::optional<TDbkRet> Failure(std::int32_t n) {
  switch (n & 3) {
    case 1:
      return TDbkRet::AccessDenied;
    case 2:
      return TDbkRet::ProcessGone;
    case 3:
      return TDbkRet::Busy;
    default:
      return TDbkRet::AccessDenied;
  }
}

// The program's memory as the model sees it: the variable's block, the guard after it.
struct Memory {
  std::int32_t address = 0;  // where the symbol points, 0 for none
  std::vector<std::uint8_t> block;
  std::vector<std::uint8_t> guard;
  bool mapped = true;  // the symbol's address has memory
};

// Up to the first NUL, at most limit bytes.  (std::find, not a loop of our own: the
// target's own code is traced comparison by comparison, and this runs over 4096 bytes
// at every notification.)
std::string CText(const std::vector<std::uint8_t>& bytes, std::size_t limit) {
  const auto end = bytes.begin() + static_cast<long>(std::min(limit, bytes.size()));
  return std::string(bytes.begin(), std::find(bytes.begin(), end, std::uint8_t{0}));
}

// What the package does on one notification, written from its rules.
class Model {
 public:
  std::vector<std::string> errors;

  void Notify(Memory& m, std::string& sourcePath, const sim::InjectedFaults& f) {
    if (f.symbolsAbsent || m.address == 0) return;
    if (f.getBytesFails || !m.mapped || m.block.size() < kSize) {
      errors.push_back(kReadFailed);
      return;
    }
    std::vector<std::uint8_t> held(kSize, 0);
    const std::size_t moved = kSize - std::min<std::size_t>(kSize, std::max(0, f.getBytesShortBy));
    std::copy(m.block.begin(), m.block.begin() + static_cast<long>(moved), held.begin());
    // A value without a NUL in its 4096 bytes is all of them.
    const std::string program = CText(held, kSize);

    // The IDE's path as text: up to its first NUL, as much as the variable can hold.
    const std::string ide = sourcePath.substr(0, std::min(sourcePath.find('\0'), kSize - 1));
    if (last_ && last_->written == program && last_->sourcePath == sourcePath) return;
    const std::size_t pathLen = std::min(ide.size() + program.size() + 1, kSize);
    std::string joined = (ide + program).substr(0, kSize - 1);
    sourcePath += program;
    last_ = Last{joined.substr(0, joined.find('\0')), sourcePath};

    joined.push_back('\0');
    if (f.setBytesFails || m.block.size() < pathLen) {
      errors.push_back(kWriteFailed);
      return;
    }
    const std::size_t written =
        pathLen - std::min<std::size_t>(pathLen, std::max(0, f.setBytesShortBy));
    std::copy(joined.begin(), joined.begin() + static_cast<long>(written), m.block.begin());
    if (written != pathLen) errors.push_back(kWriteFailed);
  }

 private:
  struct Last {
    std::string written;
    std::string sourcePath;
  };
  std::optional<Last> last_;
};

struct Ide {
  Ide() {
    host.Ide().CreateMainForm();
    startup = New<TProductStartup>(nullptr);
    host.Ide().AnnounceMainForm();
    if (!startup->Commands) fuzz::Fail("the package starts", "its data module", "none");
  }
  sim::HostEnvironment host;
  TProductStartup* startup = nullptr;
};

Ide* ide = nullptr;

std::vector<std::uint8_t> Bytes(sim::SimProcess& p, std::int32_t address, std::size_t n) {
  return p.ReadMemory(address, static_cast<int>(n));
}

// Fails at the first byte where the memory differs from the model, showing the bytes
// around it.
void ExpectBytes(const char* what, const std::vector<std::uint8_t>& expected,
                 const std::vector<std::uint8_t>& actual) {
  if (expected == actual) return;
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
    ++at;
  auto around = [at](const std::vector<std::uint8_t>& b) {
    const std::size_t from = at < 16 ? 0 : at - 16;
    const std::size_t to = std::min(b.size(), at + 16);
    return "at " + std::to_string(at) + ": " +
           fuzz::Show(std::string(b.begin() + static_cast<long>(std::min(from, b.size())),
                                  b.begin() + static_cast<long>(std::max(from, to))));
  };
  fuzz::Fail(what, around(expected), around(actual));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ide = new Ide;  // the IDE runs for as long as the fuzzer does
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input in = Decode(data, size);
  sim::HostEnvironment& host = ide->host;
  TMVCommands* commands = ide->startup->Commands;
  host.InternalErrors().Clear();
  const sim::KernelObjectCounts kernelBefore = sim::LiveKernelObjects();

  Memory m;
  m.block = in.initial;
  m.guard.assign(kGuardSize, '#');
  sim::SimProgram program;
  program.Unit(1, {"main.cpp"});
  program.Memory(kVariable, in.initial)
      .Memory(kVariable + static_cast<std::int32_t>(in.size), m.guard);
  if (in.naming == "amp") {
    program.Symbol("&__MV_DBG_SRCPATH", kVariable);
  } else if (in.naming == "both") {
    program.Symbol("__MV_DBG_SRCPATH", kVariable)
        .Symbol("&__MV_DBG_SRCPATH", kOtherVariable)
        .Memory(kOtherVariable, std::vector<std::uint8_t>(kSize, 'o'));
  } else if (in.naming == "wild") {
    program.Symbol("__MV_DBG_SRCPATH", kWild);
    m.mapped = false;
  } else if (in.naming != "none") {
    program.Symbol("__MV_DBG_SRCPATH", kVariable);
  }
  m.address = in.naming == "none" ? 0 : in.naming == "wild" ? kWild : kVariable;

  sim::SimProcess& p = host.Debugger().StartProgram(program);
  Expect("breakpoints listed", 1, commands->Breakpoints->Count());
  Expect("subscribed to the notification", 1, TEventInspector::HandlerCount(*p.EvProcessNotify));
  Model model;
  std::string sourcePath;
  for (const Step& s : in.steps) {
    sim::InjectedFaults& f = p.Faults();
    switch (s.kind) {
      case 'P':
        sourcePath = s.text;
        p.SourcePath = AnsiString(s.text);
        break;
      case 'W':
        if (s.number >= 0 && static_cast<std::size_t>(s.number) + s.text.size() <= m.block.size()) {
          p.WriteMemory(kVariable + s.number, s.text);
          std::copy(s.text.begin(), s.text.end(), m.block.begin() + s.number);
        }
        break;
      case 'F':
        if (s.fault == "get-fails") f.getBytesFails = Failure(s.number);
        if (s.fault == "get-short") f.getBytesShortBy = s.number;
        if (s.fault == "set-fails") f.setBytesFails = Failure(s.number);
        if (s.fault == "set-short") f.setBytesShortBy = s.number;
        if (s.fault == "symbols-absent") f.symbolsAbsent = true;
        if (s.fault == "clear") f = {};
        break;
      case 'N': {
        host.Debugger().Notify(p);
        model.Notify(m, sourcePath, f);
        Expect("SourcePath", sourcePath, p.SourcePath.str());
        const std::vector<std::uint8_t> held = Bytes(p, kVariable, m.block.size());
        ExpectBytes("the program's variable", m.block, held);
        const std::vector<std::uint8_t> after =
            Bytes(p, kVariable + static_cast<std::int32_t>(m.block.size()), kGuardSize);
        ExpectBytes("the bytes after the variable", m.guard, after);
        std::vector<std::string> reported;
        for (const sim::InternalErrorReport& r : host.InternalErrors().Reports())
          reported.push_back(r.condition);
        if (reported != model.errors)
          fuzz::Fail("internal errors", std::to_string(model.errors.size()),
                     std::to_string(reported.size()));
        break;
      }
      default:
        break;
    }
  }
  if (in.naming == "both") {
    Expect("the other name's block", std::string(kSize, 'o'), [&] {
      auto b = Bytes(p, kOtherVariable, kSize);
      return std::string(b.begin(), b.end());
    }());
  }

  host.Debugger().EndProcess(p);
  Expect("breakpoints listed", 0, commands->Breakpoints->Count());
  const sim::KernelObjectCounts kernelAfter = sim::LiveKernelObjects();
  if (!(kernelAfter == kernelBefore)) fuzz::Fail("kernel objects alive", "as before", "more");
  return 0;
}
