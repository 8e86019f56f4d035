// The stand-in IDE's start: what a handler of MainFormCreated raises, the IDE shows, and
// it goes on without what failed to start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <vector>

#include "host/sim/HostServices.h"
#include "ide/Runner.h"
#include "ide/Script.h"
#include "ide/Session.h"

namespace {

// The options dialog's registry refusing the package's page class, so that the
// package's data module cannot be made.
struct RefusingPageClasses final : sim::PageClassService {
  explicit RefusingPageClasses(sim::PageClassService& real) : real(real) {}
  void Register(const TClassInfo*) override { throw std::runtime_error("the dialog is busy"); }
  void Unregister(const TClassInfo* pageClass) override { real.Unregister(pageClass); }
  const std::vector<const TClassInfo*>& Classes() const override { return real.Classes(); }
  sim::PageClassService& real;
};

TEST(IdeStart, WhatTheMainWindowsAnnouncementRaisesIsShownAndTheIdeGoesOn) {
  std::ostringstream out;
  ide::Session session(out, MV_PACKAGE_PATH);
  RefusingPageClasses refusing(*sim::Services().pageClasses);
  sim::ServiceSwap<sim::PageClassService> swap(&sim::HostServices::pageClasses, &refusing);
  session.StartIde(true);
  EXPECT_THAT(out.str(),
              testing::HasSubstr("IDE: the sending of MainFormCreated raised: the dialog is busy\n"
                                 "IDE started: main window up, MainFormCreated sent; Marvolt not "
                                 "installed\n"));
  std::istringstream script("show ide\n");
  ide::ScriptReader reader(script, "after the start");
  std::ostringstream errors;
  EXPECT_EQ(ide::Run(session, reader, {}, errors), ide::RunResult::Finished) << errors.str();
  EXPECT_THAT(out.str(), testing::HasSubstr("Marvolt installed: no\n"));
}

}  // namespace
