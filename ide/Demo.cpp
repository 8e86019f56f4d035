#include "ide/Demo.h"

// The demos' scripts, ide/demo.session and ide/live-demo.session, compiled in.
extern const char DemoSessionResource[];
extern const char LiveDemoSessionResource[];

namespace ide {

std::string_view DemoScript() {
  return DemoSessionResource;
}

std::string_view LiveDemoScript() {
  return LiveDemoSessionResource;
}

}  // namespace ide
