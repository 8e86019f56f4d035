// Form resources: creating components by class name, properties in order, references
// resolved once all exist, handlers bound by name, published fields, the inherited
// level, and the errors of malformed resources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/Actions.h"
#include "vcl/Application.h"
#include "vcl/Buttons.h"
#include "vcl/ClassRegistry.h"
#include "vcl/FormResource.h"
#include "vcl/FormResourceParser.h"
#include "vcl/Forms.h"
#include "vcl/ImageList.h"
#include "vcl/Menus.h"
#include "vcl/Splitter.h"
#include "vcl/ToolBar.h"
#include "vcl/TreeView.h"

namespace {

// A base form with a resource of its own, as a host's tool window would have.
class TBaseToolForm : public TForm {
 public:
  DECLARE_CLASS_INFO
  explicit TBaseToolForm(TComponent* owner) : TForm(owner) {
    // Each level reads its own resource in its own constructor body, after the default
    // initialisers of that level's fields have run. So the base level is complete before a derived
    // constructor reads on, and no initialiser of the level resets a field the resource has
    // filled.
    ReadFormResource(StaticClass());
    // The base level is read with the base's class as the root's class.
    baseLevelClass = &ClassType();
  }
  // Counts how often the toolbar reports a new size. The count starts during construction, since
  // the base level's layout already resizes it.
  void ToolBar1Resize(TObject*) { ++toolBarResizes; }
  void CloseCmdExecute(TObject*) { Close(); }

  TSplitter* Splitter1 = nullptr;
  TToolBar* ToolBar1 = nullptr;
  TActionList* BaseActions = nullptr;
  // The class the object had while this constructor ran; for a derived form it must still be
  // TBaseToolForm's.
  const TClassInfo* baseLevelClass = nullptr;
  int toolBarResizes = 0;
};

// The splitter is created first, but its Top of 29 equals the toolbar's height, so it is laid out
// below the toolbar. The action CloseCmd has no published field and is reached by name.
const char* const kBaseResource = R"(# the tool window's frame
object BaseToolForm: TBaseToolForm
  Caption = "Base"
  Width = 300
  Height = 200
  object Splitter1: TSplitter
    Align = alTop
    Top = 29
    Height = 3
  end
  object ToolBar1: TToolBar
    Align = alTop
    Height = 29
    OnResize = ToolBar1Resize
  end
  object BaseActions: TActionList
    object CloseCmd: TAction
      Caption = "Close"
      OnExecute = CloseCmdExecute
    end
  end
end
)";

// The static is built once, at the first call, so its address identifies the class and can be
// compared. The names given to Field and Method are those the resource text uses: a handler named
// there but not published makes the read fail.
const TClassInfo& TBaseToolForm::StaticClass() {
  static const TClassInfo info = TClassBuilder<TBaseToolForm, TForm>("TBaseToolForm")
                                     .Creatable()
                                     .Resource(kBaseResource)
                                     .Field("Splitter1", &TBaseToolForm::Splitter1)
                                     .Field("ToolBar1", &TBaseToolForm::ToolBar1)
                                     .Field("BaseActions", &TBaseToolForm::BaseActions)
                                     .Method("ToolBar1Resize", &TBaseToolForm::ToolBar1Resize)
                                     .Method("CloseCmdExecute", &TBaseToolForm::CloseCmdExecute);
  return info;
}

class TLogTestForm : public TBaseToolForm {
 public:
  DECLARE_CLASS_INFO
  explicit TLogTestForm(TComponent* owner) : TBaseToolForm(owner) {
    // Applies this level to the form the base constructor has already filled, so the inherited
    // blocks find their components.
    ReadFormResource(StaticClass());
  }
  // Serves both the menu item and the tree view; the senders are kept to tell which one called,
  // and in what order.
  void EditItemClick(TObject* sender) { edits.push_back(sender); }
  void StopActionExecute(TObject*) { ++stops; }
  void StopActionUpdate(TObject*) { ++updates; }

