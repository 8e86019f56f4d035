// The built-in demos, compiled into the program: the simulated one (ide/demo.session), a
// small C program with three checker errors described as data and debugged from the
// IDE's start to its end; and the live one (ide/live-demo.session), the real sample
// program runtime/samples/demo.c under the address checker and the debugger's live
// back end.
#pragma once

#include <string_view>

namespace ide {

std::string_view DemoScript();
std::string_view LiveDemoScript();

}  // namespace ide
