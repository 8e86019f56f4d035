// The project options dialog: the pages it makes from the registered classes, the
// messages it sends them for a normal edit, an override edit with resets, and a cancel,
// what the project keeps, and a user's clicks on a page's controls.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "IdeTestSupport.h"
#include "host/PropertySheets.h"
#include "host/sim/ProjectOptionsDialog.h"
#include "vcl/StdCtrls.h"

namespace {

using namespace hosttest;
using sim::OptionsEditMode;
using sim::ProjectOptionsDialog;
using sim::SentMessage;

// These numbers index the Overridden flags of the project, of the override record and of the page,
// so the three must agree on them.
constexpr int kFirstOption = 44;   // cbFirst shows ValidateAccesses
constexpr int kSecondOption = 45;  // cbSecond shows ValidateThis

// The tuple lets a test compare two sets of options in one step. It covers the six fields named
// here, and a change in another field would go unnoticed.
auto Values(const TProjectOptions& o) {
  return std::tuple(o.OptimizationLevel, o.DebugInformation, o.ValidateAccesses, o.ValidateThis,
                    o.ValidatePointers, o.MVEnabled);
}

// What a page saw of one message, at the moment it arrived (116: before the page
// handled it; 101 and 117: after).
struct Received {
  const TObject* page = nullptr;
  std::int32_t code = 0;
  // Kept to compare addresses. What it points to may have changed or gone by the time a test
  // looks, which is why the values are copied into the fields below.
  void* data = nullptr;
  TProjectOptions options;    // 100, 101, 116, 117: the options the message carries
  TProjectOptions inherited;  // 116, 117
  bool firstOverridden = false, secondOverridden = false;  // 116, 117
};

// The names in this text must match those registered in StaticClass, for fields and methods alike.
// The nesting matters too: cbFirst and cbSecond lie on gbKinds and share its reach, while cbLocked
// lies on the page itself and has no click handler.
const char kRecordingPageResource[] = R"(
object RecordingPage: TRecordingPage
  Caption = "Checks"
  OnBroadcast = PropertySheetBroadcast
  object gbKinds: TGroupBox
    Caption = " Kinds "
    object cbFirst: TCheckBox
      Caption = "&First"
      OnClick = OptionChange
    end
    object cbSecond: TCheckBox
      Caption = "&Second"
      OnClick = OptionChange
    end
  end
  object cbLocked: TCheckBox
    Caption = "&Locked"
    Enabled = false
  end
end
)";

// A page as small as a real one can be: two options, loaded, stored, overridden by a
// click and reset to their inherited values.  It notes every message in the journal,
// which outlives the pages.
class TRecordingPage : public TPropertySheet {
 public:
  DECLARE_CLASS_INFO
  TGroupBox* gbKinds = nullptr;
  TCheckBox* cbFirst = nullptr;
  TCheckBox* cbSecond = nullptr;
  TCheckBox* cbLocked = nullptr;

  explicit TRecordingPage(TComponent* owner) : TPropertySheet(owner) {
    // StaticClass here is this class's own even when a TSecondPage is being made, so the derived
    // page gets the same controls. The count goes up after the read: if reading throws, the
    // destructor does not run and could not take the page off again.
    ReadFormResource(StaticClass());
    ++live;
  }
  ~TRecordingPage() override { --live; }