  TTreeView* mvTreeView = nullptr;
  TPopupMenu* LogPopup = nullptr;
  TMenuItem* EditItem = nullptr;
  TMenuItem* StopItem = nullptr;
  TActionList* Actions1 = nullptr;
  TAction* StopAction = nullptr;
  TImageList* Images1 = nullptr;
  TSpeedButton* tbStop = nullptr;
  // A field of this level for a component only the base level mentions.
  TActionList* BaseActions = nullptr;
  std::vector<TObject*> edits;
  int stops = 0;
  int updates = 0;
};

// An inherited block changes a component the base level made, an object block creates one. Where a
// control's block stands also gives its place among the form's controls. LogPopup, Images1 and
// StopAction are used before they appear, and StopItem sets no caption, so that it takes its
// action's.
const char* const kLogResource = R"(
inherited LogTestForm: TLogTestForm
  Caption = "Log \"Test\" \\ Form"   # escapes
  HelpContext = 10100
  PopupMenu = LogPopup               # a component further down
  Position = poScreenCenter
  Left = 191
  Top = 108
  Width = 448
  Height = 190
  inherited Splitter1: TSplitter
    Top = 33
  end
  object mvTreeView: TTreeView
    Align = alClient
    Indent = 19
    Anchors = [akLeft, akTop, akRight]
    ReadOnly = true
    TabOrder = 1
    OnDblClick = EditItemClick
  end
  inherited ToolBar1: TToolBar
    Height = 33
    Images = Images1
    object tbStop: TSpeedButton
      Left = 4
      Width = 23
      Caption = "&Stop"
      Action = StopAction
    end
  end
  object LogPopup: TPopupMenu
    object EditItem: TMenuItem
      Caption = "Edit Source"
      HelpContext = 10201
      OnClick = EditItemClick
    end
    object N1: TMenuItem
      Caption = "-"
    end
    object StopItem: TMenuItem
      Action = StopAction
    end
  end
  object Actions1: TActionList
    Images = Images1
    object StopAction: TAction
      Caption = "Stop on Errors"
      Hint = "Stop on Errors"
      ImageIndex = 0
      OnExecute = StopActionExecute
      OnUpdate = StopActionUpdate
    end
  end
  object Images1: TImageList
    Image = {
      R = clRed
      W = 0xFFFFFF
      ................
      .....RRRRRR.....
      ...RRRRRRRRRR...
      ..RRRRRRRRRRRR..
      ..RRRRRRRRRRRR..
      .RRRRRRRRRRRRRR.
      .RRWWWWWWWWWWRR.
      .RRRRRRRRRRRRRR.
      .RRWWWWWWWWWWRR.
      .RRRRRRRRRRRRRR.
      ..RRRRRRRRRRRR..
      ..RRRRRRRRRRRR..
      ...RRRRRRRRRR...
      .....RRRRRR.....
      ................
      ................
    }
  end
end
)";

const TClassInfo& TLogTestForm::StaticClass() {
  // Splitter1 and ToolBar1 are not listed, since the base level publishes them. BaseActions is
  // listed at both levels, as each class has its own field of that name.
  static const TClassInfo info = TClassBuilder<TLogTestForm, TBaseToolForm>("TLogTestForm")
                                     .Creatable()
                                     .Resource(kLogResource)
                                     .Field("mvTreeView", &TLogTestForm::mvTreeView)
                                     .Field("LogPopup", &TLogTestForm::LogPopup)
                                     .Field("EditItem", &TLogTestForm::EditItem)
                                     .Field("StopItem", &TLogTestForm::StopItem)
                                     .Field("Actions1", &TLogTestForm::Actions1)
                                     .Field("StopAction", &TLogTestForm::StopAction)
                                     .Field("Images1", &TLogTestForm::Images1)
                                     .Field("tbStop", &TLogTestForm::tbStop)
                                     .Field("BaseActions", &TLogTestForm::BaseActions)
                                     .Method("EditItemClick", &TLogTestForm::EditItemClick)
                                     .Method("StopActionExecute", &TLogTestForm::StopActionExecute)
                                     .Method("StopActionUpdate", &TLogTestForm::StopActionUpdate);
  return info;
}

class FormResource : public ::testing::Test {
 protected:
  // A new Application for each test keeps the names taken by one test's forms from numbering those
  // of the next.
  void SetUp() override { CreateApplication(); }
  void TearDown() override { DestroyApplication(); }
};

