/*
 * Splits a report into levelled lines and gathers a sentence for each breach of the format it
 * finds, rather than stopping at the first. SplitReport measures a line's level, has CheckLevel
 * judge it, then stores it even when it is faulty. The remaining functions work on those lines:
 * ErrorStack picks out frames, and FrameAddress and FramePosition take one frame's text apart.
 */
#include "support/RenderedReport.h"

#include <regex>
#include <sstream>

namespace samples {
namespace {

const std::regex kFrameStart("^0x[0-9a-fA-F]+( .*)?$");

// The checks are independent, so one line can add several problems: a first line of a single blank
// is a title at level 1 and also empty.
void CheckLevel(const ReportLine& line, std::size_t index, bool detailSeen,
                std::vector<std::string>& problems) {
  const std::string where = "line " + std::to_string(index + 1) + " (\"" + line.text + "\")";
  if (index == 0 && line.level != 0) problems.push_back(where + " is the title but not at level 0");
  if (index > 0 && line.level == 0) problems.push_back(where + " is a second title");
  if (line.level > 2) problems.push_back(where + " is at level " + std::to_string(line.level));
  if (line.level == 1 && line.text.starts_with("0x"))
    problems.push_back(where + " is a detail line beginning with 0x");
  if (line.level == 2 && !std::regex_match(line.text, kFrameStart))
    problems.push_back(where + " is a frame not beginning with its address");
  if (line.level == 2 && !detailSeen) problems.push_back(where + " is a frame before any detail");
  if (line.text.empty()) problems.push_back(where + " is empty");
}

}  // namespace

std::vector<ReportLine> SplitReport(const std::string& report, std::vector<std::string>& problems) {
  std::vector<ReportLine> lines;
  if (report.empty()) problems.push_back("the report is empty");
  if (!report.empty() && !report.ends_with("\r\n"))
    problems.push_back("the report's last line has no CR LF");
  bool detailSeen = false;
  for (std::size_t start = 0; start < report.size();) {
    std::size_t end = report.find("\r\n", start);
    // An unterminated last line runs to the end of the report; start then becomes size + 2, which
    // ends the loop.
    if (end == std::string::npos) end = report.size();
    std::string text = report.substr(start, end - start);
    // The search stopped at the first CR LF pair, so a CR or LF still in text stands alone.
    if (text.find_first_of("\r\n") != std::string::npos)
      problems.push_back("line " + std::to_string(lines.size() + 1) + " holds a lone CR or LF");
    ReportLine line;
    while (static_cast<std::size_t>(line.level) < text.size() && text[line.level] == ' ')
      ++line.level;
    line.text = text.substr(line.level);
    CheckLevel(line, lines.size(), detailSeen, problems);
    detailSeen = detailSeen || line.level == 1;
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

std::uint64_t FrameAddress(const ReportLine& frame) {
  // Base 16 accepts the 0x prefix. Without a blank, find gives npos and the whole text is
  // converted.
  return std::stoull(frame.text.substr(0, frame.text.find(' ')), nullptr, 16);
}

std::optional<SourcePosition> FramePosition(const ReportLine& frame) {
  static const std::regex kPosition("^([^:]+):([0-9]+)(:[0-9]+)?$");
  std::istringstream words(frame.text);
  std::optional<SourcePosition> position;
  // The last matching word wins: "0x10 f util.cpp:7:3" gives util.cpp and 7, dropping the column.
  for (std::string word; words >> word;) {
    std::smatch match;
    if (std::regex_match(word, match, kPosition))
      position = {match[1].str(), std::stoi(match[2].str())};
  }
  return position;
}

std::vector<ReportLine> ErrorStack(const std::vector<ReportLine>& lines) {
  std::vector<ReportLine> stack;
  std::size_t i = 0;
  while (i < lines.size() && lines[i].level != 1)
    ++i;
  // Steps over the detail line, then stops at the first line that is not a frame. Without a detail
  // line, i is already past the end and the stack stays empty.
  for (++i; i < lines.size() && lines[i].level == 2; ++i)
    stack.push_back(lines[i]);
  return stack;
}

}  // namespace samples
