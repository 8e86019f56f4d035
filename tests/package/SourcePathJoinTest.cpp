// The join of the IDE's source path with the program's value, apart from the reads and
// writes around it: what is written, how much of it, and what SourcePath becomes.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "integration/Mvsrcpath.h"

namespace {

std::array<char, kSourcePathSize> Variable(const std::string& bytes) {
  std::array<char, kSourcePathSize> v{};
  bytes.copy(v.data(), std::min(bytes.size(), v.size()));
  return v;
}

TEST(SourcePathJoin, TheIdesPathGoesInFrontBoundedByTheVariable) {
  const std::string x4096(4096, 'x'), i4095(4095, 'i'), i5000(5000, 'i');
  const std::string a2000(2000, 'a'), b3000(3000, 'b'), b2095(2095, 'b');
  struct Case {
    const char* name;
    std::string ide;
    std::string program;  // the variable's bytes, zero after them
    std::string written;  // the text of the block, before its NUL
    int length;
    std::string sourcePath;
  } cases[] = {
      {"both texts", "C:\\src;", "C:\\lib", "C:\\src;C:\\lib", 14, "C:\\src;C:\\lib"},
      {"no IDE path", "", "C:\\lib", "C:\\lib", 7, "C:\\lib"},
      {"nothing at all", "", "", "", 1, ""},
      {"the IDE's text ends at its NUL", std::string("A;\0B", 4), "C", "A;C", 4,
       std::string("A;\0BC", 5)},
      {"the program's text ends at its NUL", "A;", std::string("lib\0junk", 8), "A;lib", 6,
       "A;lib"},
      {"a program value without a NUL is all 4096 bytes", "", x4096, x4096.substr(0, 4095), 4096,
       x4096},
      {"the IDE's path fills the variable", i4095, "P", i4095, 4096, i4095 + "P"},
      {"the IDE's path is longer than the variable", i5000, "P", i5000.substr(0, 4095), 4096,
       i5000 + "P"},
      {"together longer than the variable", a2000, b3000, a2000 + b3000.substr(0, 2095), 4096,
       a2000 + b3000},
      {"together exactly the variable", a2000, b2095, a2000 + b2095, 4096, a2000 + b2095},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TSourcePathJoin join = JoinSourcePath(c.ide, Variable(c.program));
    EXPECT_EQ(join.Length, c.length);
    EXPECT_EQ(std::string(join.Bytes.data()), c.written);
    EXPECT_EQ(join.Bytes[c.written.size()], '\0') << "the block ends with its NUL";
    EXPECT_LE(static_cast<std::size_t>(join.Length), join.Bytes.size());
    EXPECT_EQ(join.SourcePath, c.sourcePath);
  }
}

}  // namespace
