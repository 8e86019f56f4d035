// Whether a program is a 32-bit or a 64-bit x86 program, from its ELF header.  The width
// decides the register layout, whether addresses need 32-bit windows, and how a debugger
// reads the program's pointers.
#pragma once

#include <string>

namespace tracer {

enum class Width { Bits32 = 32, Bits64 = 64 };

// Throws LiveError when the file cannot be read or is not an i386 or x86-64 ELF program.
Width ReadExecutableWidth(const std::string& path);

}  // namespace tracer
