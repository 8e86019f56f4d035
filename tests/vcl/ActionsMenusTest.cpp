// Actions and their links, menus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/Actions.h"
#include "vcl/Buttons.h"
#include "vcl/Menus.h"

namespace {

// Records the sender of each call in order, so a test can check who was passed as well as how
// often.
class Handlers : public TObject {
 public:
  void Execute(TObject* sender) { executed.push_back(sender); }
  void Clicked(TObject* sender) { clicked.push_back(sender); }
  std::vector<TObject*> executed, clicked;
};

class Links : public ::testing::Test {
 protected:
  // The components belong to owner, so TearDown frees whatever a test has left. The item and the
  // button start unlinked, and each test decides when to link them.
  void SetUp() override {
    owner = New<TComponent>(nullptr);
    list = New<TActionList>(owner);
    action = New<TAction>(owner);
    action->SetActionList(list);
    action->SetCaption("Stop on Errors");
    action->SetHint("Stop on Errors");
    action->SetHelpContext(10000);
    action->SetImageIndex(0);
    action->SetOnExecute(TNotifyEvent(&handlers, &Handlers::Execute));
    item = New<TMenuItem>(owner);
    button = New<TSpeedButton>(owner);
  }
  void TearDown() override { owner->Free(); }
  Handlers handlers;
  TComponent* owner = nullptr;
  TActionList* list = nullptr;
  TAction* action = nullptr;
  TMenuItem* item = nullptr;
  TSpeedButton* button = nullptr;
};

TEST_F(Links, ClientsTakeTheActionsValuesAndFollowLaterChanges) {
  item->SetCaption("Own caption");
  item->SetAction(action);
  button->SetAction(action);
  // Linked outside loading: the action's values replace the clients' own.
  EXPECT_EQ(item->Caption(), "Stop on Errors");
  EXPECT_EQ(item->HelpContext(), 10000);
  EXPECT_EQ(button->Hint(), "Stop on Errors");
  EXPECT_EQ(action->ClientCount(), 2);

  action->SetImageIndex(2);
  EXPECT_EQ(item->ImageIndex(), 2);
  EXPECT_EQ(button->ImageIndex(), 2);
  EXPECT_EQ(button->Caption(), "Stop on Errors") << "an image change leaves the caption alone";
  // A return to 0 must reach the clients like any other change.
  action->SetImageIndex(0);
  EXPECT_EQ(item->ImageIndex(), 0);

  button->SetCaption("&Stop");  // a value of the button's own stays its own
  // The item still shows the action's caption and takes the new one; the button's caption now
  // differs and is passed over.
  action->SetCaption("Halt");
  EXPECT_EQ(item->Caption(), "Halt");
  EXPECT_EQ(button->Caption(), "&Stop");
  // The button's own caption cuts only that property loose: it still follows the enabled state.
  action->SetEnabled(false);
  action->SetVisible(false);
  action->SetChecked(true);
  EXPECT_FALSE(item->Enabled());
  EXPECT_FALSE(button->Enabled());
  EXPECT_FALSE(item->Visible());
  EXPECT_TRUE(item->Checked());
}

TEST_F(Links, ClickingAClientExecutesItsEnabledAction) {
  item->SetAction(action);
  button->SetAction(action);
  item->Click();
  button->Click();
  // The handler receives the action as sender, not the client that was clicked.
  EXPECT_EQ(handlers.executed, (std::vector<TObject*>{action, action}));
  action->SetEnabled(false);
  item->Click();
  EXPECT_EQ(handlers.executed.size(), 2u) << "a disabled action does not run";
  action->SetEnabled(true);
  item->SetOnClick(TNotifyEvent(&handlers, &Handlers::Clicked));  // an own handler wins
  item->Click();
  // Here the sender is the item itself, and the action's count stays at 2.
  EXPECT_EQ(handlers.clicked, (std::vector<TObject*>{item}));
  EXPECT_EQ(handlers.executed.size(), 2u);
}

// First a client goes before its action, which must drop it from its count; then the action goes
// before its remaining client, which must lose its pointer. The fixture's pointers to freed
// objects are stale afterwards, so TearDown works through owner alone.
TEST_F(Links, AnActionAndItsClientsMayGoInEitherOrder) {
  item->SetAction(action);
  button->SetAction(action);
  button->Free();
  EXPECT_EQ(action->ClientCount(), 1);
  action->Free();
  EXPECT_EQ(item->Action(), nullptr);
  EXPECT_EQ(list->ActionCount(), 0);
  item->Click();  // nothing to execute, nothing breaks
  // The first action is gone, so a new one is needed to show the list going before its action.
  auto* second = New<TAction>(owner);
  second->SetActionList(list);
  list->Free();
  EXPECT_EQ(second->ActionList(), nullptr);
}

TEST_F(Links, ActionListsKeepOrderAndUpdateTheirActions) {
  struct Updater : TObject {
    void Update(TObject* s) { seen.push_back(s); }
    std::vector<TObject*> seen;
  } updater;
  auto* second = New<TAction>(owner);
  second->SetActionList(list);
  // The second action joined at index 1; moving it to 0 pushes the first one to 1.
  second->SetIndex(0);
  EXPECT_EQ(list->Actions(0), second);
  EXPECT_EQ(action->Index(), 1);
  // With two actions, 2 is the first index out of range.
  EXPECT_THROW(list->Actions(2), EListError);
  // The handlers are set in the opposite order to the list, so the expected result proves that
  // updates follow the list and not the order of assignment.
  for (TAction* a : {action, second})
    a->SetOnUpdate(TNotifyEvent(&updater, &Updater::Update));
  list->UpdateActions();
  EXPECT_EQ(updater.seen, (std::vector<TObject*>{second, action}));
  auto* other = New<TActionList>(owner);
  // Joining another list also takes the action out of its present one, without a separate removal.
  action->SetActionList(other);
  EXPECT_EQ(list->ActionCount(), 1);
  EXPECT_EQ(other->Actions(0), action);
}

// --- menus ---------------------------------------------------------------------------

class Menus : public ::testing::Test {
 protected:
  // The items have two ties: owner owns them and finds them by name, while the menu's root item
  // holds them in display order.
  void SetUp() override {
    owner = New<TComponent>(nullptr);
    menu = New<TMainMenu>(owner);
    for (const char* name : {"FileItem", "ViewItem", "ViewCPUItem", "HelpItem"}) {
      auto* item = New<TMenuItem>(owner);
      item->SetName(name);
      menu->Items()->Add(item);
    }
  }
  void TearDown() override { owner->Free(); }
  std::vector<std::string> Names(TMenuItem* parent) {
    std::vector<std::string> names;
    for (int i = 0; i < parent->Count(); ++i)
      names.push_back(parent->Items(i)->Name().str());
    return names;
  }
  // The cast is unchecked, so the name must be that of a menu item.
  TMenuItem* Find(const char* name) { return static_cast<TMenuItem*>(owner->FindComponent(name)); }
  TComponent* owner = nullptr;
  TMainMenu* menu = nullptr;
};

TEST_F(Menus, InsertBeforeAnItemByItsMenuIndexAndMoveItemsBetweenMenus) {
  auto* popup = New<TPopupMenu>(owner);
  auto* moving = New<TMenuItem>(owner);
  moving->SetName("LogItem");
  popup->Items()->Add(moving);
  EXPECT_EQ(moving->GetParentMenu(), popup);

  // The merge of a command: out of its popup, into the main menu before the anchor.
  TMenuItem* anchor = Find("ViewCPUItem");
  // Delete takes the item out by position without destroying it. This has to come before the
  // insertion, because an item that is still in a menu is refused.
  moving->Parent()->Delete(moving->MenuIndex());
  EXPECT_EQ(moving->Parent(), nullptr);
  // Insertion at the anchor's own index, 2, puts the command there and moves the anchor to 3.
  anchor->Parent()->Insert(anchor->MenuIndex(), moving);
  EXPECT_EQ(Names(menu->Items()), (std::vector<std::string>{"FileItem", "ViewItem", "LogItem",
                                                            "ViewCPUItem", "HelpItem"}));
  EXPECT_EQ(anchor->MenuIndex(), 3);
  EXPECT_EQ(moving->GetParentMenu(), menu);
  EXPECT_EQ(popup->Items()->Count(), 0);

  moving->SetMenuIndex(0);
  EXPECT_EQ(Names(menu->Items())[0], "LogItem");
  // Five items are in the menu by now, so the end is index 4.
  moving->SetMenuIndex(99);  // clamped to the end
  EXPECT_EQ(menu->Items()->IndexOf(moving), 4);
  menu->Items()->Remove(moving);
  EXPECT_EQ(menu->Items()->IndexOf(moving), -1);
  // The direct parent is now ViewItem, yet GetParentMenu still reports the main menu above it.
  Find("ViewItem")->Add(moving);  // a sub-item
  EXPECT_EQ(moving->Parent(), Find("ViewItem"));
  EXPECT_EQ(moving->GetParentMenu(), menu);
}

TEST_F(Menus, BadIndexesAndDoubleInsertionsRaiseTheMenuError) {
  TMenuItem* root = menu->Items();
  TMenuItem* file = Find("FileItem");
  // The root holds four items, so 3 is the last valid index.
  EXPECT_THROW(root->Items(4), EMenuError);
  EXPECT_THROW(root->Delete(-1), EMenuError);
  // The refused item still belongs to owner, which frees it in TearDown.
  EXPECT_THROW(root->Insert(6, New<TMenuItem>(owner)), EMenuError);
  EXPECT_THROW(root->Insert(0, file), EMenuError) << "already in a menu";
  EXPECT_THROW(file->Add(root), EMenuError) << "a menu's root item cannot go elsewhere";
  auto* sub = New<TMenuItem>(owner);
  file->Add(sub);
  // The item leaves the root first, so that the next refusal is due to the cycle and not to its
  // already being in a menu.
  root->Remove(file);
  EXPECT_THROW(sub->Add(file), EMenuError) << "an item cannot go inside itself";
  try {
    root->Items(7);
  } catch (const EMenuError& e) {
    // The message must quote the rejected index in parentheses.
    EXPECT_NE(e.Message().str().find("(7)"), std::string::npos) << e.Message();
  }
}

TEST_F(Menus, DestroyingAnItemTakesItsSubItemsAndLeavesItsParent) {
  TMenuItem* view = Find("ViewItem");
  for (int i = 0; i < 3; ++i)
    view->Add(New<TMenuItem>(owner));
  // The eight are the menu, its four items and the three new sub-items; the root item is not among
  // the owner's components.
  EXPECT_EQ(owner->ComponentCount(), 8);
  view->Free();
  // What remains is the menu and three items, which then go together when the menu is freed.
  EXPECT_EQ(owner->ComponentCount(), 4) << "the item and its three sub-items";
  EXPECT_EQ(Names(menu->Items()),
            (std::vector<std::string>{"FileItem", "ViewCPUItem", "HelpItem"}));
  menu->Free();  // the menu goes with its items; the owner is left with none
  EXPECT_EQ(owner->ComponentCount(), 0);
}

}  // namespace
