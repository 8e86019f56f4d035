// The join of the IDE's source path with the value the checker's run-time holds in the
// debugged program's __MV_DBG_SRCPATH: the IDE's path goes in front of the program's,
// and the IDE's SourcePath for the process takes the program's value after its own.
//
// A pure function of the two texts, so that it can be checked apart from the reads
// and writes around it (TMVCommands::WriteSourcePath does those).
#pragma once

#include <array>
#include <string>
#include <string_view>

// The size of the program's variable, and so of everything the join may write.
inline constexpr int kSourcePathSize = 4096;

struct TSourcePathJoin {
  // The block to write to the variable: the joined text, cut to 4095 characters, and
  // its NUL.  Bytes past Length are zero.
  std::array<char, kSourcePathSize> Bytes{};
  // How many bytes of Bytes to write: the two texts' lengths and the NUL, at most 4096.
  int Length = 0;
  // The process's new SourcePath: its old one followed by the program's text, whole.
  std::string SourcePath;
};

// SourcePath is the IDE's path for the process.  The IDE's text is taken up to a NUL it
// may hold, since the run-time reads the variable up to its first NUL and what lay
// behind would hide the program's own value.  Program is the variable's 4096 bytes as
// read; the program's text ends at its first NUL and never goes beyond those bytes (a
// value without a NUL is 4096 characters).
TSourcePathJoin JoinSourcePath(std::string_view SourcePath,
                               const std::array<char, kSourcePathSize>& Program);

// The program's text within its variable's bytes.
std::string_view ProgramSourcePath(const std::array<char, kSourcePathSize>& Program);
