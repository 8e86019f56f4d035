// Whether a program is a 32-bit or a 64-bit x86 program, from its ELF header.  The width
// decides the register layout, whether addresses need 32-bit windows, and how a debugger
// reads the program's pointers.
#pragma once

#include <string>

namespace tracer {

enum class Width { Bits32 = 32, Bits64 = 64 };

// What an i386 or x86-64 ELF file is, to whoever would start it.
enum class ElfKind {
  Program,        // an executable, position-independent or not, dynamic or static
  SharedLibrary,  // position-independent code without an interpreter: nothing to start
  Object,         // a relocatable object, to be linked into a program
  Core,           // a core dump
  Other,
};

struct ElfFile {
  Width width;
  ElfKind kind;
};

// Reads the file's ELF header and, for position-independent code, its program headers.
// Only a regular file is opened, and never so that the open could block (a FIFO would
// wait for a writer).  Throws LiveError when the file is not a regular file, cannot be
// read, or is not an i386 or x86-64 ELF file, saying which.
ElfFile ReadElfFile(const std::string& path);

// The width of a program that can be started; throws LiveError as ReadElfFile does, and
// also for a shared library, an object or a core file, saying which it is.
Width ReadExecutableWidth(const std::string& path);

}  // namespace tracer