TEST_F(FormResource, InheritedFormReadsBothLevels) {
  auto* form = New<TLogTestForm>(Application);
  EXPECT_EQ(form->baseLevelClass, &TBaseToolForm::StaticClass());
  EXPECT_EQ(form->Name(), "LogTestForm");
  EXPECT_EQ(form->Caption(), "Log \"Test\" \\ Form");
  EXPECT_EQ(form->HelpContext(), 10100);
  EXPECT_EQ(form->Position(), poScreenCenter);
  EXPECT_EQ(form->BoundsRect(), TRect(191, 108, 191 + 448, 108 + 190));

  // Fields of both levels, the derived level's too for a component only the base made.
  ASSERT_NE(form->mvTreeView, nullptr);
  EXPECT_EQ(form->Splitter1, form->FindComponent("Splitter1"));
  // The derived class's field hides the base's, hence the qualified name; both must point at the
  // same component.
  EXPECT_EQ(form->TBaseToolForm::BaseActions, form->FindComponent("BaseActions"));
  EXPECT_EQ(form->BaseActions, form->TBaseToolForm::BaseActions);
  EXPECT_EQ(form->tbStop, form->FindComponent("tbStop"));

  // The new tree view sits right after Splitter1; the aligned layout follows from it.
  ASSERT_EQ(form->ControlCount(), 3);
  // This is the order of the resource, not the position on screen: the splitter comes first
  // although the toolbar lies above it.
  EXPECT_EQ(form->Controls(0), form->Splitter1);
  EXPECT_EQ(form->Controls(1), form->mvTreeView);
  EXPECT_EQ(form->Controls(2), form->ToolBar1);
  // The client area is 440 by 163, which is 8 and 27 less than the form's 448 by 190. The toolbar
  // takes 33 rows, the splitter the next 3, and the tree view the rest, from 36 to 163.
  EXPECT_EQ(form->ToolBar1->BoundsRect(), TRect(0, 0, 440, 33));
  EXPECT_EQ(form->Splitter1->BoundsRect(), TRect(0, 33, 440, 36));
  EXPECT_EQ(form->mvTreeView->BoundsRect(), TRect(0, 36, 440, 163));
  EXPECT_TRUE(form->mvTreeView->ReadOnly());
  EXPECT_EQ(form->mvTreeView->TabOrder(), 1);
  // The parentheses keep the preprocessor from splitting the braced list at its commas into macro
  // arguments.
  EXPECT_EQ(form->mvTreeView->Anchors(), (TAnchors{akLeft, akTop, akRight}));

  // References resolved once all existed, also those written before their target.
  EXPECT_EQ(form->PopupMenu(), form->LogPopup);
  EXPECT_EQ(form->ToolBar1->Images(), form->Images1);
  EXPECT_EQ(form->Actions1->Images(), form->Images1);
  ASSERT_EQ(form->LogPopup->Items()->Count(), 3);
  EXPECT_EQ(form->LogPopup->Items()->Items(0), form->EditItem);
  EXPECT_TRUE(form->LogPopup->Items()->Items(1)->IsLine());
  EXPECT_EQ(form->StopAction->ActionList(), form->Actions1);
  EXPECT_EQ(form->tbStop->Parent(), form->ToolBar1);
  EXPECT_EQ(form->Images1->Count(), 1);
  // Image 0, column 7, row 6: the text has a W there, while column 6 of row 7 is an R, so swapped
  // coordinates would show.
  EXPECT_EQ(form->Images1->Pixel(0, 7, 6), clWhite);
  // A dot in the text stands for a transparent pixel.
  EXPECT_TRUE(form->Images1->Image(0).Transparent(0, 0));

  // The links took what the resource left at its defaults: the button keeps its caption.
  EXPECT_EQ(form->StopItem->Caption(), "Stop on Errors");
  EXPECT_EQ(form->tbStop->Caption(), "&Stop");
  EXPECT_EQ(form->tbStop->Hint(), "Stop on Errors");
  EXPECT_EQ(form->tbStop->ImageIndex(), 0);

  // Handlers bound to the methods of the level that names them.
  form->EditItem->Click();
  form->mvTreeView->DblClick();
  EXPECT_EQ(form->edits, (std::vector<TObject*>{form->EditItem, form->mvTreeView}));
  // Neither the button nor the menu item has an OnClick in the resource; both clicks reach
  // StopActionExecute through StopAction.
  form->tbStop->Click();
  form->StopItem->Click();
  EXPECT_EQ(form->stops, 2);
  // Each level's layout widened the toolbar to its form (292, then 440 pixels).
  EXPECT_EQ(form->toolBarResizes, 2);
  form->Show();
  EXPECT_EQ(form->toolBarResizes, 3) << "the toolbar hears its size when the form first shows";
  // A second Show changes no size, so the count stays at 3.
  form->Show();
  form->ToolBar1->SetWidth(500);  // alignment keeps it at the form's width: no change
  EXPECT_EQ(form->ToolBar1->Width(), 440);
  EXPECT_EQ(form->toolBarResizes, 3);
  form->ToolBar1->SetHeight(40);
  EXPECT_EQ(form->toolBarResizes, 4);
  // The toolbar's 40 rows and the splitter's 3 put the tree view's top at 43; its bottom stays.
  EXPECT_EQ(form->mvTreeView->BoundsRect(), TRect(0, 43, 440, 163));
  // No field holds CloseCmd, so it is found by name. Its handler belongs to the base level and
  // closes the form, which hides it.
  TAction* close = dynamic_cast<TAction*>(form->FindComponent("CloseCmd"));
  ASSERT_NE(close, nullptr);
  close->Execute();
  EXPECT_FALSE(form->Visible());
}

