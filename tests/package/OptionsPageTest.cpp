// The "Marvolt" page of the project options dialog: its form, loading and storing, the
// master switch, and editing options that override inherited ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sim/HostEnvironment.h"
#include "host/sim/ProjectOptionsDialog.h"
#include "options/Mvoptions.h"

namespace {

// Drives the Marvolt options page through a simulated project options dialog and compares what the
// page shows with what the project ends up holding. A test fills the project's records first and
// then opens the dialog, because the page takes its values on opening. It then clicks, resets or
// broadcasts, and closes with Ok to store or Cancel to leave. The three numbers index the
// Overridden flags of both the page and the project, one for each kind of check.
constexpr int kAccesses = 44, kThis = 45, kPointer = 46;

// The four switches in their order, for comparing option records.
struct Switches {
  bool accesses, self, pointers, enabled;
  friend bool operator==(const Switches&, const Switches&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Switches& s) {
    return out << "{" << s.accesses << s.self << s.pointers << s.enabled << "}";
  }
};
// Picks the four switches out of the full options record, so that tests compare just these and a
// failure prints them as four digits.
Switches Of(const TProjectOptions& o) {
  return {o.ValidateAccesses, o.ValidateThis, o.ValidatePointers, o.MVEnabled};
}
// Writes the same four fields that Of reads and leaves the rest of the record alone.
void Set(TProjectOptions& o, Switches s) {
  o.ValidateAccesses = s.accesses;
  o.ValidateThis = s.self;
  o.ValidatePointers = s.pointers;
  o.MVEnabled = s.enabled;
}

// Registers the page class for the length of one test. The constructor body runs after the host,
// project and dialog members are built, and the destructor body runs before they are destroyed, so
// both registration calls happen while the host exists.
class OptionsPage : public ::testing::Test {
 protected:
  OptionsPage() { RegisterPropertySheetClass(&TMVOptionsPage::StaticClass()); }
  ~OptionsPage() override { UnregisterPropertySheetClass(&TMVOptionsPage::StaticClass()); }

  // Opens the dialog in the given mode and finds the page by its class name. Project options must
  // be set before this call, since later changes to them do not reach the boxes.
  TMVOptionsPage& Open(sim::OptionsEditMode mode = sim::OptionsEditMode::Normal) {
    dialog.Open(mode);
    auto* page = dynamic_cast<TMVOptionsPage*>(dialog.FindPage("TMVOptionsPage"));
    EXPECT_NE(page, nullptr);
    return *page;
  }
  // What the page shows of the three kinds: checked, enabled, caption colour.
  struct KindView {
    bool checked, enabled;
    TColor color;
    friend bool operator==(const KindView&, const KindView&) = default;
    friend std::ostream& operator<<(std::ostream& out, const KindView& k) {
      return out << "{" << k.checked << " " << k.enabled << " " << static_cast<int>(k.color) << "}";
    }
  };
  // The order is accesses, this, pointer, the same as the index constants, and the expected lists
  // in the tests rely on it.
  static std::vector<KindView> Kinds(const TMVOptionsPage& p) {
    std::vector<KindView> out;
    for (TCheckBox* box : {p.cbAccesses, p.cbThis, p.cbPointer})
      out.push_back({box->Checked(), box->Enabled(), box->Font()->Color()});
    return out;
  }

  // Declaration order matters: the dialog is built on the project, so it must come after it and is
  // destroyed before it.
  sim::HostEnvironment host;
  sim::Project project;
  sim::ProjectOptionsDialog dialog{project};
  // The palette is indexed by the override flag: entry 0 for an inherited value, entry 1 for one
  // set on this level.
  const TColor inherited = OverrideCaptionColor[0];
  const TColor overridden = OverrideCaptionColor[1];
};

TEST_F(OptionsPage, FormIsLaidOutAsItsResourceSays) {
  TMVOptionsPage& page = Open();
  EXPECT_EQ(page.Caption(), "Marvolt");
  EXPECT_EQ(page.HelpContext(), 10300);
  EXPECT_EQ(page.BoundsRect(), TRect(0, 0, 400, 283));
  // Bounds are written as left, top, left + width, top + height, relative to the parent. The group
  // box thus ends at 393 by 81. Tab order also counts within the parent, which is why both
  // cbAccesses and cbEnableMarvolt have 0.
  struct Control {
    TControl* control;
    TWinControl* parent;
    TRect bounds;
    const char* caption;
    int tabOrder;
  } controls[] = {
      {page.gbValidate, &page, TRect(8, 8, 8 + 385, 8 + 73), " Marvolt Validation ", 1},
      {page.cbAccesses, page.gbValidate, TRect(8, 16, 8 + 217, 16 + 17),
       "Validate &global and stack accesses", 0},
      {page.cbThis, page.gbValidate, TRect(8, 32, 8 + 273, 32 + 17),
       "Validate the '&this' pointer on member function entry", 1},
      {page.cbPointer, page.gbValidate, TRect(8, 48, 8 + 217, 48 + 17),
       "Validate  &pointer accesses", 2},
      {page.cbEnableMarvolt, &page, TRect(16, 6, 16 + 129, 6 + 17), "&Marvolt Validation", 0},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.caption);
    ASSERT_NE(c.control, nullptr);
    EXPECT_EQ(c.control->Parent(), c.parent);
    EXPECT_EQ(c.control->BoundsRect(), c.bounds);
    EXPECT_EQ(c.control->Caption(), c.caption);
    EXPECT_EQ(c.control->TabOrder(), c.tabOrder);
  }
  // A normal opening must leave the page out of override mode, with loading finished and no
  // inherited record attached.
  EXPECT_FALSE(page.OverrideMode);
  EXPECT_FALSE(page.Loading);
  EXPECT_EQ(page.InheritedOptions, nullptr);
}

