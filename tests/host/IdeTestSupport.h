// What the tests of the IDE's services share: the host stood up with its IDE, and the
// IDE's main window made on request.
#pragma once

#include "HostTestSupport.h"
#include "host/IdeServices.h"
#include "host/sim/Ide.h"
#include "host/sim/IdeMainForm.h"

namespace hosttest {

class IdeTest : public HostTest {
 protected:
  sim::Ide& ide() { return host->Ide(); }
  sim::TIdeMainForm& mainForm(const sim::MainFormOptions& options = {}) {
    return ide().MainForm() ? *ide().MainForm() : ide().CreateMainForm(options);
  }
  TMenuItem& item(const char* name) {
    TMenuItem* found = ide().FindItem(name);
    if (!found) throw EInvalidOperation(std::string("no menu item ") + name);
    return *found;
  }
};

}  // namespace hosttest
