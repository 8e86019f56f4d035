// Sample reports as files (data/reports/NAME.report, raw, CR LF line ends), each filed
// through the error-event breakpoint's Hit as the kernel delivers it, and the log
// window's tree compared with NAME.tree beside it: one node a line, indented two blanks
// a level, its text quoted (\t, \\, \" and \xHH for other control bytes), then its
// source position, if it has one, in brackets.  Lines of a .tree that begin with '#'
// say what the case shows.  The same reports seed the report fuzz target.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PackageTestSupport.h"
#include "capture/Mvbkpt.h"
#include "logwindow/Mvlog.h"
#include "vcl/SysUtils.h"
#include "vcl/TreeView.h"

namespace {

using TBreakpointObject = TComObject<TDbkMVEvBreakpoint>;

const std::filesystem::path kReports = std::filesystem::path(MV_TEST_DATA_DIR) / "reports";

// Every report is raised at this address: line 20 of main.cpp.
constexpr std::int32_t kErrorAddress = 0x401014;

// The demo program, with the kernel's descriptions of some addresses.
sim::SimProgram Program() {
  sim::SimProgram p = mvtest::DemoProgram();
  p.AddressText(0x402004, "table_write() + 0x4")
      .AddressText(0x402014, "fill_table() + 0x4")
      .AddressText(0x401004, "main() + 0x4")
      .AddressText(0x401018, "main() + 0x18");
  return p;
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The window's tree, drawn as the .tree files write it.
std::string DrawTree(TTreeView& tree) {
  std::string out;
  for (TTreeNode* n = tree.Items()->GetFirstNode(); n; n = n->GetNext()) {
    out += std::string(static_cast<std::size_t>(2 * n->Level()), ' ') + Quoted(n->Text().str());
    auto* line = static_cast<TMVMessageLine*>(n->Data());
    if (line && line->Line >= 0) {
      const std::string file = line->GetFileName().str();
      out += "  [" + (file.empty() ? std::string("no file,") : file) + " line " +
             std::to_string(line->Line) + "]";
    }
    out += "\n";
  }
  return out;
}

std::string WithoutComments(const std::string& text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    if (text[at] != '#') out += text.substr(at, end - at);
    at = end;
  }
  return out;
}

class ReportFiles : public mvtest::StoreFixture {};

TEST_F(ReportFiles, EachSampleReportGivesTheTreeBesideIt) {
  // clang-format off
  const std::vector<std::string> expected = {
      "blanks-only-lines", "empty-line", "first-line-indented", "hex-prefix-case",
      "last-line-without-crlf", "leak-summary", "level-three-and-deeper",
      "level-two-before-level-one", "normal", "tabs"};
  // clang-format on
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(kReports))
    if (entry.path().extension() == ".report") found.push_back(entry.path().stem().string());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected) << "every sample report is named here, and each is there";

  HexDisplayPrefix = "0x";
  TMarvoltLog* log = GetMarvoltLog();
  log->StopOnMVErrors = true;
  for (const std::string& name : found) {
    SCOPED_TRACE(name);
    const std::string report = ReadBytes(kReports / (name + ".report"));
    ASSERT_FALSE(report.empty());
    sim::SimProcess& p = host.Debugger().StartProgram(Program());
    auto* breakpoint = new TBreakpointObject(&p);
    breakpoint->RefCount = 1;
    breakpoint->Attach();

    const sim::ErrorOutcome outcome = host.Debugger().RaiseError(p, kErrorAddress, report);
    EXPECT_EQ(outcome.clientsCalled, 1);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(DrawTree(*log->mvTreeView), WithoutComments(ReadBytes(kReports / (name + ".tree"))));

    host.Debugger().Continue(p);
    breakpoint->Detach();
    breakpoint->Release();
    host.Debugger().EndProcess(p);
    MVLineBuffer->Clear();
  }
}

}  // namespace
