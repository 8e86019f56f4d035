// What to preload into a program built with the address checker but not linked with the
// run-time, so that its reports still reach the debugger.
//
// The answer depends on how the checker came into the program, which the program's ELF
// file tells:
//   - gcc links the checker as a shared library (libasan.so.N among the needed libraries).
//     The checker insists on being the first library of the program; a preloaded library
//     comes before the needed ones, so the checker is preloaded first, by the same name
//     the program asks for, and the dynamic loader finds it in the program's width:
//         LD_PRELOAD=libasan.so.8:<runtimeDir>/libmarvoltrt64.so
//   - clang links the checker into the program itself (it defines __asan_init), so the
//     run-time alone is preloaded and finds the checker in the program:
//         LD_PRELOAD=<runtimeDir>/libmarvoltrt64.so
//   - a program that already holds the run-time (it defines __MV_DBG_SRCPATH) needs
//     nothing: a second copy would register a second callback and announce itself twice.
// Whatever else is to be preloaded must come after this value: the checker must stay first.
#pragma once

#include <string>

namespace mvrt {

// The file name of the run-time's shared library for programs of a width (32 or 64).
std::string RuntimeLibraryName(int width);

struct PreloadPlan {
  bool ok = false;
  std::string value;  // for LD_PRELOAD; empty when the program needs nothing preloaded
  std::string error;  // why there is no plan, when !ok
};

// program is the path of the program to start, width the width it was built for (32 or
// 64), runtimeDir the folder that holds the run-time's libraries (the build's bin folder).
PreloadPlan PlanPreload(const std::string& program, int width, const std::string& runtimeDir);

}  // namespace mvrt
