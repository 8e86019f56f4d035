// Where a real program's errors are filed when it is built and run as people build and
// run programs: the modules it loads with dlopen (each loaded image one window, whatever
// else the checker maps of its files).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "LiveSessionSupport.h"

namespace livesession {
namespace {

// What /proc says the process maps at an address: the file's path, or "" for none.
std::string MappedFileAt(pid_t pid, std::uint64_t address) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long long start = 0, end = 0;
    int pathAt = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx %*s %*s %*s %*s %n", &start, &end, &pathAt) < 2)
      continue;
    if (start <= address && address < end)
      return pathAt > 0 ? line.substr(static_cast<std::size_t>(pathAt)) : "";
  }
  return "";
}

// The leading addresses of a report's lines.
std::vector<std::uint32_t> LeadingAddresses(const std::string& report) {
  std::vector<std::uint32_t> addresses;
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t first = line.find_first_not_of(' ');
    unsigned long long value = 0;
    if (first != std::string::npos && line.compare(first, 2, "0x") == 0 &&
        std::sscanf(line.c_str() + first, "0x%llx", &value) == 1 && value <= UINT32_MAX)
      addresses.push_back(static_cast<std::uint32_t>(value));
  }
  return addresses;
}

// At every stop: each module once, no two windows nor two modules' ranges overlapping, and
// each frame of the report inside the window of the module that the kernel's mappings
// say holds its code.  The checker's symbolizer maps the files it reads, read-only, at
// other places; those are no modules.
class LoadedModules : public LiveSession, public testing::WithParamInterface<Sample> {};

TEST_P(LoadedModules, AreEachLoadedImageOnceAndHoldTheirOwnAddresses) {
  const Sample& sample = GetParam();
  hostlive::LiveProcess& process = StartSample(sample);
  const pid_t pid = process.Pid();
  const std::string library =
      std::filesystem::path(sample.executable).parent_path() /
      ("libmvsample-dlopen-" + std::string(sample.compiler) + std::to_string(sample.width) + ".so");
  int stops = 0;
  bool libraryListed = false;
  for (hostlive::LiveStop stop = live->Run(process); !stop.Ended(); stop = live->Run(process)) {
    ASSERT_EQ(stop.kind, hostlive::StopKind::Error);
    SCOPED_TRACE("stop " + std::to_string(++stops));
    tracer::Debuggee& debuggee = process.Debuggee();
    const std::string report = debuggee.CurrentReport();
    std::vector<tracer::ModuleWindow> listing = debuggee.ModuleListing();
    const std::string text = tracer::FormatListing(listing);
    SCOPED_TRACE("modules:\n" + text);
    std::set<std::string> paths;
    for (const tracer::ModuleWindow& w : listing) {
      EXPECT_TRUE(paths.insert(w.module.path).second) << w.module.path << " twice";
      ASSERT_TRUE(w.window) << w.module.path;
    }
    libraryListed = libraryListed || paths.count(library) > 0;
    std::sort(listing.begin(), listing.end(),
              [](const auto& a, const auto& b) { return a.module.start < b.module.start; });
    for (std::size_t i = 1; i < listing.size(); ++i)
      EXPECT_LE(listing[i - 1].module.end, listing[i].module.start)
          << listing[i - 1].module.path << " overlaps " << listing[i].module.path;
    std::sort(listing.begin(), listing.end(),
              [](const auto& a, const auto& b) { return *a.window < *b.window; });
    for (std::size_t i = 1; i < listing.size(); ++i)
      EXPECT_LE(*listing[i - 1].window + (listing[i - 1].module.end - listing[i - 1].module.start),
                *listing[i].window)
          << "the windows of " << listing[i - 1].module.path << " and " << listing[i].module.path;
    int framesInModules = 0;
    for (std::uint32_t address : LeadingAddresses(report)) {
      const std::optional<std::uint64_t> real = debuggee.ToReal(address);
      if (!real) continue;  // a 64-bit program's heap or stack, or an inline frame
      const std::string mapped = MappedFileAt(pid, *real);
      if (mapped.empty() || mapped.front() != '/') continue;  // heap, stack
      ++framesInModules;
      const auto holder = std::find_if(listing.begin(), listing.end(), [&](const auto& w) {
        return address >= *w.window && address - *w.window < w.module.end - w.module.start;
      });
      ASSERT_NE(holder, listing.end()) << std::hex << address << " in no window";
      EXPECT_TRUE(SameFile(holder->module.path, mapped))
          << std::hex << address << " (" << *real << ") lies in " << holder->module.path
          << "'s window, but in " << mapped;
      EXPECT_GE(*real, holder->module.start);
      EXPECT_LT(*real, holder->module.end);
    }
    EXPECT_GT(framesInModules, 2) << report;
  }
  EXPECT_EQ(stops, 2);
  EXPECT_TRUE(libraryListed) << library;
  ShutDownAndCheck();
}

INSTANTIATE_TEST_SUITE_P(Live, LoadedModules, testing::ValuesIn(SamplesOf({"dlopen"})), TestNameOf);

}  // namespace
}  // namespace livesession
