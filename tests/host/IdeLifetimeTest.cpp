// The IDE's services over the host's life: the globals name them while the host is up,
// Application's components (the package's data module and window among them) go while
// the services still answer, and afterwards the globals are null again.
#include <gtest/gtest.h>

#include <string>

#include "IdeTestSupport.h"
#include "host/PropertySheets.h"
#include "host/sim/EventHandlerCount.h"
#include "host/sim/HostServices.h"
#include "host/sim/PropertySheetRegistry.h"
#include "vcl/Application.h"

namespace {

using namespace hosttest;

class TLifetimePage : public TPropertySheet {
 public:
  DECLARE_CLASS_INFO
  using TPropertySheet::TPropertySheet;
};

const TClassInfo& TLifetimePage::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TLifetimePage, TPropertySheet>("TLifetimePage").Creatable();
  return info;
}

TForm* probeWindow = nullptr;  // the package keeps its window in a variable like this

// Does at its creation and destruction what the package's data module does with the
// IDE's services, and notes what it found of them when it went.
class ShutdownProbe : public TComponent {
 public:
  explicit ShutdownProbe(TComponent* owner) : TComponent(owner) {
    MainFormCreated->Add(TNotifyEvent(this, &ShutdownProbe::MainWindowCreated));
    RegisterPropertySheetClass(&TLifetimePage::StaticClass());
    probeWindow = New<TForm>(Application);
    TobraneIDE->RegisterFormVariable("ProbeWindow", &probeWindow);
  }
  ~ShutdownProbe() override {
    servicesUp = TobraneIDE && MainFormCreated && MainKBD;
    mainMenuUp = TobraneIDE && TobraneIDE->GetMainMenu();
    windowGoneFirst = true;
    for (int i = 0; Screen && i < Screen->FormCount(); ++i)
      windowGoneFirst = windowGoneFirst && Screen->Forms(i) != probeWindow;
    if (!servicesUp) return;
    TobraneIDE->UnregisterFormVariable(&probeWindow);
    UnregisterPropertySheetClass(&TLifetimePage::StaticClass());
    MainFormCreated->Remove(TNotifyEvent(this, &ShutdownProbe::MainWindowCreated));
    handlersLeft = TEventInspector::HandlerCount(*MainFormCreated);
    classesLeft = static_cast<int>(sim::Services().pageClasses->Classes().size());
  }
  void MainWindowCreated(TObject*) {}

  static inline bool servicesUp = false, mainMenuUp = false, windowGoneFirst = false;
  static inline int handlersLeft = -1, classesLeft = -1;
};

using IdeLifetimeTest = IdeTest;

TEST_F(IdeLifetimeTest, WhileTheHostIsUpTheGlobalsNameItsServices) {
  EXPECT_EQ(TobraneIDE, &ide().Services());
  EXPECT_EQ(MainFormCreated, &ide().MainFormCreatedEvent());
  EXPECT_EQ(MainKBD, &ide().Keyboard());
  EXPECT_FALSE(MVInstalled);
  EXPECT_EQ(sim::Ide::Current(), &ide());
  EXPECT_EQ(sim::Services().pageClasses, &ide().PropertySheetClasses());
  EXPECT_THROW(sim::Ide second, EInvalidOperation) << "one IDE at a time";
  EXPECT_EQ(TobraneIDE, &ide().Services()) << "the refused IDE changed nothing";
}

TEST_F(IdeLifetimeTest, ApplicationsComponentsGoWhileTheServicesAnswerThenTheGlobalsAreNull) {
  mainForm();
  ide().AnnounceMainForm();
  New<ShutdownProbe>(Application);
  EXPECT_EQ(TEventInspector::HandlerCount(*MainFormCreated), 1);
  MVInstalled = true;

  host.reset();
  EXPECT_TRUE(ShutdownProbe::servicesUp);
  EXPECT_TRUE(ShutdownProbe::mainMenuUp) << "the main window, made earlier, goes later";
  EXPECT_TRUE(ShutdownProbe::windowGoneFirst) << "its window, made later, went first";
  EXPECT_EQ(ShutdownProbe::handlersLeft, 0);
  EXPECT_EQ(ShutdownProbe::classesLeft, 0);

  EXPECT_EQ(TobraneIDE, nullptr);
  EXPECT_EQ(MainFormCreated, nullptr);
  EXPECT_EQ(MainKBD, nullptr);
  EXPECT_FALSE(MVInstalled);
  EXPECT_EQ(sim::Ide::Current(), nullptr);
  EXPECT_EQ(sim::Services().pageClasses, nullptr);
  try {
    RegisterPropertySheetClass(&TLifetimePage::StaticClass());
    ADD_FAILURE() << "registered without an IDE";
  } catch (const EInvalidOperation& e) {
    EXPECT_NE(std::string(e.what()).find("TLifetimePage"), std::string::npos) << e.what();
  }
  UnregisterPropertySheetClass(&TLifetimePage::StaticClass());  // nothing to forget
}

TEST(IdeWithoutApplication, IsRefusedNamingWhatItNeeds) {
  try {
    sim::Ide ide;
    ADD_FAILURE() << "an IDE without Application";
  } catch (const EInvalidOperation& e) {
    EXPECT_NE(std::string(e.what()).find("Application and Screen"), std::string::npos) << e.what();
  }
  EXPECT_EQ(TobraneIDE, nullptr);
}

}  // namespace
