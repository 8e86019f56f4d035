// Where a real program's errors are filed when it is built and run as people build and
// run programs: optimised code with inlined calls (each frame at its own line, under its
// own function's name), programs that exec others (each image's errors against its own
// files), and the modules it loads with dlopen (each loaded image one window, whatever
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
#include "vcl/TreeView.h"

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

// The frames of the error's own stack, as the package filed them.
const std::vector<Filed>& ErrorStack(const Filed& report) {
  static const std::vector<Filed> none;
  return report.children.empty() ? none : report.children.front().children;
}

// The leading addresses of the first detail line's frames in a rendered report.
std::vector<std::uint64_t> ErrorStackAddresses(const std::string& report) {
  std::vector<std::uint64_t> addresses;
  std::istringstream lines(report);
  std::string line;
  bool inStack = false;
  while (std::getline(lines, line)) {
    unsigned long long value = 0;
    const bool frame =
        line.starts_with("  0x") && std::sscanf(line.c_str(), "  0x%llx", &value) == 1;
    if (frame) {
      inStack = true;
      addresses.push_back(value);
    } else if (inStack) {
      break;
    }
  }
  return addresses;
}

// get inlined into sum inlined into main, at -O2 and -O3: the checker gives the error's
// code address three times, and the package files each of the three frames at its own
// line with its own function's description; View Source on each opens its line.
class InlinedFrames : public LiveSession, public testing::WithParamInterface<Sample> {};

TEST_P(InlinedFrames, EachGoesToItsOwnLineUnderItsOwnFunctionsName) {
  const Sample& sample = GetParam();
  const std::vector<samples::Marker> markers = samples::ReadMarkers(sample.source);
  ASSERT_EQ(markers.size(), 1u);
  struct Frame {
    int line;
    std::string function;
  };
  const std::vector<Frame> expected = {
      {markers[0].line, "get"},
      {samples::MarkedLine(sample.source, "sum-calls-get"), "sum"},
      {samples::MarkedLine(sample.source, "main-calls-sum"), "main"},
  };
  const std::string reportsFile = ScratchPath("reports");
  hostlive::LiveProcess& process = StartSample(sample, {}, {"MV_RUNTIME_REPORTS=" + reportsFile});
  const hostlive::LiveStop stop = live->Run(process);
  ASSERT_EQ(stop.kind, hostlive::StopKind::Error);

  // The compiler did inline: the checker's own report has one address for the three.
  const std::vector<std::uint64_t> raw = ErrorStackAddresses(FileText(reportsFile));
  ASSERT_GE(raw.size(), 3u) << FileText(reportsFile);
  EXPECT_EQ(raw[0], raw[1]);
  EXPECT_EQ(raw[1], raw[2]);

  const std::vector<Filed> filed = FiledLines();
  ASSERT_EQ(filed.size(), 1u);
  EXPECT_EQ(filed[0].line, expected[0].line);
  ASSERT_EQ(EventLog().size(), 1u);
  EXPECT_NE(EventLog()[0].find(" line " + std::to_string(expected[0].line) + "."),
            std::string::npos)
      << EventLog()[0];
  const std::vector<Filed>& stack = ErrorStack(filed[0]);
  ASSERT_GE(stack.size(), expected.size());
  TTreeNode* frameNode = Tree()->Items()->GetFirstNode()->getFirstChild()->getFirstChild();
  for (std::size_t i = 0; i < expected.size(); ++i, frameNode = frameNode->getNextSibling()) {
    SCOPED_TRACE("frame " + std::to_string(i) + ", " + expected[i].function + " at line " +
                 std::to_string(expected[i].line) + ", filed as \"" + stack[i].text + "\"");
    EXPECT_TRUE(SameFile(stack[i].file, sample.source)) << stack[i].file;
    EXPECT_EQ(stack[i].line, expected[i].line);
    EXPECT_NE(stack[i].text.find(": " + expected[i].function + " + 0x"), std::string::npos);
    ASSERT_NE(frameNode, nullptr);
    Tree()->SetSelected(frameNode);
    ClickLogItem("ViewSourceItem");
    const std::optional<sim::ShowErrorRequest> shown = host->Editor().LastShowError();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(SameFile(shown->file, sample.source)) << shown->file;
    EXPECT_EQ(shown->line, expected[i].line);
  }
  EXPECT_EQ(RunToEnd(process).kind, hostlive::StopKind::Exited);
  ShutDownAndCheck();
}

