/*
 * Gives the live tests a fixture that owns a scratch folder, and free functions that locate the
 * test programs, inspect files and child processes, and take a traced program to its next event. A
 * variant's name serves both as the folder of its built programs and, through its prefix and
 * suffix, as the answer to which compiler and width it has. Options turns that name into start
 * options, and Next resumes the started program before waiting on it.
 */
#include "LiveTestSupport.h"

#include "support/PtraceProbe.h"
#include "support/SampleMarkers.h"

#include <dirent.h>
#include <fcntl.h>
#include <gelf.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace live_test {

namespace {

constexpr auto kEventTimeout = std::chrono::seconds(20);

// Empty items are dropped, so "gcc64,,clang64," gives two names and an empty list gives none.
std::vector<std::string> SplitList(const char* list) {
  std::vector<std::string> items;
  std::stringstream stream(list);
  std::string item;
  while (std::getline(stream, item, ',')) {
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

}  // namespace

const std::optional<std::string>& PtraceUnavailable() {
  return samples::PtraceUnavailable();
}

void LiveTest::SetUp() {
  // Both the failure and the skip return from here with scratch_ still empty. GoogleTest runs
  // TearDown even then, hence its check before removing anything.
  if (const std::optional<std::string>& reason = PtraceUnavailable()) {
    if (samples::SkipsMustFail()) {
      FAIL() << "CI=true, so this must not be skipped: " << *reason;
    }
    GTEST_SKIP() << *reason;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "mvtracer-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and pattern holds the
  // real name only afterwards.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
  scratch_ = pattern;
}

void LiveTest::TearDown() {
  if (!scratch_.empty()) std::filesystem::remove_all(scratch_);
}

std::string LiveTest::ScratchFile(const std::string& name) const {
  return scratch_ + "/" + name;
}

std::vector<std::string> Variants() {
  return SplitList(MV_LIVE_VARIANTS);
}

std::vector<std::string> AsanVariants() {
  return SplitList(MV_LIVE_ASAN_VARIANTS);
}

std::string ProgramPath(const std::string& variant, const std::string& program) {
  return std::string(MV_LIVE_PROGRAM_DIR) + "/" + variant + "/" + program;
}

std::string ProgramSource(const std::string& program) {
  return std::string(MV_LIVE_PROGRAM_SOURCE_DIR) + "/" + program + ".c";
}

bool Is32Bit(const std::string& variant) {
  return variant.ends_with("32");
}

bool IsClang(const std::string& variant) {
  return variant.starts_with("clang");
}

int MarkedLine(const std::string& program, const std::string& name) {
  return samples::MarkedLine(ProgramSource(program), name);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool HasSection(const std::string& elfPath, const std::string& section) {
  // libelf refuses elf_begin until the version has been set.
  elf_version(EV_CURRENT);
  int fd = ::open(elfPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
  std::size_t names = 0;
  bool found = false;
  if (elf && elf_getshdrstrndx(elf, &names) == 0) {
    for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn && !found; scn = elf_nextscn(elf, scn)) {
      GElf_Shdr header;
      const char* name =
          gelf_getshdr(scn, &header) ? elf_strptr(elf, names, header.sh_name) : nullptr;
      found = name && section == name;
    }
  }
  // elf_end accepts null, and it comes before close because libelf may still use the descriptor.
  elf_end(elf);
  ::close(fd);
  return found;
}

bool AnyChildLeft() {
  siginfo_t info{};
  // WNOWAIT leaves whatever it finds still to be reaped. With WNOHANG a child that is merely
  // running also gives 0; only having no child at all fails, with ECHILD.
  return ::waitid(P_ALL, 0, &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT | __WALL) == 0;
}

tracer::StartOptions Options(const std::string& variant, const std::string& program,
                             std::vector<std::string> arguments) {
  tracer::StartOptions options;
  options.program = ProgramPath(variant, program);
  options.arguments = std::move(arguments);
  return options;
}

tracer::ProcessEvent Next(tracer::Process& process) {
  process.Continue();
  return process.WaitForEvent(std::chrono::duration_cast<std::chrono::milliseconds>(kEventTimeout));
}

tracer::ProcessEvent Next(tracer::Debuggee& debuggee) {
  debuggee.Continue();
  return debuggee.WaitForEvent(
      std::chrono::duration_cast<std::chrono::milliseconds>(kEventTimeout));
}

}  // namespace live_test
