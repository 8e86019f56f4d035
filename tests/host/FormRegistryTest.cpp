// The IDE's registry of form variables: the desktop frees a registered window and
// clears its variable; a kinder registry also clears a variable whose form was freed in
// any other way, the least one leaves it.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "IdeTestSupport.h"
#include "host/sim/HostRules.h"
#include "vcl/Application.h"

namespace {

using namespace hosttest;

// A window that notes what its registered variable held while it was being destroyed.
class ProbeForm : public TForm {
 public:
  // Keeps the two addresses and not what they hold, so the variable and the place for the note
  // both have to outlive the form.
  ProbeForm(TComponent* owner, TForm** variable, TForm** seenAtDestruction)
      : TForm(owner), variable_(variable), seen_(seenAtDestruction) {}
  // A derived destructor runs before those of its bases, so what is noted here was already in the
  // variable before any part of TForm was destroyed.
  ~ProbeForm() override { *seen_ = *variable_; }

 private:
  TForm** variable_;
  TForm** seen_;
};

class FormRegistryTest : public IdeTest {
 protected:
  sim::FormRegistry& registry() { return ide().Forms(); }
  // The default argument is read at every call, so a window made after the host has been rebuilt
  // gets the Application of that moment.
  TForm* NewWindow(TComponent* owner = Application) { return New<TForm>(owner); }
};

TEST_F(FormRegistryTest, TheDesktopFreesTheRegisteredWindowAfterClearingItsVariable) {
  TForm* window = nullptr;
  TForm* seen = reinterpret_cast<TForm*>(&window);  // anything but null
  window = New<ProbeForm>(Application, &window, &seen);
  TobraneIDE->RegisterFormVariable("ProbeWindow", &window);
  const int forms = Screen->FormCount();

  EXPECT_EQ(registry().FormOf("ProbeWindow"), window);
  EXPECT_TRUE(registry().FreeForm("ProbeWindow"));
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(seen, nullptr) << "the variable is null before the window's destructors run";
  EXPECT_EQ(Screen->FormCount(), forms - 1);
  EXPECT_TRUE(registry().IsRegistered(&window)) << "freeing keeps the registration";

  EXPECT_FALSE(registry().FreeForm("ProbeWindow")) << "the variable is null";
  EXPECT_FALSE(registry().FreeForm("NoSuchWindow"));
  EXPECT_EQ(Screen->FormCount(), forms - 1);
}

TEST_F(FormRegistryTest,
       AKinderRegistryNullsAVariableHoweverItsFormIsFreedTheLeastOnlyForItsOwnFrees) {
  struct Closer : TObject {
    void Close(TObject*, TCloseAction& action) { action = caFree; }
  } closer;
  struct Case {
    const char* how;
    std::function<void(TForm* form, TComponent* owner)> free;
    // Set for the case that frees the owner itself, so that the end of the loop does not free it a
    // second time.
    bool freesOwner = false;
  } cases[] = {
      {"Free", [](TForm* form, TComponent*) { form->Free(); }},
      {"Release, then the next idle time",
       [](TForm* form, TComponent*) {
         form->Release();
         Application->Idle();
       }},
      {"closed with caFree, then messages are processed",
       [&](TForm* form, TComponent*) {
         form->SetOnClose(TCloseEvent(&closer, &Closer::Close));
         form->Close();
         Application->ProcessMessages();
       }},
      {"its owner is freed", [](TForm*, TComponent* owner) { owner->Free(); }, true},
      {"deleted without Free", [](TForm* form, TComponent*) { delete form; }},
  };
  // Runs the five ways of freeing on both kinds of registry, ten rounds in all.
  for (const bool kind : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.how) + (kind ? ", kind registry" : ", least registry"));
      // Holds the kindness for one round at most: it is made only when kind is set and ends with
      // the round, after the form has been freed.
      std::optional<sim::KindHost> kindness;
      if (kind) kindness.emplace(sim::HostKindness::RegistryNullsEveryFreedForm);
      // An owner of its own, so that freeing it takes the form along and leaves the other window,
      // which Application owns.
      auto* owner = New<TComponent>(Application);
      TForm* form = NewWindow(owner);
      TForm* variable = form;
      TForm* other = NewWindow();
      TForm* otherVariable = other;
      TobraneIDE->RegisterFormVariable("Window", &variable);
      TobraneIDE->RegisterFormVariable("OtherWindow", &otherVariable);
      const int forms = Screen->FormCount();

      c.free(form, owner);
      EXPECT_EQ(Screen->FormCount(), forms - 1) << "the form is gone";
      // On the least registry the variable keeps the address of a form that no longer exists. It
      // may be compared, as here, but not followed.
      EXPECT_EQ(variable, kind ? nullptr : form);
      EXPECT_EQ(otherVariable, other) << "another window's variable is left alone";

      // Both variables end with this round, and the registry would otherwise keep their addresses
      // into the next.
      TobraneIDE->UnregisterFormVariable(&variable);
      TobraneIDE->UnregisterFormVariable(&otherVariable);
      other->Free();
      if (!c.freesOwner) owner->Free();
    }
}