  void PropertySheetBroadcast(TObject*, TPropertySheetMessage& message) {
    Received r;
    r.page = this;
    r.code = message.Code;
    r.data = message.Data;
    // Both casts are made before the code is known, and just the one that fits may be followed.
    // Load and store carry the options and the two override messages carry the record. For other
    // codes the data is something else or null.
    auto* options = static_cast<TProjectOptions*>(message.Data);
    auto* record = static_cast<TOptionsOverride*>(message.Data);
    switch (message.Code) {
      case sim::kLoadOptionsMessage:
        r.options = *options;
        Load(*options);
        break;
      case sim::kStoreOptionsMessage:
        Store(*options);
        break;
      case sim::kBeginOverrideMessage:
        // The snapshot is taken before the page touches the record, so the journal shows what the
        // dialog sent and not what the page made of it.
        Snapshot(*record, r);
        overrideMode = true;
        // The page keeps the pointer, not a copy, and later resets read through it. The options it
        // names therefore have to outlive the page's use of them.
        inherited = record->InheritedOptions;
        // Load sets the boxes with the loading flag up, so OptionChange does not take these
        // changes for overrides made by the user.
        Load(*record->Options);
        overridden[kFirstOption] = record->Overridden[kFirstOption];
        overridden[kSecondOption] = record->Overridden[kSecondOption];
        cbLocked->SetVisible(false);
        Colour();
        break;
      case sim::kEndOverrideMessage:
        overrideMode = false;
        Store(*record->Options);
        // The page writes back its own two flags and leaves the rest of the array alone. That is
        // how a flag such as number 50, which no page shows, survives an override edit.
        record->Overridden[kFirstOption] = overridden[kFirstOption];
        record->Overridden[kSecondOption] = overridden[kSecondOption];
        break;
      case sim::kResetToInheritedMessage: {
        // The data is cast straight back to TObject*, so the sender must have passed it as a
        // TObject*. The group box and the page stand for both options, a check box for its own.
        auto* target = static_cast<TObject*>(message.Data);
        // Without an earlier 116 there are no inherited values, and the boxes and flags stay as
        // they are.
        if (inherited && (target == cbFirst || target == gbKinds || target == this)) {
          cbFirst->SetChecked(inherited->ValidateAccesses);
          // The flag is cleared after the box is set. Should setting the box fire its click
          // handler, OptionChange would mark the option as overridden, and the opposite order
          // would leave that mark standing.
          overridden[kFirstOption] = false;
        }
        if (inherited && (target == cbSecond || target == gbKinds || target == this)) {
          cbSecond->SetChecked(inherited->ValidateThis);
          overridden[kSecondOption] = false;
        }
        Colour();
        break;
      }
      default:
        break;
    }
    // For store and end-override the copy is taken after the switch, because the page has just
    // written the values a test wants to see.
    if (message.Code == sim::kStoreOptionsMessage) r.options = *options;
    if (message.Code == sim::kEndOverrideMessage) Snapshot(*record, r);
    journal.push_back(r);
  }

  void OptionChange(TObject* Sender) {
    // A click outside an override edit changes the box but marks nothing, so a normal edit keeps
    // the captions in their usual colour.
    if (!overrideMode || loading) return;
    // A sender other than cbFirst counts as the second option. This holds while the resource gives
    // this handler to those two boxes alone.
    overridden[Sender == cbFirst ? kFirstOption : kSecondOption] = true;
    Colour();
  }

  static inline int live = 0;
  static inline std::vector<Received> journal;
  bool overridden[kProjectOptionCount] = {};
  bool overrideMode = false;
  bool loading = false;
  TProjectOptions* inherited = nullptr;

 private:
  void Load(const TProjectOptions& o) {
    loading = true;
    cbFirst->SetChecked(o.ValidateAccesses);
    cbSecond->SetChecked(o.ValidateThis);
    loading = false;
  }
  void Store(TProjectOptions& o) {
    o.ValidateAccesses = cbFirst->Checked();
    o.ValidateThis = cbSecond->Checked();
  }
  void Colour() {
    // The flag itself is the index: entry 0 is the colour of an inherited option and entry 1 that
    // of an overridden one.
    cbFirst->Font()->SetColor(OverrideCaptionColor[overridden[kFirstOption]]);
    cbSecond->Font()->SetColor(OverrideCaptionColor[overridden[kSecondOption]]);
  }
  // Both option pointers of the record are followed without a check, so a record sent with 116 or
  // 117 must have them set.
  static void Snapshot(const TOptionsOverride& record, Received& r) {
    r.options = *record.Options;
    r.inherited = *record.InheritedOptions;
    r.firstOverridden = record.Overridden[kFirstOption];
    r.secondOverridden = record.Overridden[kSecondOption];
  }
};

// The description is built at the first call and then shared. Its address identifies the class in
// registration and in the tests' comparisons.
const TClassInfo& TRecordingPage::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TRecordingPage, TPropertySheet>("TRecordingPage")
          .Creatable()
          .Resource(kRecordingPageResource)
          .Field("gbKinds", &TRecordingPage::gbKinds)
          .Field("cbFirst", &TRecordingPage::cbFirst)
          .Field("cbSecond", &TRecordingPage::cbSecond)
          .Field("cbLocked", &TRecordingPage::cbLocked)
          .Method("PropertySheetBroadcast", &TRecordingPage::PropertySheetBroadcast)
          .Method("OptionChange", &TRecordingPage::OptionChange);
  return info;
}

// A second page class, to show that every registered class gets a page.
class TSecondPage : public TRecordingPage {
 public:
  // The journal and the live count are static members of the base class, so both page classes
  // write to the same ones. Tests tell the pages apart by the page pointer in each entry.
  DECLARE_CLASS_INFO
  using TRecordingPage::TRecordingPage;
};

