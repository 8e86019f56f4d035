#include "ide/Demo.h"

// The demo's script, ide/demo.session, compiled in.
extern const char DemoSessionResource[];

namespace ide {

std::string_view DemoScript() {
  return DemoSessionResource;
}

}  // namespace ide