TEST_F(FormRegistryTest, AKinderRegistryGuardsAVariableWhateverFormItHoldsLater) {
  // The package registers its variable once and creates a new window in it whenever
  // the old one has gone.
  sim::KindHost kind({sim::HostKindness::RegistryNullsEveryFreedForm});
  TForm* variable = nullptr;
  TForm* alias = nullptr;
  TobraneIDE->RegisterFormVariable("Window", &variable);
  TobraneIDE->RegisterFormVariable("SameWindow", &alias);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Nothing is registered again in the second round, so it passes only if the registrations
    // outlast the first clearing.
    variable = alias = NewWindow();
    variable->Free();
    EXPECT_EQ(variable, nullptr);
    EXPECT_EQ(alias, nullptr) << "two variables on one form are both cleared";
  }
}

TEST_F(FormRegistryTest, ApplicationShutdownClearsTheVariablesOfTheFormsItFreesOnlyOnAKinderHost) {
  TForm* variable = NewWindow();
  TobraneIDE->RegisterFormVariable("Window", &variable);
  {
    // The kindness has to last through host.reset(), since that is what frees the window here.
    sim::KindHost kind({sim::HostKindness::RegistryNullsEveryFreedForm});
    host.reset();
  }
  EXPECT_EQ(variable, nullptr);

  // The reset took the whole environment down, so the second half needs a new one before it can
  // make a window or register its variable.
  host = std::make_unique<sim::HostEnvironment>();
  variable = NewWindow();
  TobraneIDE->RegisterFormVariable("Window", &variable);
  host.reset();
  // The window went with the host and the variable still holds its old address, which is compared
  // but not followed.
  EXPECT_NE(variable, nullptr)
      << "the least registry leaves the variable of a form it did not free";
}

TEST_F(FormRegistryTest, UnregisteringForgetsTheLocationWithoutTouchingIt) {
  TForm* form = NewWindow();
  TForm* kept = form;
  TobraneIDE->RegisterFormVariable("Window", &kept);
  // The location alone identifies the entry, so the name is not needed. Afterwards the name finds
  // nothing either, and FreeForm returns false.
  TobraneIDE->UnregisterFormVariable(&kept);
  EXPECT_FALSE(registry().IsRegistered(&kept));
  EXPECT_FALSE(registry().FreeForm("Window"));
  form->Free();
  EXPECT_EQ(kept, form) << "a variable no longer registered is not cleared";

  // A location that is gone by the time it is unregistered must not be read: with the
  // sanitizers a read here fails the test.
  auto* slot = new TForm*(nullptr);
  TobraneIDE->RegisterFormVariable("Gone", slot);
  delete slot;
  TobraneIDE->UnregisterFormVariable(slot);
  TobraneIDE->UnregisterFormVariable(&form);  // never registered: nothing
  EXPECT_TRUE(registry().Entries().empty());
  NewWindow()->Free();  // with nothing registered, freeing a form touches no location
}

// A registration replaces whatever shares its location or its name. Log with first, given twice,
// stays one entry; Watches with first renames it; Watches with second then moves the name to the
// other location, and the count is 1 throughout.
TEST_F(FormRegistryTest, ALocationAndANameEachHaveOneEntry) {
  TForm* first = nullptr;
  TForm* second = nullptr;
  TobraneIDE->RegisterFormVariable("Log", &first);
  TobraneIDE->RegisterFormVariable("Log", &first);
  ASSERT_EQ(registry().Entries().size(), 1u);
  TobraneIDE->RegisterFormVariable("Watches", &first);
  // Asserted and not merely expected, because the first entry is read on the next line.
  ASSERT_EQ(registry().Entries().size(), 1u);
  EXPECT_EQ(registry().Entries()[0].name, "Watches") << "a location registered again is renamed";
  TobraneIDE->RegisterFormVariable("Watches", &second);
  ASSERT_EQ(registry().Entries().size(), 1u);
  EXPECT_EQ(registry().Entries()[0].location, &second) << "the name now names the new one";
}

TEST_F(FormRegistryTest, AMissingNameOrLocationIsRefusedNamingWhatIsMissing) {
  TForm* variable = nullptr;
  // Each row leaves out one of the two arguments and gives the other properly, so the message can
  // be tied to the missing one.
  struct Case {
    const char* name;
    void* location;
    const char* message;
  } cases[] = {
      {"", &variable, "needs a window name"},
      {"Log", nullptr, "no variable location given for 'Log'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      TobraneIDE->RegisterFormVariable(c.name, c.location);
      // Reached only if the call did not throw; without this line an accepted registration would
      // pass unnoticed here.
      ADD_FAILURE() << "accepted";
    } catch (const EInvalidOperation& e) {
      // Looks for the expected words anywhere in the message, so the text around them may change.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // A refused call must leave no entry behind, not even a partial one.
  EXPECT_TRUE(registry().Entries().empty());
}

}  // namespace