const TClassInfo& TSecondPage::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TSecondPage, TRecordingPage>("TSecondPage").Creatable();
  return info;
}

// A page whose resource cannot be read.
class TBrokenPage : public TPropertySheet {
 public:
  DECLARE_CLASS_INFO
  explicit TBrokenPage(TComponent* owner) : TPropertySheet(owner) {
    // The resource names a control class that does not exist, so this call throws and the page is
    // never completed.
    ReadFormResource(StaticClass());
  }
};

const TClassInfo& TBrokenPage::StaticClass() {
  static const TClassInfo info = TClassBuilder<TBrokenPage, TPropertySheet>("TBrokenPage")
                                     .Creatable()
                                     .Resource(
                                         "object BrokenPage: TBrokenPage\n"
                                         "  object cbNothing: TNoSuchControl\n"
                                         "  end\n"
                                         "end\n");
  return info;
}

// A page class that cannot be created by class reference.
class TPlainPage : public TPropertySheet {
 public:
  DECLARE_CLASS_INFO
  using TPropertySheet::TPropertySheet;
};

const TClassInfo& TPlainPage::StaticClass() {
  // The builder is used without Creatable(), which is what makes the registration refuse this
  // class.
  static const TClassInfo info = TClassBuilder<TPlainPage, TPropertySheet>("TPlainPage");
  return info;
}

// Without a page the codes of the whole journal are returned in order of arrival. A page is
// compared by address and not followed.
std::vector<std::int32_t> Codes(const TObject* page = nullptr) {
  std::vector<std::int32_t> codes;
  for (const Received& r : TRecordingPage::journal)
    if (!page || r.page == page) codes.push_back(r.code);
  return codes;
}

class ProjectOptionsDialogTest : public IdeTest {
 protected:
  void SetUp() override {
    // The journal is static and still holds the entries of the test before. The page class is
    // registered anew because the list of classes belongs to the IDE, and each test has its own.
    TRecordingPage::journal.clear();
    RegisterPropertySheetClass(&TRecordingPage::StaticClass());
  }
  void TearDown() override {
    // A test that stopped early may have left the dialog open. It is closed before the pages are
    // counted and before the base class takes the host down.
    if (dialog.IsOpen()) dialog.Cancel();
    EXPECT_EQ(TRecordingPage::live, 0) << "a page outlived its dialog";
    IdeTest::TearDown();
  }
  TRecordingPage& page(int index = 0) { return dynamic_cast<TRecordingPage&>(dialog.Page(index)); }

  sim::Project project;
  // The dialog is declared after the project it works on, so it is built later and destroyed
  // earlier.
  ProjectOptionsDialog dialog{project};
};

TEST_F(ProjectOptionsDialogTest, ANormalEditLoadsTheOptionsAndOkStoresThemIntoTheProject) {
  project.Options.ValidateAccesses = true;
  project.Options.OptimizationLevel = 2;
  const TProjectOptions before = project.Options;
  dialog.Open();
  ASSERT_EQ(dialog.PageCount(), 1);
  // This is an ASSERT because the lines below read the first journal entry, which would not exist
  // if no message had arrived.
  ASSERT_EQ(Codes(), (std::vector<std::int32_t>{100}));
  // The page works on the dialog's copy of the options, not on the project's, which is why the
  // project is unchanged until Ok.
  EXPECT_EQ(TRecordingPage::journal[0].data, &dialog.EditedOptions());
  EXPECT_EQ(Values(TRecordingPage::journal[0].options), Values(before));
  EXPECT_EQ(dialog.Print(page()),
            "RecordingPage: TRecordingPage \"Checks\" clWindowText\n"
            "  gbKinds: TGroupBox \" Kinds \" clWindowText\n"
            "    cbFirst: TCheckBox \"&First\" [x] clWindowText\n"
            "    cbSecond: TCheckBox \"&Second\" [ ] clWindowText\n"
            "  cbLocked: TCheckBox \"&Locked\" [ ] disabled clWindowText\n");

  EXPECT_TRUE(dialog.Click(page(), "cbSecond"));
  EXPECT_FALSE(dialog.Click(page(), "cbLocked")) << "a disabled box cannot be clicked";
  EXPECT_FALSE(page().cbLocked->Checked());
  EXPECT_EQ(Values(project.Options), Values(before)) << "nothing reaches the project before Ok";

  dialog.Ok();
  EXPECT_FALSE(dialog.IsOpen());
  EXPECT_EQ(TRecordingPage::live, 0);
  TProjectOptions expected = before;
  // ValidateThis is the one difference. The optimization level of 2, which this page does not
  // show, has to come through the edit untouched.
  expected.ValidateThis = true;
  EXPECT_EQ(Values(project.Options), Values(expected));
  // The address is asked for after Ok, so the edited options outlast the pages. The cast is needed
  // because a sent message holds a plain void*.
  void* edited = const_cast<TProjectOptions*>(&dialog.EditedOptions());
  EXPECT_EQ(dialog.Sent(), (std::vector<SentMessage>{{100, edited}, {101, edited}}));
}

