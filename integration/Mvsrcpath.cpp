/*
 * Gives the IDE's text first claim on the fixed block and leaves the program's text the remaining
 * room, while the process's new SourcePath string is built beside it without any cut.
 */
#include "integration/Mvsrcpath.h"

#include <algorithm>
#include <cstring>

std::string_view ProgramSourcePath(const std::array<char, kSourcePathSize>& Program) {
  const char* end = std::find(Program.begin(), Program.end(), '\0');
  return std::string_view(Program.data(), static_cast<std::size_t>(end - Program.begin()));
}

TSourcePathJoin JoinSourcePath(std::string_view SourcePath,
                               const std::array<char, kSourcePathSize>& Program) {
  constexpr std::size_t kText = kSourcePathSize - 1;  // room for the NUL
  const std::string_view ide = SourcePath.substr(0, SourcePath.find('\0'));
  const std::string_view program = ProgramSourcePath(Program);

  TSourcePathJoin join;
  const std::size_t ideLength = std::min(ide.size(), kText);
  // With 4000 characters from the IDE and 200 from the program, 95 of the program's are copied and
  // Length is 4096, yet SourcePath still grows by all 200.
  const std::size_t programLength = std::min(program.size(), kText - ideLength);
  std::memcpy(join.Bytes.data(), ide.data(), ideLength);
  std::memcpy(join.Bytes.data() + ideLength, program.data(), programLength);
  join.Length = static_cast<int>(
      std::min(ide.size() + program.size() + 1, static_cast<std::size_t>(kSourcePathSize)));
  join.SourcePath.reserve(SourcePath.size() + program.size());
  // Appends the full SourcePath, not ide, so text behind a NUL stays in the process's string.
  join.SourcePath.append(SourcePath).append(program);
  return join;
}
