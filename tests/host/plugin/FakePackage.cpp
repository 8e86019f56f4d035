// A package as small as the loader's tests need: the registration entry and the two
// exported variables under the names a package exports them by, and what the entry saw
// of the host.  Built several times, each time leaving one of the three out, so that a
// test can show what the loader says when one is missing.
#include "host/IdeServices.h"

namespace {
[[maybe_unused]] int startupComponent = 0;  // stands in for the package's startup component
}

#ifndef FAKE_PACKAGE_WITHOUT_PRODUCT_STARTUP
void* FakeProductStartup __asm__("_ProductStartup") = nullptr;
#endif
#ifndef FAKE_PACKAGE_WITHOUT_LINE_BUFFER
void* FakeLineBuffer __asm__("_MVLineBuffer") = nullptr;
#endif

extern "C" {

int FakePackageRegistrations = 0;
// The package reaches the host's globals through the host's shared library: these are
// the ones the test program sees.
bool FakePackageSawTheIde = false;

#ifndef FAKE_PACKAGE_WITHOUT_IDE_REGISTER
void IDERegister() {
  ++FakePackageRegistrations;
  FakePackageSawTheIde = TobraneIDE != nullptr && MainFormCreated != nullptr;
#ifndef FAKE_PACKAGE_WITHOUT_PRODUCT_STARTUP
  FakeProductStartup = &startupComponent;
#endif
}
#endif
}
