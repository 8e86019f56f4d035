// Where a sample program's errors are expected, read from its source at test time.
//
// The line of each error carries a marker comment naming the checker's bug type, and,
// when the line errs more than once, how often:
//     block[4] = 1; /* mv:expect heap-buffer-overflow */
//     block[g_end] = 1; /* mv:expect heap-buffer-overflow x1000 */
// Markers stand in the order the errors happen, unless the sample says otherwise.
#pragma once

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace samples {

struct Marker {
  int line = 0;      // 1-based
  std::string kind;  // the checker's bug type
  int count = 1;     // how often the line errs
};

// The markers of a source file, in the file's order.  Throws std::runtime_error naming
// the file (and line) when the file cannot be read or a marker is malformed.
std::vector<Marker> ReadMarkers(const std::string& sourcePath);

// The line of a source file marked "/* mv:mark name */" (a line that is no error's but
// that tests look for, such as a call); 0 when there is none.
int MarkedLine(const std::string& sourcePath, const std::string& name);

// One entry per expected error: each marker repeated count times, in order.
std::vector<Marker> ExpectedErrors(const std::vector<Marker>& markers);

// The title the run-time gives each kind of error of the samples, by marker kind.
const std::map<std::string, std::regex>& ErrorTitles();

// The text of a file, empty when there is none.
std::string FileText(const std::string& path);

// The last line of a text, without its line end.
std::string LastLine(const std::string& text);

}  // namespace samples