TEST_F(ProjectOptionsDialogTest, CancelSendsNothingMoreAndTheProjectKeepsItsValues) {
  project.Options.ValidateThis = true;
  dialog.Open();
  EXPECT_TRUE(dialog.Click(page(), "cbFirst"));
  // The box starts checked, so this click clears it while the one before sets cbFirst. Both
  // options then differ from the project, and storing either would break the checks below.
  EXPECT_TRUE(dialog.Click(page(), "cbSecond"));
  dialog.Cancel();
  EXPECT_EQ(Codes(), (std::vector<std::int32_t>{100}));
  EXPECT_EQ(dialog.Sent().size(), 1u);
  EXPECT_FALSE(project.Options.ValidateAccesses);
  EXPECT_TRUE(project.Options.ValidateThis);
  EXPECT_EQ(TRecordingPage::live, 0);
  EXPECT_THROW(dialog.Ok(), EInvalidOperation) << "a closed dialog has no Ok";
}

TEST_F(ProjectOptionsDialogTest, AnOverrideEditBeginsResetsAndEndsWithTheRecord) {
  project.Level = 3;
  project.InheritedOptions.ValidateAccesses = true;
  project.InheritedOptions.ValidateThis = true;
  project.Overridden[kFirstOption] = true;  // this level clears ValidateAccesses itself
  project.Overridden[50] = true;            // an option no page shows keeps its flag
  dialog.Open(OptionsEditMode::Override);

  const TOptionsOverride* record = &dialog.OverrideRecord();
  ASSERT_EQ(Codes(), (std::vector<std::int32_t>{116}));
  // A copy is needed here, since later messages make the journal grow and may move its entries,
  // which would leave a reference dangling.
  const Received begin = TRecordingPage::journal[0];
  EXPECT_EQ(begin.data, record);
  EXPECT_EQ(record->Level, 3);
  EXPECT_EQ(record->Options, &dialog.EditedOptions());
  EXPECT_EQ(Values(begin.options), Values(project.Options));
  EXPECT_EQ(Values(begin.inherited), Values(project.InheritedOptions));
  EXPECT_TRUE(begin.firstOverridden);
  EXPECT_FALSE(begin.secondOverridden);
  EXPECT_EQ(page().cbFirst->Font()->Color(), OverrideCaptionColor[1]);
  EXPECT_EQ(page().cbSecond->Font()->Color(), OverrideCaptionColor[0]);
  EXPECT_FALSE(page().cbLocked->Visible());

  // The user overrides the second option, then resets each target in turn; each reset
  // names its target as the object it is.
  EXPECT_TRUE(dialog.Click(page(), "cbSecond"));
  EXPECT_EQ(page().cbSecond->Font()->Color(), OverrideCaptionColor[1]);
  struct Reset {
    const char* control;  // empty: the page
    TObject* target;
  } resets[] = {{"cbSecond", page().cbSecond}, {"gbKinds", page().gbKinds}, {"", &page()}};
  // The first reset undoes the click on cbSecond. The group box then resets both options, which
  // also drops the override cbFirst began with, and the page does the same once more with nothing
  // left to change.
  for (const Reset& reset : resets) {
    SCOPED_TRACE(reset.control);
    dialog.ResetToInherited(page(), reset.control);
    EXPECT_EQ(TRecordingPage::journal.back().code, 118);
    EXPECT_EQ(TRecordingPage::journal.back().data, static_cast<void*>(reset.target));
  }
  EXPECT_EQ(page().cbSecond->Font()->Color(), OverrideCaptionColor[0]);
  EXPECT_TRUE(page().cbFirst->Checked()) << "the inherited value";
  // The resets left cbFirst checked and inherited. This click clears it and marks it overridden,
  // so Ok stores false with the flag set.
  EXPECT_TRUE(dialog.Click(page(), "cbFirst"));  // overridden again, cleared
  dialog.Ok();

  EXPECT_EQ(Codes(), (std::vector<std::int32_t>{116, 118, 118, 118, 117}));
  const Received end = TRecordingPage::journal.back();
  EXPECT_EQ(end.data, record);
  EXPECT_TRUE(end.firstOverridden);
  EXPECT_FALSE(end.secondOverridden);
  EXPECT_FALSE(project.Options.ValidateAccesses);
  // The page stores the values of both boxes whether overridden or not, so an inherited value also
  // lands in the project's options. The flag alone tells that it is inherited.
  EXPECT_TRUE(project.Options.ValidateThis) << "inherited after the reset";
  EXPECT_TRUE(project.Overridden[kFirstOption]);
  EXPECT_FALSE(project.Overridden[kSecondOption]);
  EXPECT_TRUE(project.Overridden[50]);
  EXPECT_EQ(Values(project.InheritedOptions), Values(begin.inherited)) << "never written";
}

