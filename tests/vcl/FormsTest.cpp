// Application and Screen, forms, controls and their parents, data modules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/Actions.h"
#include "vcl/Application.h"
#include "vcl/DataModule.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace {

// Checks, through effects a test can observe, how Application and Screen keep track of forms and
// how owners, parents, visibility and idle time decide what happens to forms, controls, actions
// and data modules. SetUp makes a new Application for a fixture test and TearDown destroys it with
// the forms it still owns, so a test that destroys Application itself must create another before
// it ends. Small classes derived from the library's own write to a log or a counter, which the
// tests compare with the expected order or number.
class Fixture : public ::testing::Test {
 protected:
  void SetUp() override { CreateApplication(); }
  void TearDown() override { DestroyApplication(); }
  std::vector<std::string> log;  // outlives the forms, which TearDown may destroy
};

// Logs its destruction; sits in Application like the package's window and module.
class TLoggedForm : public TForm {
 public:
  TLoggedForm(TComponent* owner, const char* name, std::vector<std::string>* log)
      : TForm(owner), log_(log) {
    SetName(name);
  }
  ~TLoggedForm() override { log_->push_back("~" + Name().str()); }

 private:
  std::vector<std::string>* log_;
};

using Screens = Fixture;

// Freeing component 1 logs ~Second at once; the shutdown then takes what is left from the end,
// Third before First.
TEST_F(Screens, ApplicationDestroysItsFormsLastCreatedFirstAndScreenForgetsThem) {
  for (const char* name : {"First", "Second", "Third"})
    New<TLoggedForm>(Application, name, &log);
  EXPECT_EQ(Screen->FormCount(), 3);
  EXPECT_EQ(Screen->Forms(2)->Name(), "Third");
  EXPECT_THROW(Screen->Forms(3), EListError);
  EXPECT_THROW(CreateApplication(), EInvalidOperation);
  Application->Components(1)->Free();
  EXPECT_EQ(Screen->FormCount(), 2);
  DestroyApplication();
  EXPECT_EQ(log, (std::vector<std::string>{"~Second", "~Third", "~First"}));
  EXPECT_EQ(Application, nullptr);
  EXPECT_EQ(Screen, nullptr);
  CreateApplication();  // for TearDown
}

// Showing A, B, C and then A again leaves the order of use A, C, B, most recent first. Hiding B
// changes nothing at the front, hiding A brings up C, and closing C leaves no visible form to
// activate.
TEST_F(Screens, HidingTheActiveFormActivatesThePreviousVisibleOne) {
  auto* a = New<TLoggedForm>(Application, "A", &log);
  auto* b = New<TLoggedForm>(Application, "B", &log);
  auto* c = New<TLoggedForm>(Application, "C", &log);
  EXPECT_FALSE(a->Visible()) << "forms start hidden";
  EXPECT_EQ(Screen->ActiveForm(), nullptr);
  a->Show();
  b->Show();
  c->Show();
  EXPECT_TRUE(c->Active());
  EXPECT_EQ(Screen->GetActiveForm(), c);
  a->Show();  // back to the front
  EXPECT_EQ(Screen->ActiveForm(), a);
  b->Hide();  // not active: nothing moves
  EXPECT_EQ(Screen->ActiveForm(), a);
  a->Hide();  // the most recent visible one before a was c
  EXPECT_EQ(Screen->ActiveForm(), c);
  c->Close();  // closing hides by default
  EXPECT_FALSE(c->Visible());
  EXPECT_EQ(Screen->ActiveForm(), nullptr);
  b->Show();
  b->Free();  // a destroyed active form leaves no dangling active form
  EXPECT_EQ(Screen->ActiveForm(), nullptr);
}

class TClosingForm : public TForm {
 public:
  using TForm::TForm;
  // The action comes in by reference, so this assignment is how Close learns what to do.
  void FormClose(TObject*, TCloseAction& action) { action = answer; }
  TCloseAction answer = caHide;
};

TEST_F(Screens, CloseFollowsOnCloseAndAReleasedFormGoesAtIdle) {
  auto* form = New<TClosingForm>(Application);
  // The handler is a method of the form being closed, so caFree must not destroy the form while
  // Close is still running it.
  form->SetOnClose(TCloseEvent(form, &TClosingForm::FormClose));
  form->Show();
  form->answer = caNone;
  form->Close();
  EXPECT_TRUE(form->Visible());
  form->answer = caMinimize;
  form->Close();
  EXPECT_EQ(form->WindowState(), wsMinimized);
  form->answer = caFree;
  form->Close();
  EXPECT_EQ(Screen->FormCount(), 1) << "still there until the handlers have returned";
  Application->Idle();
  EXPECT_EQ(Screen->FormCount(), 0);
  EXPECT_EQ(Application->ComponentCount(), 0);
  // A released form that is destroyed some other way first is not freed again.
  auto* other = New<TForm>(Application);
  // Release leaves a request pending; Free must cancel it, or Idle would reach a form that is
  // gone.
  other->Release();
  other->Free();
  Application->Idle();
}

