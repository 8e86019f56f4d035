// The package's registration entry, called once by the host after loading it.
#include "integration/Mvcmds.h"

extern "C" void IDERegister() {
  ProductStartup = New<TProductStartup>(nullptr);
}
