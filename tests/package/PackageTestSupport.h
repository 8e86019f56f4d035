// What the package's tests share: the host stood up with one simulated program, the
// line buffer, and ways to look at the lines it holds.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/Mvbkpt.h"
#include "host/sim/HostEnvironment.h"
#include "host/sim/SimProgram.h"
#include "logwindow/Mvlog.h"
#include "store/Mvline.h"

namespace mvtest {

// The program the tests debug: main.cpp and util.cpp in unit 1, lines at 0x401000...
inline sim::SimProgram DemoProgram() {
  sim::SimProgram p;
  p.Unit(1, {"C:\\demo\\main.cpp", "C:\\demo\\util.cpp"})
      .Line(0x401000, 0x10, 1, 1, 10)  // main.cpp line 10
      .Line(0x401010, 0x10, 1, 1, 20)  // main.cpp line 20
      .Line(0x402000, 0x10, 1, 2, 5)   // util.cpp line 5
      .Line(0x402010, 0x10, 1, 2, 7)   // util.cpp line 7
      .Variable("__MV_DBG_SRCPATH", 0x600000, 4096, "C:\\lib\\src");
  return p;
}

// One line of the store, flattened for comparison: depth, text, file, line, address.
struct LineView {
  int depth;
  std::string text;
  std::string file;
  int line;
  unsigned address;
  friend bool operator==(const LineView&, const LineView&) = default;
  friend std::ostream& operator<<(std::ostream& out, const LineView& v) {
    return out << "\n  {" << v.depth << ", \"" << v.text << "\", \"" << v.file << "\", " << v.line
               << ", 0x" << std::hex << v.address << std::dec << "}";
  }
};

inline void Flatten(TMVMessageLine* line, int depth, std::vector<LineView>& out) {
  out.push_back({depth, line->GetText().str(), line->GetFileName().str(), line->Line,
                 static_cast<unsigned>(line->Address)});
  for (int i = 0; i < line->GetChildCount(); ++i) {
    EXPECT_EQ(line->GetChild(i)->Parent, line);
    Flatten(line->GetChild(i), depth + 1, out);
  }
}

// Every line of MVLineBuffer in pre-order.
inline std::vector<LineView> StoreContents() {
  std::vector<LineView> out;
  for (int i = 0; i < MVLineBuffer->GetCount(); ++i) {
    EXPECT_EQ(MVLineBuffer->GetLine(i)->Parent, nullptr);
    Flatten(MVLineBuffer->GetLine(i), 0, out);
  }
  return out;
}

// The host with the demo program running, and an empty line buffer.
class StoreFixture : public ::testing::Test {
 protected:
  StoreFixture() : process(host.Debugger().StartProgram(DemoProgram())) {
    host.Editor().AddFile("C:\\demo\\main.cpp", NumberedLines(40));
    host.Editor().AddFile("C:\\demo\\util.cpp", NumberedLines(20));
    MVLineBuffer = new TMVLineBuffer;
  }
  ~StoreFixture() override {
    // The window listens to the buffer and must go first; without the IDE's form
    // registry nothing else would empty its variable.
    ReleaseMarvoltLog();
    delete MVLineBuffer;
    MVLineBuffer = nullptr;
  }

  static std::vector<std::string> NumberedLines(int n) {
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i)
      lines.push_back("line " + std::to_string(i));
    return lines;
  }

  sim::HostEnvironment host;
  sim::SimProcess& process;
};

}  // namespace mvtest
