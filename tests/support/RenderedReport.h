// A report in the package's format, taken apart and checked the way the package reads it:
// lines ended by CR LF, the last one too; a line's leading blanks are its level; one
// title at level 0, first; detail lines at level 1, none beginning with "0x"; call-stack
// frames at level 2, under a detail line, each beginning with its address as 0x<hex>.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace samples {

struct ReportLine {
  int level = 0;
  std::string text;  // without the blanks and the line end
};

// The report's lines; problems receives one sentence for every way the text breaks the
// format (empty when it keeps it).
std::vector<ReportLine> SplitReport(const std::string& report, std::vector<std::string>& problems);

// The address a level-2 line begins with.
std::uint64_t FrameAddress(const ReportLine& frame);

struct SourcePosition {
  std::string file;
  int line = 0;
};

// The "file:line" (or "file:line:column") a frame's text ends with, if it names one.
std::optional<SourcePosition> FramePosition(const ReportLine& frame);

// The frames under the report's first detail line: the error's own stack.
std::vector<ReportLine> ErrorStack(const std::vector<ReportLine>& lines);

}  // namespace samples
