// The IDE's main window as the package meets it: its menu, commands and images through
// TobraneIDE, the announcement of the window, the accelerator texts, a user's clicks,
// and the host's side of merging a command into the menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "IdeTestSupport.h"
#include "host/sim/ShortCuts.h"
#include "vcl/Application.h"

namespace {

using namespace hosttest;
using sim::MenuLine;

using IdeMenuTest = IdeTest;

// The fixture makes the main window on the first call of mainForm(), which this test therefore
// leaves out. Look-ups answer null and the list of lines is empty, while a click throws, so a
// click with no window is told apart from a click on an item out of reach, which returns false.
TEST_F(IdeMenuTest, BeforeTheMainWindowExistsTheIdeOffersNoListsOrMenus) {
  EXPECT_EQ(TobraneIDE->GetActionList(), nullptr);
  EXPECT_EQ(TobraneIDE->GetImageList(), nullptr);
  EXPECT_EQ(TobraneIDE->GetMenuOwner(), nullptr);
  EXPECT_EQ(TobraneIDE->GetMainMenu(), nullptr);
  EXPECT_EQ(TobraneIDE->FindMenuItem("ViewCPUItem"), nullptr);
  EXPECT_TRUE(ide().MainMenuLines().empty());
  EXPECT_THROW(ide().ClickMenuItem("RunItem"), EInvalidOperation);
}

TEST_F(IdeMenuTest, TheMainWindowOwnsTheMenuWhereTheCpuItemHasNeighbours) {
  sim::TIdeMainForm& form = mainForm();
  EXPECT_EQ(Application->MainForm(), &form);
  EXPECT_EQ(TobraneIDE->GetMenuOwner(), &form);
  EXPECT_EQ(TobraneIDE->GetMainMenu(), form.MainMenu1);
  EXPECT_EQ(TobraneIDE->GetActionList(), form.ActionList1);
  EXPECT_EQ(TobraneIDE->GetImageList(), form.ImageList1);
  EXPECT_EQ(form.ImageList1->Count(), sim::TIdeMainForm::kOwnImageCount);

  std::vector<std::string> menus;
  TMenuItem* root = form.MainMenu1->Items();
  for (int i = 0; i < root->Count(); ++i)
    menus.push_back(root->Items(i)->Caption().str());
  EXPECT_EQ(menus, (std::vector<std::string>{"&File", "&Edit", "&View", "&Run", "&Help"}));

  // FindMenuItem answers with a component of whatever kind bears the name, so callers cast the
  // result. The cast gives null both for an absent name and for a component that is no menu item,
  // and one null check covers the two.
  auto* cpu = dynamic_cast<TMenuItem*>(TobraneIDE->FindMenuItem("ViewCPUItem"));
  ASSERT_NE(cpu, nullptr);
  EXPECT_EQ(TobraneIDE->FindMenuItem("viewcpuitem"), cpu) << "names compare letter case aside";
  EXPECT_EQ(cpu->Caption(), "&CPU");
  EXPECT_EQ(cpu->Owner(), &form);
  ASSERT_NE(cpu->Parent(), nullptr);
  EXPECT_EQ(cpu->Parent()->Name(), "ViewDebugWindowsItem");
  EXPECT_EQ(cpu->Parent()->Parent()->Name(), "ViewMenu");
  // Neighbours on both sides give the merge test its meaning. An item put at the CPU item's index
  // is then neither first nor last in the sub-menu, so adding it at either end would show up as a
  // wrong index.
  EXPECT_GT(cpu->MenuIndex(), 0) << "an item before it";
  EXPECT_LT(cpu->MenuIndex(), cpu->Parent()->Count() - 1) << "an item after it";

  // Any component of the owner is found; the package checks that it is a menu item.
  EXPECT_EQ(TobraneIDE->FindMenuItem("ActionList1"), form.ActionList1);
  EXPECT_EQ(TobraneIDE->FindMenuItem("NoSuchItem"), nullptr);
  EXPECT_EQ(TobraneIDE->FindMenuItem(""), nullptr);
}

TEST_F(IdeMenuTest, TheIdeCommandsComeInCategoriesWithImagesOfTheIdeList) {
  sim::TIdeMainForm& form = mainForm();
  std::set<std::string> categories;
  for (int i = 0; i < form.ActionList1->ActionCount(); ++i) {
    auto* action = dynamic_cast<TCustomAction*>(form.ActionList1->Actions(i));
    ASSERT_NE(action, nullptr);
    categories.insert(action->Category().str());
    // The check sets an upper bound alone, so a command with a negative index, which means no
    // image, passes as well.
    EXPECT_LT(action->ImageIndex(), form.ImageList1->Count()) << action->Name().str();
  }
  EXPECT_TRUE(categories.count("Debug"));
  EXPECT_TRUE(categories.count("View"));
  EXPECT_EQ(item("ViewCPUItem").Action(), form.FindComponent("ViewCPUCommand"));
  // 0x78 is kKeyF1 + 8, the value the shortcut text test names F9. The item got it through its
  // action.
  EXPECT_EQ(item("RunItem").ShortCut(), 0x78) << "items take their command's shortcut";
}

TEST_F(IdeMenuTest, WithoutTheCpuItemTheMenuLacksThatItemAndNothingElse) {
  mainForm();
  const std::vector<MenuLine> full = ide().MainMenuLines();
  // Free destroys the window, so a reference taken earlier would dangle. The lines in full are
  // copies and stay usable for the comparison below.
  mainForm().Free();
  EXPECT_EQ(ide().MainForm(), nullptr) << "the IDE hears of its main window's end";
  EXPECT_EQ(TobraneIDE->GetMainMenu(), nullptr);

  // CreateMainForm is called directly because mainForm() without arguments would make a window
  // with the default options. Once a window exists, mainForm() returns it and ignores the options
  // it is given.
  ide().CreateMainForm({.withCpuItem = false});
  EXPECT_EQ(TobraneIDE->FindMenuItem("ViewCPUItem"), nullptr);
  std::vector<MenuLine> expected = full;
  std::erase_if(expected, [](const MenuLine& l) { return l.name == "ViewCPUItem"; });
  // The sizes prove that exactly one line was taken out. Without this, a CPU item absent from both
  // menus would let the comparison pass without showing anything.
  ASSERT_EQ(expected.size() + 1, full.size());
  EXPECT_EQ(ide().MainMenuLines(), expected);
}

TEST_F(IdeMenuTest, AUserClickRunsTheItemsCommandUnlessTheItemIsOutOfReach) {
  sim::TIdeMainForm& form = mainForm();
  struct Case {
    const char* item;
    bool reachable;
    const char* ran;  // what the window saw run, if anything
  } cases[] = {
      {"RunItem", true, "RunCommand"},        {"ViewCPUItem", true, "ViewCPUCommand"},
      {"FileExitItem", true, "FileExitItem"}, {"EvaluateItem", false, nullptr},  // disabled
      {"FileSeparator1", false, nullptr},  // a separator is not chosen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // Executed() grows over the whole loop, so the old size marks where this click's entries
    // begin. The click on ViewCPUItem starts at 1, after RunCommand, and its slice holds
    // ViewCPUCommand alone. FileExitItem is noted under the item's own name, not that of a
    // command.
    std::size_t before = form.Executed().size();
    EXPECT_EQ(ide().ClickMenuItem(c.item), c.reachable);
    std::vector<std::string> ran(form.Executed().begin() + static_cast<long>(before),
                                 form.Executed().end());
    EXPECT_EQ(ran, c.ran ? std::vector<std::string>{c.ran} : std::vector<std::string>{});
  }

  item("ViewDebugWindowsItem").SetVisible(false);
  EXPECT_FALSE(ide().ClickMenuItem("ViewCPUItem")) << "its sub-menu is hidden";
  // The menu is disabled before the sub-menu is shown again, so the item stays out of reach
  // throughout. By the next click the sub-menu is visible, and the disabled View menu is the one
  // cause left for the refusal.
  item("ViewMenu").SetEnabled(false);
  item("ViewDebugWindowsItem").SetVisible(true);
  EXPECT_FALSE(ide().ClickMenuItem("ViewCPUItem")) << "its menu is disabled";
  // Three clicks of the table ran something, so the two refused ones above added nothing.
  EXPECT_EQ(form.Executed().size(), 3u);

  try {
    // An unknown name is a mistake in the test and throws, unlike an item that exists but cannot
    // be reached, for which the click returns false.
    ide().ClickMenuItem("NoSuchItem");
    ADD_FAILURE() << "an unknown item was clicked";
  } catch (const EInvalidOperation& e) {
    EXPECT_NE(std::string(e.what()).find("'NoSuchItem'"), std::string::npos) << e.what();
  }
}

TEST_F(IdeMenuTest, MainFormCreatedIsSentOnceWithTheWindowReady) {
  EventRecorder recorder;
  recorder.Listen(MainFormCreated);
  bool menuReady = false;
  // The look-ups are made inside the send, because asking after AnnounceMainForm returns would not
  // show that the menu and lists were there when the handlers ran.
  recorder.onSend = [&](TObject*) {
    menuReady = dynamic_cast<TMenuItem*>(TobraneIDE->FindMenuItem("ViewCPUItem")) != nullptr &&
                TobraneIDE->GetActionList() && TobraneIDE->GetImageList();
  };
  // The refused announcement sends nothing and does not use up the single one allowed: the call
  // made after the window exists still succeeds.
  EXPECT_THROW(ide().AnnounceMainForm(), EInvalidOperation) << "no main window yet";
  EXPECT_TRUE(recorder.senders.empty());

  sim::TIdeMainForm& form = mainForm();
  ide().AnnounceMainForm();
  EXPECT_TRUE(ide().MainFormAnnounced());
  EXPECT_THROW(ide().AnnounceMainForm(), EInvalidOperation);
  EXPECT_EQ(recorder.senders, (std::vector<TObject*>{&form}));
  EXPECT_TRUE(menuReady);
  // The recorder is a local that dies before the host does, so it has to leave the event first.
  // Otherwise the event would keep a handler on a destroyed object.
  recorder.StopListening(MainFormCreated);
}

// The text lists Shift, Ctrl and Alt in that order, whatever the order of the bits in the
// expression, and then the key. A shortcut that cannot be named in full gives an empty text, not
// its modifiers alone: kCtrlKey | 0x07 gives nothing where "Ctrl+" might be expected.
TEST(ShortCutText, NamesModifiersInOrderAndKnownKeysOnly) {
  using namespace sim;
  struct Case {
    TShortCut shortCut;
    const char* text;
  } cases[] = {
      {0, ""},
      {kKeyF1 + 8, "F9"},
      {kCtrlKey | (kKeyF1 + 1), "Ctrl+F2"},
      {kCtrlKey | kAltKey | (kKeyF1 + 10), "Ctrl+Alt+F11"},
      {kShiftKey | kCtrlKey | kAltKey | 'C', "Shift+Ctrl+Alt+C"},
      {kShiftKey | kKeyDelete, "Shift+Del"},
      {'7', "7"},
      {kCtrlKey | 0x07, ""},  // a key without a name
      {0x1000 | 'A', ""},     // a bit that is no modifier
      {kCtrlKey, ""},         // a modifier alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortCut);
    EXPECT_EQ(ShortCutToText(c.shortCut), c.text);
  }
}

TEST_F(IdeMenuTest, TheKeyboardServiceGivesEveryItemOfTheMenuItsShortcutText) {
  mainForm();
  // No value and an empty text mean different things here. No value says that no call has covered
  // the item yet, while an empty text, as FileExitItem has below, says that a call covered it and
  // found no shortcut.
  EXPECT_EQ(ide().Keyboard().AccelText(&item("RunItem")), std::nullopt) << "no call yet";
  MainKBD->SetMenuAccelText(TobraneIDE->GetMainMenu());
  EXPECT_EQ(ide().Keyboard().Calls(), (std::vector<const TMenu*>{TobraneIDE->GetMainMenu()}));

  struct Case {
    const char* item;
    const char* text;
  } cases[] = {
      {"RunItem", "F9"},
      {"ProgramResetItem", "Ctrl+F2"},
      {"ViewCPUItem", "Ctrl+Alt+C"},
      {"ViewProjectManagerItem", "Ctrl+Alt+F11"},
      {"EvaluateItem", "Ctrl+F7"},
      {"FileExitItem", ""},
      {"ViewDebugWindowsItem", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(ide().Keyboard().AccelText(&item(c.item)), std::optional<std::string>(c.text));
  }
  // The four leading spaces stand for depth 2, below the View menu and its sub-menu. The
  // accelerator text appears between the caption and the name.
  EXPECT_NE(ide().PrintMainMenu().find("    &CPU  Ctrl+Alt+C  [ViewCPUItem]\n"), std::string::npos)
      << ide().PrintMainMenu();

  // An item that joins later, or whose shortcut changes, is brought in line by the next
  // call only; an item that goes takes its text with it.
  TMenuItem* added = New<TMenuItem>(&mainForm());
  added->SetName("AddedItem");
  added->SetShortCut(sim::kCtrlKey | 'K');
  item("RunMenu").Add(added);
  item("RunItem").SetShortCut(sim::kShiftKey | (sim::kKeyF1 + 8));
  EXPECT_EQ(ide().Keyboard().AccelText(added), std::nullopt);
  // The old text stays although the shortcut is already Shift+F9, since the service keeps what it
  // read at its last call.
  EXPECT_EQ(ide().Keyboard().AccelText(&item("RunItem")), "F9");
  MainKBD->SetMenuAccelText(TobraneIDE->GetMainMenu());
  EXPECT_EQ(ide().Keyboard().AccelText(added), "Ctrl+K");
  EXPECT_EQ(ide().Keyboard().AccelText(&item("RunItem")), "Shift+F9");
  // After Free the pointer serves as a key for the look-up and must not be followed.
  const TMenuItem* gone = added;
  added->Free();
  EXPECT_EQ(ide().Keyboard().AccelText(gone), std::nullopt);

  MainKBD->SetMenuAccelText(nullptr);
  // A null menu is accepted and still noted as a call: two calls with the menu and this one make
  // three.
  EXPECT_EQ(ide().Keyboard().Calls().size(), 3u);
}

// The package's data module, reduced to what the merge moves: an action with its image
// and a popup menu carrying the menu item bound to it.
class TestCommands : public TComponent {
 public:
  // The lists, the command, the popup menu and the item are owned by this component and go with
  // it, unless the merge gives one of them another owner first, as it does with the item.
  explicit TestCommands(TComponent* owner) : TComponent(owner) {
    SetName("TestCommands");
    images = New<TImageList>(this);
    TImageListImage image;
    // One blue pixel marks the image, so the merge test can recognise it at its new index in the
    // IDE's list.
    image.SetPixel(3, 3, clBlue);
    images->Add(image);
    actions = New<TActionList>(this);
    actions->SetImages(images);
    command = New<TAction>(this);
    command->SetName("CheckerLogCommand");
    command->SetCategory("Debug");
    command->SetCaption("Checker Log");
    // The index counts within this component's own list. It has to be shifted when the image moves
    // to the IDE's list, where index 0 is one of the IDE's images.
    command->SetImageIndex(0);
    command->SetActionList(actions);
    command->SetOnExecute(TNotifyEvent(&executed, &EventRecorder::Handle));
    popup = New<TPopupMenu>(this);
    item = New<TMenuItem>(this);
    item->SetName("ViewCheckerLogItem");
    // The item is given no caption of its own. It takes "Checker Log" from the command, which is
    // why the command is filled in first.
    item->SetAction(command);
    popup->Items()->Add(item);
  }
  TImageList* images;
  TActionList* actions;
  TAction* command;
  TPopupMenu* popup;
  TMenuItem* item;
  EventRecorder executed;
};

TEST_F(IdeMenuTest, ACommandMergedBeforeTheCpuItemWorksLikeTheIdesOwn) {
  mainForm();
  ide().AnnounceMainForm();
  auto* commands = New<TestCommands>(Application);

  // The merge, step by step, as a package makes it.
  TCustomImageList* ideImages = TobraneIDE->GetImageList();
  // The count is read before the images are added, since the new ones are appended from that index
  // on. With one image added, base is its index in the IDE's list.
  const int base = ideImages->Count();
  ideImages->AddImages(commands->images);
  auto* anchor = dynamic_cast<TMenuItem*>(TobraneIDE->FindMenuItem("ViewCPUItem"));
  ASSERT_NE(anchor, nullptr);
  // This has to be kept now, because the insertion below moves the anchor down by one.
  const int anchorIndex = anchor->MenuIndex();
  TMenuItem* item = commands->item;
  // Delete takes the item out of the popup menu without destroying it, so it can be inserted
  // elsewhere.
  item->Parent()->Delete(item->MenuIndex());
  // The item moves from this component to the window. FindMenuItem searches the components of the
  // menu's owner, so the item would not be found by name without the move, and it would be
  // destroyed together with the commands.
  commands->RemoveComponent(item);
  TobraneIDE->GetMenuOwner()->InsertComponent(item);
  // Inserting at the anchor's own index puts the item just before it: with the anchor at index i,
  // the item takes i and the anchor moves to i + 1.
  anchor->Parent()->Insert(anchor->MenuIndex(), item);
  // The command's index 0 becomes base + 0. This may be done once only, as a second pass would add
  // base again and point past the image.
  commands->command->SetImageIndex(base + commands->command->ImageIndex());
  commands->command->SetActionList(TobraneIDE->GetActionList());
  MainKBD->SetMenuAccelText(TobraneIDE->GetMainMenu());

  EXPECT_EQ(ideImages->Count(), sim::TIdeMainForm::kOwnImageCount + 1);
  EXPECT_EQ(ideImages->Pixel(commands->command->ImageIndex(), 3, 3), clBlue);
  EXPECT_EQ(item->Parent(), anchor->Parent());
  EXPECT_EQ(item->MenuIndex(), anchorIndex);
  EXPECT_EQ(anchor->MenuIndex(), anchorIndex + 1);
  EXPECT_EQ(item->Owner(), TobraneIDE->GetMenuOwner());
  EXPECT_EQ(TobraneIDE->FindMenuItem("ViewCheckerLogItem"), item);
  EXPECT_EQ(commands->command->ActionList(), TobraneIDE->GetActionList());
  // The command has no shortcut, so the text is empty but present, which shows that the call made
  // after the insertion covered the new item.
  EXPECT_EQ(ide().Keyboard().AccelText(item), "");

  std::vector<MenuLine> lines = ide().MainMenuLines();
  auto at = std::find_if(lines.begin(), lines.end(),
                         [](const MenuLine& l) { return l.name == "ViewCPUItem"; });
  // The line before the CPU item is read next, so the CPU item must not be the first line.
  ASSERT_NE(at, lines.begin());
  EXPECT_EQ(*(at - 1), (MenuLine{2, "ViewCheckerLogItem", "Checker Log", "", true, false, true}));

  EXPECT_TRUE(ide().ClickMenuItem("ViewCheckerLogItem"));
  // The sender is the command and not the clicked item, as the item passes the click on to its
  // action.
  EXPECT_EQ(commands->executed.senders, (std::vector<TObject*>{commands->command}));

  // At shutdown the commands, made after the main window, go first: the item the IDE
  // now owns loses its action and goes with the window's menus.
  host.reset();
}

}  // namespace