TEST_F(ProjectOptionsDialogTest, AResetIsOfferedOnlyWhileOverridesAreEdited) {
  dialog.Open();
  EXPECT_THROW(dialog.ResetToInherited(page(), "cbFirst"), EInvalidOperation);
  // The refused reset sent nothing, so the journal still holds the load message alone.
  EXPECT_EQ(Codes(), (std::vector<std::int32_t>{100}));
}

// Any code can be sent out of the dialog's order, each with the data the dialog sends it
// with; the override record a normal edit never made is filled from the project, so a
// page handed 116 or 117 there has something to read.  Nothing reaches the project.
TEST_F(ProjectOptionsDialogTest, SendGivesEachCodeItsDataInAnyOrder) {
  project.Level = 2;
  project.InheritedOptions.ValidateAccesses = true;
  project.Overridden[kSecondOption] = true;
  const TProjectOptions before = project.Options;
  dialog.Open();
  void* edited = const_cast<TProjectOptions*>(&dialog.EditedOptions());
  struct Case {
    std::int32_t code;
    TControl* target;
    bool record;  // the data is the override record
    void* data;   // otherwise
  } cases[] = {
      {118, page().cbFirst, false, page().cbFirst},  // before any 116: nothing to reset to
      {117, nullptr, true, nullptr},
      {100, nullptr, false, edited},
      {101, page().cbFirst, false, edited},  // only a reset takes its target
      {119, page().cbFirst, false, nullptr},
      {116, nullptr, true, nullptr},
      {118, &page(), false, &page()},
  };
  // The order is part of the test. The first 118 finds no inherited values and changes nothing.
  // The 116 near the end supplies them, and the last 118, aimed at the page, then checks cbFirst
  // from the inherited value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    dialog.Send(c.code, c.target);
    const Received& got = TRecordingPage::journal.back();
    EXPECT_EQ(got.code, c.code);
    // Where the table marks the record, its data column is not used: the record is asked for after
    // the send, since in a normal edit it may not have been made before.
    if (!c.record) {
      EXPECT_EQ(got.data, c.data);
      continue;
    }
    const TOptionsOverride& record = dialog.OverrideRecord();
    EXPECT_EQ(got.data, &record);
    EXPECT_EQ(record.Level, 2);
    EXPECT_EQ(record.Options, edited);
    ASSERT_NE(record.InheritedOptions, nullptr);
    EXPECT_EQ(Values(*record.InheritedOptions), Values(project.InheritedOptions));
  }
  EXPECT_TRUE(page().cbFirst->Checked()) << "the reset after 116 took the inherited value";
  EXPECT_EQ(Values(project.Options), Values(before));
  // The 117 made the page write its own cleared flag into the record. The project's flag is still
  // set, so the record holds a copy of the flags.
  EXPECT_TRUE(project.Overridden[kSecondOption]);
  dialog.Cancel();
  EXPECT_THROW(dialog.Send(100, nullptr), EInvalidOperation) << "a closed dialog sends nothing";
}