TEST_F(OptionsPage, LoadShowsTheValuesWithoutCascadingAndStoreGivesThemBack) {
  // The first two rows would change if loading ran the master switch's click logic: the first
  // would lose its three ticks, and the second would gain one on cbThis.
  struct Case {
    Switches loaded;
    bool kindsEnabled;
  } cases[] = {
      {{true, true, true, false}, false},  // master off: the kinds keep their values, disabled
      {{true, false, true, true}, true},   // master on: cbThis stays clear
      {{false, false, false, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.loaded);
    Set(project.Options, c.loaded);
    TMVOptionsPage& page = Open();
    EXPECT_EQ((Switches{page.cbAccesses->Checked(), page.cbThis->Checked(),
                        page.cbPointer->Checked(), page.cbEnableMarvolt->Checked()}),
              c.loaded);
    for (const KindView& k : Kinds(page))
      EXPECT_EQ(k.enabled, c.kindsEnabled);
    EXPECT_TRUE(page.cbEnableMarvolt->Enabled());
    // Inverts all four project values while the dialog is open, so the match after Ok can only
    // come from what the page stored.
    Set(project.Options,
        {!c.loaded.accesses, !c.loaded.self, !c.loaded.pointers, !c.loaded.enabled});
    dialog.Ok();  // stores into the dialog's copy, which the project then takes
    EXPECT_EQ(Of(project.Options), c.loaded);
  }
}

TEST_F(OptionsPage, TheMasterSwitchTicksAndEnablesAllThreeKindsOrClearsAndDisablesThem) {
  // A mixed start, with just cbThis set, shows that the first click ticks the other two, and that
  // the second click clears cbThis as well rather than bringing the loaded values back.
  Set(project.Options, {false, true, false, false});
  TMVOptionsPage& page = Open();
  ASSERT_TRUE(dialog.Click(page, "cbEnableMarvolt"));
  EXPECT_EQ(Kinds(page), (std::vector<KindView>{{true, true, clWindowText},
                                                {true, true, clWindowText},
                                                {true, true, clWindowText}}));
  ASSERT_TRUE(dialog.Click(page, "cbEnableMarvolt"));
  EXPECT_EQ(Kinds(page), (std::vector<KindView>{{false, false, clWindowText},
                                                {false, false, clWindowText},
                                                {false, false, clWindowText}}));
  EXPECT_FALSE(dialog.Click(page, "cbThis")) << "a disabled box cannot be clicked";
  dialog.Ok();
  EXPECT_EQ(Of(project.Options), (Switches{false, false, false, false}));
}

TEST_F(OptionsPage, ClicksOutsideOverrideModeMarkNothing) {
  // The master is on so that cbPointer is enabled and the click gets through.
  Set(project.Options, {false, false, false, true});
  TMVOptionsPage& page = Open();
  ASSERT_TRUE(dialog.Click(page, "cbPointer"));
  EXPECT_TRUE(page.cbPointer->Checked());
  EXPECT_FALSE(page.Overridden[kPointer]);
  EXPECT_EQ(page.cbPointer->Font()->Color(), clWindowText);
  dialog.Ok();
  EXPECT_EQ(Of(project.Options), (Switches{false, false, true, true}));
}

TEST_F(OptionsPage, OutsideOverrideModeCaptionColoursStayAsTheyAre) {
  TMVOptionsPage& page = Open();
  // Opposite flags ask for both palette entries, so a repaint would show even if clRed matched one
  // of them, as long as the entries differ.
  page.Overridden[kAccesses] = true;  // flags that would colour the captions in override mode
  page.Overridden[kThis] = false;
  for (TCheckBox* box : {page.cbAccesses, page.cbThis, page.cbPointer})
    box->Font()->SetColor(clRed);
  page.UpdateCaptionColors();
  for (TCheckBox* box : {page.cbAccesses, page.cbThis, page.cbPointer})
    EXPECT_EQ(box->Font()->Color(), clRed) << box->Name().str();
  dialog.Cancel();
}

TEST_F(OptionsPage, OverrideModeShowsWhichKindsAreSetOnThisLevel) {
  Set(project.InheritedOptions, {false, false, false, false});
  // Pointers is set here without an override flag, so its box must be ticked yet keep the
  // inherited colour. This tells the flag apart from the value.
  Set(project.Options, {true, false, true, false});  // master off, yet the kinds are enabled
  project.Overridden[kAccesses] = true;
  TMVOptionsPage& page = Open(sim::OptionsEditMode::Override);
  EXPECT_TRUE(page.OverrideMode);
  EXPECT_FALSE(page.cbEnableMarvolt->Visible());
  EXPECT_EQ(page.InheritedOptions, dialog.OverrideRecord().InheritedOptions);
  // Loading set the kinds' flags through their click handler; the record's flags win.
  EXPECT_EQ(Kinds(page),
            (std::vector<KindView>{
                {true, true, overridden}, {false, true, inherited}, {true, true, inherited}}));

  // The box was ticked, so this click clears it, which happens to equal the inherited value. It
  // still counts as overridden: the click sets the flag, not a difference from the inherited
  // record.
  ASSERT_TRUE(dialog.Click(page, "cbPointer"));
  EXPECT_TRUE(page.Overridden[kPointer]);
  EXPECT_EQ(page.cbPointer->Font()->Color(), overridden);
  dialog.Ok();  // end override: values and flags handed back
  EXPECT_EQ(Of(project.Options), (Switches{true, false, false, false}));
  EXPECT_TRUE(project.Overridden[kAccesses]);
  EXPECT_FALSE(project.Overridden[kThis]);
  EXPECT_TRUE(project.Overridden[kPointer]);
}

TEST_F(OptionsPage, ResetReturnsOneKindOrAllToTheInheritedValue) {
  // The colours are left blank because they depend on the fixture's members; the loop fills them
  // in, which is why it takes each case by non-const reference.
  struct Case {
    const char* target;  // "" for the page itself
    std::vector<KindView> expected;
  } cases[] = {
      {"cbThis", {{false, true, TColor{}}, {true, true, TColor{}}, {false, true, TColor{}}}},
      {"gbValidate", {{true, true, TColor{}}, {true, true, TColor{}}, {true, true, TColor{}}}},
      {"", {{true, true, TColor{}}, {true, true, TColor{}}, {true, true, TColor{}}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.target);
    // Inherited kinds are all on and the project's own are all off, so a ticked box means that it
    // was reset and a clear one that it was left alone.
    Set(project.InheritedOptions, {true, true, true, true});
    Set(project.Options, {false, false, false, true});
    // The flags live in the project and outlast a dialog, so each round sets them again.
    project.Overridden.fill(false);
    project.Overridden[kAccesses] = project.Overridden[kThis] = project.Overridden[kPointer] = true;
    TMVOptionsPage& page = Open(sim::OptionsEditMode::Override);
    dialog.ResetToInherited(page, c.target);
    // Naming the group box or the page resets all three kinds; naming one box resets that box
    // alone, and index 1 below is cbThis.
    const bool all = std::string(c.target) != "cbThis";
    for (std::size_t i = 0; i < 3; ++i)
      c.expected[i].color = (all || i == 1) ? inherited : overridden;
    EXPECT_EQ(Kinds(page), c.expected);
    EXPECT_EQ(page.Overridden[kThis], false);
    EXPECT_EQ(page.Overridden[kAccesses], !all);
    // Closes without Ok, so that the next round opens a fresh dialog on the values it sets itself.
    dialog.Cancel();
  }
}

TEST_F(OptionsPage, ResetBeforeOverrideModeAndOtherCodesDoNothing) {
  Set(project.Options, {true, false, true, true});
  TMVOptionsPage& page = Open();
  std::vector<KindView> before = Kinds(page);
  TProjectOptions decoy;
  // Each switch is the opposite of the project's, so a load from this record would change the page
  // and a store into it would change the record. Both are checked below.
  Set(decoy, {false, true, false, false});
  // In normal mode InheritedOptions is still null, so a reset request has nothing to copy from and
  // must leave the box as it is.
  dialog.Broadcast(118, page.cbAccesses);  // no inherited values yet
  // Both ends are included; 116 and 117 are not sent here.
  for (int code = 102; code <= 115; ++code)
    dialog.Broadcast(code, &decoy);
  dialog.Broadcast(119, &decoy);
  EXPECT_EQ(Kinds(page), before);
  EXPECT_FALSE(page.OverrideMode);
  EXPECT_EQ(Of(decoy), (Switches{false, true, false, false}));
  dialog.Ok();
  EXPECT_EQ(Of(project.Options), (Switches{true, false, true, true}));
}

}  // namespace