// A form whose name is taken under its owner gets a suffix instead of an error, whereas two
// components of one name within a resource are refused.
TEST_F(FormResource, SecondInstanceUnderOneOwnerGetsANumberedName) {
  auto* first = New<TLogTestForm>(Application);
  auto* second = New<TLogTestForm>(Application);
  EXPECT_EQ(first->Name(), "LogTestForm");
  EXPECT_EQ(second->Name(), "LogTestForm_1");
  first->Free();
  second->Free();
}

// --- malformed resources -------------------------------------------------------------

// A form whose resource level is given per test case; it derives from the base tool form.
class TProbeForm : public TBaseToolForm {
 public:
  DECLARE_CLASS_INFO
  explicit TProbeForm(TComponent* owner) : TBaseToolForm(owner) {}
  // Has the shape of a click handler; one case binds it to OnClose, which takes another shape.
  void Clicked(TObject*) {}
  // Published, so a level reads whole only when it has a TTreeView named Tree.
  TTreeView* Tree = nullptr;
};

// Builds a new description of the probe class around the given text. The text is referred to and
// not copied, so it must outlive the result.
TClassInfo ProbeInfo(const char* resource) {
  return TClassBuilder<TProbeForm, TBaseToolForm>("TProbeForm")
      .Creatable()
      .Resource(resource)
      .Field("Tree", &TProbeForm::Tree)
      .Method("Clicked", &TProbeForm::Clicked);
}

// The class's own description carries no text; the tests pass theirs to ReadFormResourceLevel.
const TClassInfo& TProbeForm::StaticClass() {
  static const TClassInfo info = ProbeInfo(nullptr);
  return info;
}

// Reads text as TProbeForm's level of a fresh probe form; the error message or "".
std::string ReadProbe(const std::string& text) {
  TClassInfo level = ProbeInfo(text.c_str());
  // The base constructor reads its resource here, so Splitter1, ToolBar1 and BaseActions exist
  // before the text under test is applied. The probe's own constructor reads nothing.
  auto* form = New<TProbeForm>(nullptr);
  std::string message;
  try {
    ReadFormResourceLevel(*form, level);
  } catch (const EResourceError& e) {
    message = e.Message().str();
  }
  // Reached after success and after a resource error alike; the form has no owner, so it must be
  // freed here.
  form->Free();
  return message;
}

std::string Nested(int depth) {
  std::string text = "inherited Probe: TProbeForm\n";
  for (int i = 0; i < depth; ++i)
    text += "object W" + std::to_string(i) + ": TWinControl\n";
  for (int i = 0; i < depth; ++i)
    text += "end\n";
  return text + "object Tree: TTreeView\nend\nend\n";
}

