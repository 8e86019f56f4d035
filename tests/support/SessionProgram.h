// The program the whole-session tests debug, and its report, as the simulated kernel
// delivers them.
#pragma once

#include <cstdint>
#include <string>

#include "host/sim/SimDebugger.h"
#include "host/sim/SimProgram.h"

namespace session {

inline constexpr std::int32_t kErrorAddress = 0x401014;  // main.cpp line 20
inline constexpr std::int32_t kVariable = 0x600000;      // __MV_DBG_SRCPATH, "C:\lib"
inline const char* const kMain = "C:\\demo\\main.cpp";
inline const char* const kUtil = "C:\\demo\\util.cpp";

// The program every session debugs: its error at kErrorAddress writes past a block in
// util.cpp, called from fill_table.  Its run-time's variable is variableSize bytes.
inline sim::SimProgram Program(std::int32_t variableSize = 4096) {
  sim::SimProgram p;
  p.Unit(1, {kMain, kUtil})
      .Line(0x401010, 0x10, 1, 1, 20)
      .Line(0x402000, 0x10, 1, 2, 5)
      .Line(0x402010, 0x10, 1, 2, 7)
      .AddressText(0x402004, "table_write() + 0x4, util.cpp#5")
      .Map(0x402014, 0x402010)
      .AddressText(0x402010, "fill_table(), util.cpp#7")
      .Variable("__MV_DBG_SRCPATH", kVariable, variableSize, "C:\\lib");
  return p;
}

inline std::string Report() {
  return sim::ReportText(
      {"Access overrun", " 0x00402004 writes past the block", "  0x00402014 fill_table"});
}

}  // namespace session
