// What the benchmark files: a debugged program of many files (and one of one file), and
// the reports of its error events, generated the same way on every run.
//
// An error event's report has 12 lines: a top line; three detail lines, two of which
// begin with an address (the error's code and the block's allocation); eight call-stack
// lines, four under each of those two.  The large report of the copy figure has the same
// pattern, line after line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "host/sim/SimProgram.h"

namespace bench {

inline constexpr int kUnits = 4;
inline constexpr int kFilesPerUnit = 16;
inline constexpr int kCodeRanges = 4096;
inline constexpr int kHeapBlocks = 4096;
inline constexpr std::int32_t kCodeBase = 0x00401000;
inline constexpr std::int32_t kRangeSize = 0x20;
inline constexpr std::int32_t kHeapBase = 0x00A10000;
// In the one-file program every code range has a line of its own from here on, so that
// edits near the top of the file are all above every message line.
inline constexpr int kFirstTrackedLine = 2000;
inline constexpr const char* kOneFile = "C:\\bench\\all\\everything.cpp";
inline constexpr int kLinesPerEvent = 12;

std::string SourceFile(int unit, int file);
std::vector<std::string> ManyFiles();
std::int32_t CodeAddress(int range);
std::int32_t HeapAddress(int block);
std::string Hex(std::int32_t address);

// Code in 64 files of 4 link units, a description for every code address a report
// names, and heap blocks that the kernel maps to the code that allocated them.
sim::SimProgram ManyFilesProgram();
// The same code, all of it in one file, one line per code range.
sim::SimProgram OneFileProgram();

struct Report {
  std::int32_t address;
  std::string text;
};

std::vector<Report> EventReports(int events, std::uint32_t seed);
// One report with many detail lines, in the same pattern as an event's: per group of
// eleven, an address line with four call-stack lines, another with four, and a plain one.
Report LargeReport(int detailLines);

}  // namespace bench
