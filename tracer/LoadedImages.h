// The ELF images a process has loaded, as its dynamic loader lists them.
//
// The process's mappings alone do not say which files are loaded: the checker's
// symbolizer maps the files it reads (the program, the C library, the checker's own
// library) at other offsets, read-only, and such a mapping looks like one more copy of a
// library.  The dynamic loader's list (r_debug and its link_map chain, found through the
// program's DT_DEBUG entry) holds each loaded image once, with its load bias.  Before the
// loader has run there is no list yet, and the images are those the kernel loaded: the
// program, the dynamic loader and the kernel's virtual object, from the auxiliary vector.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tracer/ExecutableWidth.h"

namespace tracer {

struct LoadedImage {
  std::string path;        // the file as the process maps it; empty for the kernel's object
  std::uint64_t bias = 0;  // what is added to the file's addresses
  // The kernel's object has no file: where its mapping lies, to be read from memory.
  std::uint64_t vdsoStart = 0;
  std::uint64_t vdsoEnd = 0;
};

// In the loader's order, each image once; empty when the process cannot be read.
std::vector<LoadedImage> ReadLoadedImages(pid_t pid, Width width);

}  // namespace tracer