TEST_F(Screens, PoScreenCenterCentresAtTheFirstShowing) {
  auto* form = New<TForm>(Application);
  form->SetBounds(0, 0, 448, 190);
  form->SetPosition(poScreenCenter);
  form->Show();
  // The numbers fit a screen of 1024 by 768: (1024 - 448) / 2 = 288 and (768 - 190) / 2 = 289.
  EXPECT_EQ(form->BoundsRect(), TRect(288, 289, 288 + 448, 289 + 190));
  EXPECT_EQ(form->ClientRect(), TRect(0, 0, 440, 163));
}

// --- controls and their parents ------------------------------------------------------

class TCounted : public TCheckBox {
 public:
  TCounted(TComponent* owner, int* live) : TCheckBox(owner), live_(live) { ++*live_; }
  ~TCounted() override { --*live_; }

 private:
  int* live_;
};

// The form owns the box and two of the check boxes, elsewhere owns the third, and the box is
// parent to all three. Whichever side destroys a control, the other must drop it from its list, or
// it would be freed a second time.
TEST_F(Screens, ParentAndOwnerNeverFreeAControlTwice) {
  int live = 0;
  auto* form = New<TForm>(Application);
  auto* elsewhere = New<TComponent>(nullptr);
  auto* box = New<TGroupBox>(form);
  box->SetParent(form);
  auto* ownedByForm = New<TCounted>(form, &live);
  auto* ownedElsewhere = New<TCounted>(elsewhere, &live);
  ownedByForm->SetParent(box);
  ownedElsewhere->SetParent(box);
  New<TCounted>(form, &live)->SetParent(box);
  ASSERT_EQ(live, 3);
  ASSERT_EQ(box->ControlCount(), 3);

  ownedByForm->Free();  // leaves parent and owner
  EXPECT_EQ(box->ControlCount(), 2);
  EXPECT_EQ(form->ComponentCount(), 2);
  box->Free();  // takes its children, whoever owns them
  EXPECT_EQ(live, 0);
  EXPECT_EQ(elsewhere->ComponentCount(), 0);
  EXPECT_EQ(form->ComponentCount(), 0);
  EXPECT_EQ(form->ControlCount(), 0);
  elsewhere->Free();

  // And the other way round: the owner goes first, the parent stays.
  auto* keeper = New<TGroupBox>(nullptr);
  auto* guest = New<TCounted>(form, &live);
  guest->SetParent(keeper);
  // The form destroys guest as its owner, so keeper must have lost the child before its own Free.
  form->Free();
  EXPECT_EQ(live, 0);
  EXPECT_EQ(keeper->ControlCount(), 0);
  EXPECT_THROW(keeper->InsertControlAt(keeper, 0), EInvalidOperation);
  keeper->Free();
}

// The top and bottom strips take the full width first, the left one the height between them, and
// the client what remains: 200 by 100 less two strips of 20 and a column of 30 gives (30, 20, 200,
// 80).
TEST_F(Screens, AlignmentFillsTheClientAreaAndResizeFiresOnRealChangesOnly) {
  struct Counter : TObject {
    void Resized(TObject*) { ++count; }
    int count = 0;
  } counter;
  auto* form = New<TForm>(Application);
  form->SetClientWidth(200);
  form->SetClientHeight(100);
  auto* top = New<TWinControl>(form);
  auto* bottom = New<TWinControl>(form);
  auto* left = New<TWinControl>(form);
  auto* client = New<TWinControl>(form);
  struct Place {
    TWinControl* control;
    TAlign align;
  } places[] = {{client, alClient}, {left, alLeft}, {bottom, alBottom}, {top, alTop}};
  // The controls join in the reverse of the order in which they get room, so the layout has to
  // follow the alignments and not the order of insertion.
  for (const Place& p : places) {
    p.control->SetBounds(0, 0, 30, 20);
    p.control->SetParent(form);
    p.control->SetAlign(p.align);
  }
  EXPECT_EQ(top->BoundsRect(), TRect(0, 0, 200, 20));
  EXPECT_EQ(bottom->BoundsRect(), TRect(0, 80, 200, 100));
  EXPECT_EQ(left->BoundsRect(), TRect(0, 20, 30, 80));
  EXPECT_EQ(client->BoundsRect(), TRect(30, 20, 200, 80));

  client->SetOnResize(TNotifyEvent(&counter, &Counter::Resized));
  form->SetClientWidth(300);
  EXPECT_EQ(client->BoundsRect(), TRect(30, 20, 300, 80));
  EXPECT_EQ(counter.count, 1);
  form->SetLeft(50);  // moving the form changes no size
  // These are the bounds it already has: 30 + 270 = 300 and 20 + 60 = 80.
  client->SetBounds(30, 20, 270, 60);
  EXPECT_EQ(counter.count, 1);
  top->SetVisible(false);  // the client takes the room
  EXPECT_EQ(client->BoundsRect(), TRect(30, 0, 300, 80));
  EXPECT_EQ(counter.count, 2);
}

// --- idle-time action updates --------------------------------------------------------