TEST(FormResourceErrors, EachMalformedResourceNamesClassLineAndCause) {
  const std::string head = "inherited Probe: TProbeForm\n";
  // Cases such as the unknown popup menu leave out Tree as well, so their own cause must be
  // reported ahead of the unfilled field. Only the last case is about Tree being absent.
  struct Case {
    std::string text;
    // The line to blame, not the one where reading stopped: an unresolved reference names the line
    // of its property although it is looked up later, and a missing 'end' names the line that
    // opened the object.
    int line;
    // Part of the message, so the rest of the wording is free. Similar inputs can differ in cause:
    // 99999999999 fits 64 bits but is out of range as an integer, while 999999999999999999999 does
    // not fit 64 bits and already fails as a number.
    const char* cause;
  } cases[] = {
      {head + "  object X: TNoSuch\n  end\nend\n", 2, "unknown class 'TNoSuch'"},
      {head + "  Colour = 1\nend\n", 2, "unknown property 'Colour' of TProbeForm"},
      {head + "  object S: TSplitter\n    Bogus = 1\n  end\nend\n", 3,
       "unknown property 'Bogus' of TSplitter"},
      {head + "  Left = \"ten\"\nend\n", 2, "an integer is expected"},
      {head + "  Left = 99999999999\nend\n", 2, "integer out of range"},
      {head + "  Left = 999999999999999999999\nend\n", 2, "number out of range"},
      {head + "  Align = alMiddle\nend\n", 2, "unknown value 'alMiddle'"},
      {head + "  Anchors = [akLeft, akNowhere]\nend\n", 2, "unknown set member 'akNowhere'"},
      {head + "  Visible = yes\nend\n", 2, "true or false is expected"},
      {head + "  Caption = \"open\nend\n", 2, "the string has no closing"},
      {head + "  Caption = \"a\\n\"\nend\n", 2, "unknown escape"},
      {head + "  Caption = \"a\" b\nend\n", 2, "unexpected text"},
      {head + "  Caption\nend\n", 2, "'=' is expected"},
      {head + "\n  PopupMenu = Nowhere\nend\n", 3, "no component named 'Nowhere'"},
      {head + "  PopupMenu = Splitter1\nend\n", 2, "'Splitter1' is not a TPopupMenu"},
      {head + "  OnClick = NoSuchMethod\nend\n", 2,
       "no published method 'NoSuchMethod' in TProbeForm"},
      {head + "  OnClose = Clicked\nend\n", 2, "method 'Clicked' has the wrong shape"},
      {head + "  object A: TSplitter\n  end\n  object A: TSplitter\n  end\nend\n", 4,
       "a component named 'A' already exists"},
      {head + "  object Tree: TSplitter\n  end\nend\n", 2,
       "published field 'Tree' of TProbeForm does not take a TSplitter"},
      {head + "  inherited Ghost: TSplitter\n  end\nend\n", 2,
       "no inherited component named 'Ghost'"},
      {head + "  inherited Splitter1: TToolBar\n  end\nend\n", 2,
       "inherited 'Splitter1' is a TSplitter, not a TToolBar"},
      {head + "  object S: TSplitter\n    object T: TSplitter\n    end\n  end\nend\n", 3,
       "a TSplitter cannot be placed in 'S'"},
      {head + "  object M: TMenuItem\n  end\nend\n", 2, "a TMenuItem cannot be placed in 'Probe'"},
      {head + "  object S: TSplitter\n  end\n", 1, "'Probe' has no 'end'"},
      {head + "  object S: TSplitter\nend\n", 1, "'Probe' has no 'end'"},
      {head + "end\nend\n", 3, "'end' without an open object"},
      {head + "end\n  Left = 1\n", 3, "text after the root's 'end'"},
      {head + "end\nobject Second: TProbeForm\nend\n", 3, "text after the root's 'end'"},
      {head + "  }\nend\n", 2, "'}' without an open block"},
      {head + "  object I: TImageList\n    Image = {\n      ................\n  end\nend\n", 3,
       "not closed"},
      {head + "  object I: TImageList\n    Image = { x\n    }\n  end\nend\n", 3,
       "'{' must end its line"},
      {head + "  object I: TImageList\n    Image = {\n      ....\n    }\n  end\nend\n", 3,
       "image row 1 has 4 characters, 16 expected"},
      {head + "  object I: TImageList\n    Image = 3\n  end\nend\n", 3, "an image is a block"},
      {head + "  object I: TImageList\n    Width = 32\n  end\nend\n", 3, "16 by 16 images only"},
      {head + "  object : TSplitter\n  end\nend\n", 2, "a component name is expected"},
      {head + "  object S TSplitter\n  end\nend\n", 2, "':' and a class name are expected"},
      {"object Probe: TProbeForm\nend\n", 1,
       "the base class TBaseToolForm has a resource, so the root must be 'inherited'"},
      {"inherited Probe: TOther\nend\n", 1,
       "the root is a 'TOther'; this is the resource of TProbeForm"},
      {"# only a comment\n", 1, "the resource holds no object"},
      {"  Left = 3\n", 1, "'object' or 'inherited' is expected"},
      {Nested(kMaxResourceNesting), kMaxResourceNesting + 1, "nested deeper than 64 levels"},
      {head + "  object Other: TTreeView\n  end\nend\n", 1,
       "published field 'Tree' of TProbeForm is not filled: the resource has no component of "
       "that name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string message = ReadProbe(c.text);
    std::string prefix = "TProbeForm form resource, line " + std::to_string(c.line) + ": ";
    // substr accepts a message shorter than the prefix, so the empty one of a text that read
    // without error fails the comparison instead of throwing.
    EXPECT_EQ(message.substr(0, prefix.size()), prefix) << message;
    EXPECT_NE(message.find(c.cause), std::string::npos) << message;
  }
  EXPECT_EQ(ReadProbe(Nested(kMaxResourceNesting - 1)), "") << "the deepest nesting allowed reads";
}

TEST(FormResourceErrors, AResourceIsReadAsItNowReadsEachTime) {
  // Texts are parsed once each; one changed in place, or a bad one read again, must not
  // be taken for what was read before.
  std::string text =
      "inherited Probe: TProbeForm\n  Left = 7\n  object Tree: TTreeView\n  end\nend\n";
  // One description serves all reads below and still points at the characters of text after they
  // change.
  TClassInfo level = ProbeInfo(text.c_str());
  // Reads into a new form each time, so nothing set by an earlier read can carry over into Left.
  auto lefts = [&] {
    auto* form = New<TProbeForm>(nullptr);
    ReadFormResourceLevel(*form, level);
    const int left = form->Left();
    form->Free();
    return left;
  };
  EXPECT_EQ(lefts(), 7);
  // Address and length stay the same and one character differs, so a cache that compared only the
  // pointer or the size would still give 7.
  text[text.find('7')] = '9';
  EXPECT_EQ(lefts(), 9);
  // Reads the unchanged text again: a result kept from the read before must give the same value.
  EXPECT_EQ(lefts(), 9);
  // Both rounds pass the same characters; a failed first read must leave nothing behind that lets
  // the second succeed or fail differently.
  const std::string bad = "inherited Probe: TProbeForm\n  Left = \"x\"\nend\n";
  for (int i = 0; i < 2; ++i)
    EXPECT_NE(ReadProbe(bad).find("line 2: an integer is expected"), std::string::npos) << i;
}

TEST(FormResourceErrors, EveryTruncationOfAGoodResourceReadsOrFailsCleanly) {
  // Cut the derived level at every byte: each cut must either read or raise the
  // resource error (and, under the sanitizers, neither leak nor touch freed memory).
  CreateApplication();
  std::string text = kLogResource;
  // 25 is the length of the text replaced. Under its old class name the root would be refused as
  // the resource of another class.
  text.replace(text.find("LogTestForm: TLogTestForm"), 25, "Probe: TProbeForm");
  int read = 0, failed = 0;
  // n runs from the empty text to the whole one. The whole one fails too: it names EditItemClick,
  // which the probe does not publish, and it has no Tree.
  for (std::size_t n = 0; n <= text.size(); ++n) {
    std::string cut = text.substr(0, n);
    TClassInfo level = ProbeInfo(cut.c_str());
    auto* form = New<TProbeForm>(Application);
    try {
      ReadFormResourceLevel(*form, level);
      ++read;
    } catch (const EResourceError&) {
      ++failed;
    }
    // Freed in each round, so that the Application does not gather one form per cut.
    form->Free();
  }
  DestroyApplication();
  EXPECT_GT(failed, 0);
  EXPECT_EQ(read, 0) << "the probe has no methods of the log form, so no cut can read whole";
}

TEST(FormResourceRegistry, HostClassesJoinTheRegistryByName) {
  class THostButton : public TSpeedButton {
   public:
    using TSpeedButton::TSpeedButton;
  };
  // Static, because the registry keeps no copy: FindClass must return the address of this very
  // object.
  static const TClassInfo hostButton =
      TClassBuilder<THostButton, TSpeedButton>("THostButton").Creatable();
  // Building a description registers nothing.
  EXPECT_EQ(FindClass("THostButton"), nullptr);
  RegisterClass(hostButton);
  RegisterClass(hostButton);  // twice is harmless
  EXPECT_EQ(FindClass("THostButton"), &hostButton);
  // Another class under a registered name is refused, and the earlier entry stays in place.
  static const TClassInfo impostor = TClassBuilder<THostButton, TSpeedButton>("TTreeView");
  EXPECT_THROW(RegisterClass(impostor), EComponentError);
  EXPECT_EQ(FindClass("TTreeView"), &TTreeView::StaticClass());
  // The resource gives THostButton only as a name, so the button has to come through the registry.
  // It goes into the toolbar the base level made, and Tree is there because the probe needs it.
  EXPECT_EQ(ReadProbe("inherited Probe: TProbeForm\n  inherited ToolBar1: TToolBar\n"
                      "    object B: THostButton\n    end\n  end\n  object Tree: TTreeView\n"
                      "  end\nend\n"),
            "");
  // The registry outlives a single test, so the class is taken out again.
  UnregisterClass(hostButton);
  EXPECT_EQ(FindClass("THostButton"), nullptr);
}

}  // namespace

