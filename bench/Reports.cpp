/*
 * Builds the simulated programs and the report texts from the same address arithmetic, so that an
 * address named in a report is one the program has a line, a description or a heap mapping for.
 * CodeAddress and HeapAddress tie the two sides together: the programs register what they return
 * for each index, and the reports draw random indexes below the same limits. A change to either
 * formula or limit therefore reaches both sides at once.
 */
#include "bench/Reports.h"

#include <cstdio>
#include <initializer_list>

namespace bench {

std::string SourceFile(int unit, int file) {
  char name[64];
  std::snprintf(name, sizeof name, "C:\\bench\\src\\unit%d\\file%02d.cpp", unit, file);
  return name;
}

std::int32_t CodeAddress(int range) {
  // Four bytes into the range, not at its start: range 1 covers 0x00401020 to 0x0040103F and gives
  // 0x00401024. The description texts end in +0x4 to match.
  return kCodeBase + range * kRangeSize + 4;
}

std::int32_t HeapAddress(int block) {
  return kHeapBase + block * 0x40 + 0x10;
}

sim::SimProgram ManyFilesProgram() {
  sim::SimProgram p;
  for (int u = 1; u <= kUnits; ++u) {
    std::vector<std::string> files;
    for (int f = 1; f <= kFilesPerUnit; ++f)
      files.push_back(SourceFile(u, f));
    p.Unit(u, files);
  }
  for (int i = 0; i < kCodeRanges; ++i) {
    p.Line(kCodeBase + i * kRangeSize, kRangeSize, 1 + i % kUnits, 1 + (i / kUnits) % kFilesPerUnit,
           1 + (i * 7) % 1999);
    p.AddressText(CodeAddress(i), "bench.exe!function_" + std::to_string(i) + "+0x4");
  }
  // 13 is odd and kCodeRanges a power of two, so the 4096 blocks map to 4096 different code
  // ranges.
  for (int b = 0; b < kHeapBlocks; ++b)
    p.Map(HeapAddress(b), CodeAddress((b * 13) % kCodeRanges));
  return p;
}

sim::SimProgram OneFileProgram() {
  sim::SimProgram p;
  p.Unit(1, {kOneFile});
  for (int i = 0; i < kCodeRanges; ++i) {
    p.Line(kCodeBase + i * kRangeSize, kRangeSize, 1, 1, kFirstTrackedLine + i);
    p.AddressText(CodeAddress(i), "bench.exe!function_" + std::to_string(i) + "+0x4");
  }
  for (int b = 0; b < kHeapBlocks; ++b)
    p.Map(HeapAddress(b), CodeAddress((b * 13) % kCodeRanges));
  return p;
}

std::string Hex(std::int32_t address) {
  return sim::HexAddress(address);
}

// One error event: a top line; three detail lines, two of which begin with an address
// (the error's code and the block's allocation); eight call-stack lines, four under
// each of those two.
namespace {

// The draws from random happen in a fixed order, one statement after another; adding or moving one
// changes the text of this event and of those after it.
Report EventReport(Random& random, int event) {
  const int error = random.Below(kCodeRanges);
  const int block = random.Below(kHeapBlocks);
  const std::int32_t heap = HeapAddress(block);
  Report r{CodeAddress(error), {}};
  // Indentation, then the parts of the line, then its CR LF.
  auto line = [&](int level, std::initializer_list<std::string> parts) {
    // The level is written as that many leading blanks, which is how MinimalLog::Parse reads it
    // back.
    r.text.append(static_cast<std::size_t>(level), ' ');
    for (const std::string& part : parts)
      r.text += part;
    r.text += "\r\n";
  };
  line(0, {"Access overrun #", std::to_string(event), ": write of 4 bytes at ", Hex(heap + 16)});
  line(1, {Hex(CodeAddress(error)), " writes past the end of a block of 16 bytes"});
  for (int i = 0; i < 4; ++i)
    line(2, {Hex(CodeAddress(random.Below(kCodeRanges))), " called from here"});
  line(1, {Hex(heap), " block allocated here"});
  for (int i = 0; i < 4; ++i)
    line(2, {Hex(CodeAddress(random.Below(kCodeRanges))), " allocating call"});
  line(1, {"Block of 16 bytes at ", Hex(heap), ", 4 bytes past its end"});
  return r;
}

}  // namespace

std::vector<Report> EventReports(int events, std::uint32_t seed) {
  // One generator runs through all the events, so with the same seed a shorter list equals the
  // start of a longer one.
  Random random{seed};
  std::vector<Report> reports;
  reports.reserve(static_cast<std::size_t>(events));
  for (int i = 0; i < events; ++i)
    reports.push_back(EventReport(random, i));
  return reports;
}

Report LargeReport(int detailLines) {
  Random random{7};
  Report r{CodeAddress(1), "Leak summary: " + std::to_string(detailLines) + " detail lines\r\n"};
  for (int i = 0; i < detailLines; ++i) {
    // Places 0 and 5 of each eleven are address lines, 1 to 4 and 6 to 9 their call stacks, and 10
    // the plain line. A count that is no multiple of 11 ends partway through a group.
    const int at = i % 11;
    const bool detail = at == 0 || at == 5 || at == 10;
    r.text.append(detail ? 1 : 2, ' ');
    if (at == 10) {
      r.text += "Leaked block number ";
      r.text += std::to_string(i);
    } else {
      r.text += Hex(CodeAddress(random.Below(kCodeRanges)));
      r.text += detail ? " leaked block allocated here" : " allocating call";
    }
    r.text += "\r\n";
  }
  return r;
}

std::vector<std::string> ManyFiles() {
  std::vector<std::string> files;
  for (int u = 1; u <= kUnits; ++u)
    for (int f = 1; f <= kFilesPerUnit; ++f)
      files.push_back(SourceFile(u, f));
  return files;
}

}  // namespace bench
