// What the debugger is told to preload, for every sample the build made and for programs
// and folders it cannot use.  That the values work is shown where the preload samples
// run (SampleReportsTest, TraceTest): their LD_PRELOAD comes from here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "SampleRun.h"
#include "runtime/Preload.h"

namespace samples {
namespace {

// Made absolute because the plan's value is compared with it character by character, even if
// MV_RUNTIME_DIR is relative.
std::string RuntimeLibrary(int width) {
  return std::filesystem::absolute(std::filesystem::path(MV_RUNTIME_DIR) /
                                   mvrt::RuntimeLibraryName(width))
      .string();
}

TEST(RuntimePreload, EachSampleGetsTheCheckerFirstWhenItIsALibraryAndTheRunTimeUnlessLinked) {
  for (const Sample& sample : AllSamples()) {
    SCOPED_TRACE(SampleName(sample));
    const mvrt::PreloadPlan plan =
        mvrt::PlanPreload(sample.executable, sample.width, MV_RUNTIME_DIR);
    ASSERT_TRUE(plan.ok) << plan.error;
    // A sample already linked with the run-time needs nothing preloaded, whichever compiler built
    // it.
    if (!sample.withoutRuntime) {
      EXPECT_EQ(plan.value, "");
    } else if (std::string(sample.compiler) == "gcc") {
      // LD_PRELOAD entries are loaded in order and split at colons, and the checker's library has
      // to come first. regex_match must cover the whole value, so "libasan.so.6:" has to open it,
      // and ends_with then pins the run-time's path as the last entry.
      EXPECT_TRUE(std::regex_match(plan.value, std::regex("libasan\\.so\\.[0-9]+:(.*)")) &&
                  plan.value.ends_with(":" + RuntimeLibrary(sample.width)))
          << plan.value;
    } else {
      EXPECT_EQ(plan.value, RuntimeLibrary(sample.width));
    }
  }
}

void WriteFile(const std::string& path, const std::string& text) {
  // The temporary stream closes at the end of this statement, so the file is complete before
  // anything reads it.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(RuntimePreload, WhatCannotBePreloadedIsSaidSo) {
  const std::vector<Sample> preloaded = SamplesOf("preload");
  ASSERT_FALSE(preloaded.empty());
  const Sample& sample = preloaded.front();
  Scratch scratch;
  // An ELF header takes 52 or 64 bytes, so 100 bytes keep it whole while the section table it
  // points to is gone. That gets past the check for an ELF file and reaches the later one.
  WriteFile(scratch.Path("truncated"), FileText(sample.executable).substr(0, 100));
  // The folder gets a real copy of the library, so that the refusal is about the colon in the path
  // and not about a missing file.
  const std::string colonDir = scratch.Path("a:b");
  std::filesystem::create_directory(colonDir);
  std::filesystem::copy_file(RuntimeLibrary(sample.width),
                             colonDir + "/" + mvrt::RuntimeLibraryName(sample.width));
  const int otherWidth = sample.width == 64 ? 32 : 64;

  struct Case {
    const char* what;
    std::string program;
    int width;
    std::string runtimeDir;
    // A part of the message is enough, since the whole may also name paths.
    std::string error;
  };
  const Case cases[] = {
      {"no such program", "/nonexistent/program", 64, MV_RUNTIME_DIR, "cannot be read"},
      {"not a program", sample.source, sample.width, MV_RUNTIME_DIR, "is not an ELF file"},
      {"cut short", scratch.Path("truncated"), sample.width, MV_RUNTIME_DIR,
       "is cut short in its section table"},
      {"the other width", sample.executable, otherWidth, MV_RUNTIME_DIR,
       "is a " + std::to_string(sample.width) + "-bit program, not a " +
           std::to_string(otherWidth) + "-bit one"},
      {"no width", sample.executable, 16, MV_RUNTIME_DIR, "a program's width is 32 or 64, not 16"},
      {"no checker", "/bin/sh", 64, MV_RUNTIME_DIR, "is not built with the address checker"},
      {"no run-time there", sample.executable, sample.width, scratch.Path(""), "does not exist"},
      {"a colon in the run-time's path", sample.executable, sample.width, colonDir,
       "cannot be preloaded from a path with a colon or a blank in it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const mvrt::PreloadPlan plan = mvrt::PlanPreload(c.program, c.width, c.runtimeDir);
    EXPECT_FALSE(plan.ok);
    // A refused plan carries no value, so nothing half-made can end up in LD_PRELOAD.
    EXPECT_EQ(plan.value, "");
    EXPECT_NE(plan.error.find(c.error), std::string::npos) << plan.error;
  }
}

}  // namespace
}  // namespace samples
