/*
 * Writes a run as lines of text and reads it back for a later run to be compared with. After the
 * heading come the platform, the conditions, and then a warm and a cold line for each size, each
 * holding the event count and its figures in index order. SaveRun and LoadRun must agree on the
 * keywords and on that order, since the figures carry no names; LoadRun stops at the first line
 * that does not fit.
 */
#include "bench/SavedRun.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace bench {

namespace {

// The first line names the format and how many figures a size holds, so that a file
// written by a benchmark with other figures is refused rather than misread.
std::string Heading() {
  return "mv_bench run, " + std::to_string(kFigureCount) + " figures a size";
}

void WriteFigures(std::FILE* out, const char* kind, const Figures& f) {
  std::fprintf(out, "%s %d", kind, f.events);
  // 17 significant digits are enough for a double to come back from strtod unchanged.
  for (std::size_t i = 0; i < kFigureCount; ++i)
    std::fprintf(out, " %.17g", FigureAt(f, i));
  std::fprintf(out, "\n");
}

Figures ReadFigures(std::istringstream& in, const std::string& where) {
  Figures f;
  std::string word;
  in >> f.events;
  Check(in && f.events > 0, where + ": no number of events");
  for (std::size_t i = 0; i < kFigureCount; ++i) {
    Check(static_cast<bool>(in >> word), where + ": only " + std::to_string(i) + " of its " +
                                             std::to_string(kFigureCount) + " figures");
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old value would condemn a good
    // figure.
    errno = 0;
    const double value = std::strtod(word.c_str(), &end);
    // The comparison is false for NaN as well as for negative values, so both are refused.
    Check(*end == '\0' && errno == 0 && value >= 0, where + ": \"" + word + "\" is no figure");
    SetFigureAt(f, i, value);
  }
  Check(!(in >> word), where + ": more than " + std::to_string(kFigureCount) + " figures");
  return f;
}

}  // namespace

void SaveRun(const Run& run, const std::string& path) {
  // Binary, so that a run saved on Windows has the same line ends as one saved here.
  std::FILE* out = std::fopen(path.c_str(), "wb");
  Check(out != nullptr, "--save: cannot write " + path + ": " + std::strerror(errno));
  std::fprintf(out, "%s\nplatform %s\nconditions", Heading().c_str(), run.platform.c_str());
  for (const std::string& arg : run.conditions)
    std::fprintf(out, " %s", arg.c_str());
  std::fprintf(out, "\n");
  for (std::size_t i = 0; i < run.warm.size(); ++i) {
    WriteFigures(out, "warm", run.warm[i]);
    WriteFigures(out, "cold", run.cold[i]);
  }
  // The error flag has to be read while the stream is still open. fclose then writes out what is
  // buffered, so its result counts too.
  const bool written = std::ferror(out) == 0;
  Check(std::fclose(out) == 0 && written, "--save: cannot write " + path);
}

Run LoadRun(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Check(in.is_open(), "--beside: cannot read " + path);
  Run run;
  std::string line;
  int number = 0;
  // Tells a missing conditions line from one with nothing after the keyword, which is what a run
  // with no such options saves.
  bool conditions = false;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = path + ":" + std::to_string(number);
    if (number == 1) {
      Check(line == Heading(),
            where + ": not a saved run of this benchmark (\"" + Heading() + "\" expected)");
      continue;
    }
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "platform") {
      // Takes the rest of the line, because a platform name may contain blanks; the conditions are
      // split at them instead.
      std::getline(words >> std::ws, run.platform);
    } else if (kind == "conditions") {
      for (std::string arg; words >> arg;)
        run.conditions.push_back(arg);
      conditions = true;
    } else if (kind == "warm") {
      run.warm.push_back(ReadFigures(words, where));
    } else if (kind == "cold") {
      run.cold.push_back(ReadFigures(words, where));
      // The sizes are compared first, so a cold line before any warm one fails here without back()
      // being called on an empty vector. Two warm lines in a row fail at the next cold one, and a
      // warm line left over at the end fails in the last check.
      Check(run.cold.size() == run.warm.size() && run.cold.back().events == run.warm.back().events,
            where + ": a size's cold figures without its warm ones");
    } else {
      Fail(where + ": \"" + kind + "\" is none of platform, conditions, warm, cold");
    }
  }
  Check(number > 0, path + ": empty");
  Check(!run.platform.empty() && conditions && !run.warm.empty() &&
            run.warm.size() == run.cold.size(),
        path + ": a saved run needs its platform, its conditions and the figures of each size");
  return run;
}

}  // namespace bench