class TActionForm : public TForm {
 public:
  explicit TActionForm(TComponent* owner) : TForm(owner) {
    list = New<TActionList>(this);
    action = New<TAction>(this);
    action->SetActionList(list);
    action->SetOnUpdate(TNotifyEvent(this, &TActionForm::Update));
  }
  void Update(TObject* sender) { updates.push_back(sender); }
  TActionList* list;
  TAction* action;
  std::vector<TObject*> updates;
};

TEST_F(Screens, IdleUpdatesTheActionsOfVisibleFormsOnly) {
  auto* shown = New<TActionForm>(Application);
  auto* hidden = New<TActionForm>(Application);
  auto* module = New<TDataModule>(Application);
  auto* moduleAction = New<TAction>(module);
  moduleAction->SetActionList(New<TActionList>(module));
  // The module's action reports to the shown form as well, so an update of it would appear as a
  // second entry in shown->updates.
  moduleAction->SetOnUpdate(TNotifyEvent(shown, &TActionForm::Update));
  shown->Show();
  Application->Idle();
  EXPECT_EQ(shown->updates, (std::vector<TObject*>{shown->action}));
  EXPECT_TRUE(hidden->updates.empty());
  hidden->Show();
  shown->Hide();
  Application->Idle();
  // Still the one entry from the first Idle: a form that has been hidden again gets no more
  // updates.
  EXPECT_EQ(shown->updates.size(), 1u);
  EXPECT_EQ(hidden->updates.size(), 1u);
}

// --- data modules --------------------------------------------------------------------

class TTestModule : public TDataModule {
 public:
  DECLARE_CLASS_INFO
  TTestModule(TComponent* owner, std::vector<std::string>* log) : TDataModule(owner), log_(log) {
    log_->push_back("constructor");
  }
  ~TTestModule() override { log_->push_back("destructor"); }
  void DataModuleCreate(TObject*) { log_->push_back("OnCreate"); }
  void DataModuleDestroy(TObject*) { log_->push_back("OnDestroy"); }

 private:
  std::vector<std::string>* log_;
};

// The methods are registered by name so that a resource line such as OnCreate = DataModuleCreate
// can be bound to them.
const TClassInfo& TTestModule::StaticClass() {
  static const TClassInfo info = TClassBuilder<TTestModule, TDataModule>("TTestModule")
                                     .Method("DataModuleCreate", &TTestModule::DataModuleCreate)
                                     .Method("DataModuleDestroy", &TTestModule::DataModuleDestroy);
  return info;
}

// The old order needs OnCreate bound while the constructor runs: from a resource.
class TOldOrderModule : public TTestModule {
 public:
  DECLARE_CLASS_INFO
  TOldOrderModule(TComponent* owner, std::vector<std::string>* log) : TTestModule(owner, log) {
    // The base constructor has already logged its entry. Reading the resource binds the handlers
    // and, with OldCreateOrder set, runs OnCreate before it returns, which puts that entry ahead
    // of the next line's.
    ReadFormResource(StaticClass());
    log->push_back("after the resource");
  }
};

const TClassInfo& TOldOrderModule::StaticClass() {
  static const TClassInfo info = TClassBuilder<TOldOrderModule, TTestModule>("TOldOrderModule")
                                     .Resource(
                                         "object OldOrder: TOldOrderModule\n"
                                         "  OldCreateOrder = true\n"
                                         "  OnCreate = DataModuleCreate\n"
                                         "  OnDestroy = DataModuleDestroy\n"
                                         "end\n");
  return info;
}

TEST_F(Screens, DataModuleRunsItsHandlersOutsideTheConstructorsUnlessOldOrder) {
  auto* module = New<TTestModule>(Application, &log);
  EXPECT_EQ(log, (std::vector<std::string>{"constructor"}));
  module->Free();
  log.clear();
  // Plain new stops short of AfterConstruction, which leaves room to attach the handlers before
  // OnCreate is due.
  module = new TTestModule(Application, &log);
  module->SetOnCreate(TNotifyEvent(module, &TTestModule::DataModuleCreate));
  module->SetOnDestroy(TNotifyEvent(module, &TTestModule::DataModuleDestroy));
  module->AfterConstruction();  // what New does after the constructors
  DestroyApplication();         // the owner frees it with Free
  EXPECT_EQ(log, (std::vector<std::string>{"constructor", "OnCreate", "OnDestroy", "destructor"}));

  CreateApplication();
  log.clear();
  // New also calls AfterConstruction, yet OnCreate appears once in the log: having run during the
  // resource, it is not run again.
  New<TOldOrderModule>(Application, &log);
  DestroyApplication();
  EXPECT_EQ(log, (std::vector<std::string>{"constructor", "OnCreate", "after the resource",
                                           "OnDestroy", "destructor"}));
  CreateApplication();
}

#ifndef NDEBUG
TEST(DataModuleDeathTest, PlainDeleteOfAMadeModuleAsserts) {
  // The threadsafe style runs the test program again for the child process instead of continuing
  // from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto* module = New<TDataModule>(nullptr);
        delete module;
      },
      "destroyed with Free");
}
#endif

}  // namespace
