/*
 * Turns the marker comments of a sample's source into the errors its run must report, and cuts up
 * text for the tests. ReadMarkers scans the file line by line; ExpectedErrors then unrolls the
 * counts, so that expected and reported errors pair up by index. An unreadable source throws in
 * ReadMarkers but gives 0 in MarkedLine.
 */
#include "support/SampleMarkers.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace samples {

std::vector<Marker> ReadMarkers(const std::string& sourcePath) {
  std::ifstream source(sourcePath);
  if (!source) throw std::runtime_error(sourcePath + ": cannot be read");
  static const std::regex kMarker(R"(/\* mv:expect ([A-Za-z][A-Za-z0-9_-]*)(?: x([0-9]+))? \*/)");
  std::vector<Marker> markers;
  std::string text;
  for (int line = 1; std::getline(source, text); ++line) {
    // A line that mentions mv:expect must parse, so a slip such as "x 3" throws instead of
    // silently dropping an expected error.
    if (text.find("mv:expect") == std::string::npos) continue;
    std::smatch match;
    if (!std::regex_search(text, match, kMarker))
      throw std::runtime_error(sourcePath + ":" + std::to_string(line) + ": malformed marker");
    Marker marker{line, match[1].str(), match[2].matched ? std::stoi(match[2].str()) : 1};
    // The pattern lets x0 through; unrolled, it would vanish.
    if (marker.count < 1)
      throw std::runtime_error(sourcePath + ":" + std::to_string(line) + ": a count below 1");
    markers.push_back(marker);
  }
  return markers;
}

int MarkedLine(const std::string& sourcePath, const std::string& name) {
  std::ifstream source(sourcePath);
  const std::string marker = "/* mv:mark " + name + " */";
  std::string line;
  for (int number = 1; std::getline(source, line); ++number) {
    if (line.find(marker) != std::string::npos) return number;
  }
  return 0;
}

std::vector<Marker> ExpectedErrors(const std::vector<Marker>& markers) {
  std::vector<Marker> errors;
  for (const Marker& marker : markers)
    errors.insert(errors.end(), static_cast<std::size_t>(marker.count), marker);
  return errors;
}

const std::map<std::string, std::regex>& ErrorTitles() {
  static const std::map<std::string, std::regex> titles = {
      {"heap-buffer-overflow",
       std::regex("Heap buffer overflow: [0-9]+-byte (read|write) at 0x[0-9a-f]+")},
      {"heap-use-after-free",
       std::regex("Heap use after free: [0-9]+-byte (read|write) at 0x[0-9a-f]+")},
      {"stack-buffer-overflow",
       std::regex("Stack buffer overflow: [0-9]+-byte read at 0x[0-9a-f]+")},
      {"global-buffer-overflow",
       std::regex("Global buffer overflow: [0-9]+-byte read at 0x[0-9a-f]+")},
      {"double-free", std::regex("Double free at 0x[0-9a-f]+")},
  };
  return titles;
}

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  // An empty or unopened file only sets failbit on text; str() is then empty.
  text << file.rdbuf();
  return text.str();
}

std::string LastLine(const std::string& text) {
  std::string trimmed = text;
  // Drops every trailing line end, so "a\nb\r\n\n" gives "b".
  while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r'))
    trimmed.pop_back();
  const std::size_t newline = trimmed.rfind('\n');
  return newline == std::string::npos ? trimmed : trimmed.substr(newline + 1);
}

}  // namespace samples
