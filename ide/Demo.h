// The built-in demo session (ide/demo.session, compiled into the program): a small C
// program with three checker errors, debugged from the IDE's start to its end.
#pragma once

#include <string_view>

namespace ide {

std::string_view DemoScript();

}  // namespace ide