namespace {

// A registered class whose resource creates the class again.
class TSelfMaker : public TForm {
 public:
  DECLARE_CLASS_INFO
  explicit TSelfMaker(TComponent* owner) : TForm(owner) { ReadFormResource(StaticClass()); }
};

// Creating one form reads this text, which creates Inner, whose constructor reads the same text
// again; without a limit that would go on until the stack runs out.
const TClassInfo& TSelfMaker::StaticClass() {
  static const TClassInfo info = TClassBuilder<TSelfMaker, TForm>("TSelfMaker")
                                     .Creatable()
                                     .Resource(
                                         "object SelfMaker: TSelfMaker\n"
                                         "  object Inner: TSelfMaker\n"
                                         "  end\n"
                                         "end\n");
  return info;
}

TEST(FormResourceErrors, AClassWhoseResourceCreatesItselfFailsInsteadOfRecursing) {
  // Inner is created by its class name; unregistered, it would fail as an unknown class before the
  // recursion could start.
  RegisterClass(TSelfMaker::StaticClass());
  try {
    New<TSelfMaker>(nullptr);
    // Not fatal, so the UnregisterClass at the end still runs.
    ADD_FAILURE() << "no error";
  } catch (const EResourceError& e) {
    EXPECT_NE(e.Message().str().find("does a class create itself?"), std::string::npos)
        << e.Message();
  }
  UnregisterClass(TSelfMaker::StaticClass());
}

TEST(FormResourceErrors, AFormVisibleInItsResourceIsShownOnceRead) {
  CreateApplication();
  // The form is made directly with New, so this description only supplies the text and is not
  // marked Creatable.
  TClassInfo level = TClassBuilder<TForm, TCustomForm>("TForm").Resource(
      "object Shown: TForm\n  Visible = true\nend\n");
  auto* form = New<TForm>(Application);
  ReadFormResourceLevel(*form, level);
  EXPECT_TRUE(form->Visible());
  // Visible could be a mere flag; being the active form as well shows that the form went through
  // Show.
  EXPECT_EQ(Screen->ActiveForm(), form);
  DestroyApplication();
}

}  // namespace