TEST_F(ProjectOptionsDialogTest, EveryRegisteredClassGetsAPageAndAnyCodeReachesEveryPage) {
  RegisterPropertySheetClass(&TSecondPage::StaticClass());
  RegisterPropertySheetClass(&TRecordingPage::StaticClass());  // once is enough
  dialog.Open();
  ASSERT_EQ(dialog.PageCount(), 2);
  EXPECT_EQ(dialog.FindPage("TRecordingPage"), &dialog.Page(0));
  EXPECT_EQ(dialog.FindPage("TSecondPage"), &dialog.Page(1));
  EXPECT_EQ(dialog.FindPage("TNoSuchPage"), nullptr);
  EXPECT_THROW(dialog.Page(2), EListError);
  EXPECT_THROW(dialog.Open(), EInvalidOperation) << "open already";

  int marker = 0;
  // None of these codes has a case in the page, so the page notes them and does nothing more. The
  // marker is an int, and following it as options would be wrong.
  for (std::int32_t code : {102, 115, 119, -1})
    dialog.Broadcast(code, &marker);
  const std::vector<std::int32_t> expected{100, 102, 115, 119, -1};
  EXPECT_EQ(Codes(&dialog.Page(0)), expected);
  EXPECT_EQ(Codes(&dialog.Page(1)), expected);
  // The load message sent by Open carries the options, so it is left out of the check on the
  // marker.
  for (const Received& r : TRecordingPage::journal)
    if (r.code != 100) {
      EXPECT_EQ(r.data, &marker) << r.code;
    }
  EXPECT_EQ(page(0).cbFirst->Checked(), false) << "a page ignores codes it does not know";
  dialog.Cancel();

  UnregisterPropertySheetClass(&TRecordingPage::StaticClass());
  UnregisterPropertySheetClass(&TRecordingPage::StaticClass());  // not registered: nothing
  // The same dialog can be opened again after a cancel, and it takes the classes registered at
  // that moment, so the page of the removed class is gone.
  dialog.Open();
  ASSERT_EQ(dialog.PageCount(), 1);
  EXPECT_EQ(dialog.Page(0).ClassType().Name(), std::string("TSecondPage"));
}

TEST_F(ProjectOptionsDialogTest, ClassesThatMakeNoPageAreRefusedByName) {
  struct Case {
    const TClassInfo* pageClass;
    const char* message;
  } cases[] = {
      {nullptr, "no class given"},
      {&TForm::StaticClass(), "TForm is not a TPropertySheet"},
      {&TPlainPage::StaticClass(), "TPlainPage cannot be created by class reference"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      RegisterPropertySheetClass(c.pageClass);
      ADD_FAILURE() << "registered";
    } catch (const EInvalidOperation& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // The refused classes left no trace: the list holds just the class that SetUp registered.
  EXPECT_EQ(ide().PropertySheetClasses().Classes(),
            (std::vector<const TClassInfo*>{&TRecordingPage::StaticClass()}));
}

TEST_F(ProjectOptionsDialogTest, APageThatCannotBeBuiltLeavesNoDialogAndNoPages) {
  RegisterPropertySheetClass(&TBrokenPage::StaticClass());
  try {
    dialog.Open();
    ADD_FAILURE() << "opened";
  } catch (const EResourceError& e) {
    EXPECT_NE(std::string(e.what()).find("TBrokenPage"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(dialog.IsOpen());
  // TRecordingPage was registered first, and its page must not remain when the second one fails to
  // build.
  EXPECT_EQ(TRecordingPage::live, 0);
  EXPECT_TRUE(TRecordingPage::journal.empty()) << "no message before every page exists";
}

TEST_F(ProjectOptionsDialogTest, AClickNeedsAControlTheUserCanReach) {
  dialog.Open();
  try {
    // A name the page does not have throws and names the page's class, while a control that exists
    // but cannot be reached makes Click return false.
    dialog.Click(page(), "cbMissing");
    ADD_FAILURE() << "clicked";
  } catch (const EInvalidOperation& e) {
    EXPECT_NE(std::string(e.what()).find("TRecordingPage has no control named 'cbMissing'"),
              std::string::npos)
        << e.what();
  }
  page().gbKinds->SetEnabled(false);
  EXPECT_FALSE(dialog.Click(page(), "cbFirst")) << "it lies on a disabled group box";
  // The group box is enabled again before it is hidden, so each refusal has a single cause.
  page().gbKinds->SetEnabled(true);
  page().gbKinds->SetVisible(false);
  EXPECT_FALSE(dialog.Click(page(), "cbFirst")) << "it lies on a hidden group box";
  EXPECT_FALSE(page().cbFirst->Checked());
  page().gbKinds->SetVisible(true);
  EXPECT_TRUE(dialog.Click(page(), "CBFIRST")) << "names compare letter case aside";
  EXPECT_TRUE(page().cbFirst->Checked());
}

}  // namespace
