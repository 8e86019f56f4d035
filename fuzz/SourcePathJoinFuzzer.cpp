// The join of the IDE's source path with the program's value, alone: any IDE path and
// any 4096 bytes of the program's variable, checked against a model built from plain
// string operations.
//
// Input: the first two bytes give the IDE path's length (little-endian), the IDE path
// follows, and the rest is the variable's first bytes (zero after them, cut at 4096).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "integration/Mvsrcpath.h"

namespace {

[[noreturn]] void Broken(const char* rule) {
  std::fprintf(stderr, "source-path join: %s\n", rule);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t ideSize = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
  const std::string ide(reinterpret_cast<const char*>(data + 2), ideSize);
  std::array<char, kSourcePathSize> variable{};
  const std::size_t rest = std::min<std::size_t>(size - 2 - ideSize, variable.size());
  std::copy_n(data + 2 + ideSize, rest, variable.begin());

  // The model: texts end at their first NUL, the program's also at its 4096 bytes.
  const std::string ideText = ide.substr(0, ide.find('\0'));
  const std::string program(variable.data(),
                            std::find(variable.begin(), variable.end(), '\0') - variable.begin());
  const std::string written = (ideText + program).substr(0, kSourcePathSize - 1);

  const TSourcePathJoin join = JoinSourcePath(ide, variable);
  if (join.Length !=
      static_cast<int>(std::min<std::size_t>(ideText.size() + program.size() + 1, kSourcePathSize)))
    Broken("the length written is the two texts and the NUL, at most the variable");
  if (std::string(join.Bytes.data(), std::min<std::size_t>(written.size(), join.Bytes.size())) !=
      written)
    Broken("the block is the IDE's text followed by the program's, cut to 4095");
  if (static_cast<std::size_t>(join.Length) < written.size() + 1)
    Broken("the block written covers the joined text and its NUL");
  for (std::size_t i = written.size(); i < join.Bytes.size(); ++i)
    if (join.Bytes[i] != '\0') Broken("nothing follows the joined text in the block");
  if (join.SourcePath != ide + program) Broken("SourcePath is its old self and the program's text");
  return 0;
}