INSTANTIATE_TEST_SUITE_P(Live, InlinedFrames,
                         testing::ValuesIn(SamplesOf({"inlined_O2", "inlined_O3"})), TestNameOf);

// The exec sample errs, then execs a demo program, 64-bit or 32-bit, from its main thread
// or from a thread of its own.  The new image's link units are met afresh; its errors are
// filed against its own source, and the first error against the exec sample's.
struct ExecCase {
  Sample exec;
  Sample target;
  bool fromThread;
};

void PrintTo(const ExecCase& c, std::ostream* os) {
  *os << c.exec.executable << " into " << c.target.executable
      << (c.fromThread ? " from a thread" : " from the main thread");
}

std::vector<ExecCase> ExecCases() {
  std::vector<ExecCase> cases;
  for (const Sample& exec : SamplesOf({"exec"}))
    for (const Sample& target : SamplesOf({"demo"}))
      if (std::string(target.compiler) == exec.compiler)
        for (bool fromThread : {false, true})
          cases.push_back({exec, target, fromThread});
  return cases;
}

class AfterExec : public LiveSession, public testing::WithParamInterface<ExecCase> {};

TEST_P(AfterExec, TheNewImagesErrorsAreFiledAgainstItsOwnFiles) {
  const ExecCase& c = GetParam();
  StopOnErrorsOff();
  std::vector<samples::Marker> expected = samples::ReadMarkers(c.exec.source);
  const std::vector<samples::Marker> demo =
      samples::ExpectedErrors(samples::ReadMarkers(c.target.source));
  ASSERT_EQ(expected.size(), 1u);
  expected.insert(expected.end(), demo.begin(), demo.end());
  hostlive::LiveStart start;
  start.program = c.exec.executable;
  start.arguments = {c.target.executable};
  if (c.fromThread) start.arguments.push_back("thread");
  start.outputFile = ScratchPath("output");
  hostlive::LiveProcess& process = live->Start(start);
  const hostlive::LiveStop end = RunToEnd(process);
  EXPECT_EQ(end.kind, hostlive::StopKind::Exited) << FileText(start.outputFile);
  EXPECT_EQ(LastLine(FileText(start.outputFile)), "source path: ");
  EXPECT_EQ(NotesOf(hostlive::LiveNote::Notified).size(), 2u)
      << "each image's run-time announced itself";
  const std::vector<Filed> filed = FiledLines();
  ASSERT_EQ(filed.size(), expected.size());
  for (std::size_t i = 0; i < filed.size(); ++i) {
    const std::string& source = i == 0 ? c.exec.source : c.target.source;
    SCOPED_TRACE("error " + std::to_string(i + 1) + ", filed as \"" + filed[i].text + "\" at " +
                 filed[i].file + ":" + std::to_string(filed[i].line));
    EXPECT_TRUE(SameFile(filed[i].file, source));
    EXPECT_EQ(filed[i].line, expected[i].line);
    const std::vector<Filed>& stack = ErrorStack(filed[i]);
    EXPECT_TRUE(std::any_of(stack.begin(), stack.end(), [&](const Filed& frame) {
      return SameFile(frame.file, source) && frame.text.find(": main + 0x") != std::string::npos;
    })) << "no frame is main's in its own source";
  }
  ShutDownAndCheck();
}

std::string ExecCaseName(const testing::TestParamInfo<ExecCase>& info) {
  return SampleName(info.param.exec) + "_into_" + info.param.target.compiler +
         std::to_string(info.param.target.width) + (info.param.fromThread ? "_from_a_thread" : "");
}

INSTANTIATE_TEST_SUITE_P(Live, AfterExec, testing::ValuesIn(ExecCases()), ExecCaseName);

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
