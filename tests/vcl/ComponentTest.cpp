// Components: ownership and destruction order, names, notifications, free
// notifications, moving between owners.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/Component.h"

namespace {

// Records what happens to it in a shared log.
class Recorder : public TComponent {
 public:
  // The base constructor joins the owner before SetName runs, so an owner given here logs the
  // newcomer with an empty name. The newcomer logs nothing itself, since virtual calls do not
  // reach Recorder while its base is being built.
  Recorder(TComponent* owner, const char* name, std::vector<std::string>* log)
      : TComponent(owner), log_(log) {
    SetName(name);
  }
  ~Recorder() override {
    // This body runs before the base destructor, so the owner link and the name can still be read.
    bool ownerGoing = Owner() && Owner()->ComponentState().Contains(csDestroying);
    log_->push_back("~" + Name().str() + (ownerGoing ? " (owner going)" : ""));
  }
  void Notification(TComponent* AComponent, TOperation Operation) override {
    // The entry is written before the base is called, so the log shows the order of receipt even
    // when the base passes the news on to owned components, as in "A -C" followed by "A1 -C".
    log_->push_back(Name().str() + (Operation == opInsert ? " +" : " -") +
                    AComponent->Name().str());
    TComponent::Notification(AComponent, Operation);
  }

 private:
  // Borrowed, and written to by the destructor, so the log must outlive the components that share
  // it.
  std::vector<std::string>* log_;
};

TEST(Component, OwnerDestroysWhatItOwnsLastCreatedFirst) {
  std::vector<std::string> log;
  auto* owner = New<Recorder>(nullptr, "Owner", &log);
  auto* a = New<Recorder>(owner, "A", &log);
  New<Recorder>(owner, "B", &log);
  New<Recorder>(a, "A1", &log);
  New<Recorder>(owner, "C", &log);
  ASSERT_EQ(owner->ComponentCount(), 3);
  EXPECT_EQ(owner->Components(1)->Name(), "B");
  // The insertions logged so far carry empty names for the newcomers and are of no interest here.
  log.clear();
  owner->Free();
  // The owner's own destructor body runs first; then its components go, last created
  // first, each seeing its owner marked as destroying, and the survivors (and what they
  // own) hear of each departure.
  std::vector<std::string> expected = {"~Owner",
                                       "~C (owner going)",
                                       "B -C",
                                       "A -C",
                                       "A1 -C",
                                       "~B (owner going)",
                                       "A -B",
                                       "A1 -B",
                                       "~A (owner going)",
                                       "~A1 (owner going)"};
  // There is no "Owner -C": when the components go, the owner's Recorder part is already
  // destroyed, and the call reaches TComponent's own Notification. For the same reason A does not
  // report the loss of A1.
  EXPECT_EQ(log, expected);
}

TEST(Component, TheLiveCountFollowsEveryComponentMadeAndGone) {
  std::vector<std::string> log;
  // Counts are compared with this start value, so components left alive elsewhere in the process
  // do not matter.
  const int before = LiveComponentCount();
  auto* owner = New<Recorder>(nullptr, "Owner", &log);
  auto* a = New<Recorder>(owner, "A", &log);
  New<Recorder>(a, "A1", &log);
  EXPECT_EQ(LiveComponentCount(), before + 3);
  // One whose construction fails once the component stands (its name is taken) is
  // gone again and no longer counts.
  EXPECT_THROW(New<Recorder>(owner, "A", &log), EComponentError);
  EXPECT_EQ(LiveComponentCount(), before + 3);
  a->Free();  // with what it owns
  // Two go at once, A and the A1 it owns.
  EXPECT_EQ(LiveComponentCount(), before + 1);
  owner->Free();
  EXPECT_EQ(LiveComponentCount(), before);
}

TEST(Component, FreeingOneLeavesItsOwnerAndTellsTheSiblings) {
  std::vector<std::string> log;
  auto* owner = New<Recorder>(nullptr, "Owner", &log);
  // Named before they join, so that the insertions can be told apart.
  auto* a = New<Recorder>(nullptr, "A", &log);
  auto* b = New<Recorder>(nullptr, "B", &log);
  auto* c = New<Recorder>(nullptr, "C", &log);
  for (TComponent* x : {a, b, c})
    owner->InsertComponent(x);
  EXPECT_EQ(log, (std::vector<std::string>{"Owner +A", "A +A", "Owner +B", "B +B", "A +B",
                                           "Owner +C", "C +C", "B +C", "A +C"}))
      << "the owner, then its components, the newcomer included";
  log.clear();
  b->Free();
  // After the owner, the remaining components hear from the last to the first, so C comes before
  // A. The insertions above run the same way round.
  EXPECT_EQ(log, (std::vector<std::string>{"~B", "Owner -B", "C -B", "A -B"}))
      << "a component freed on its own is not marked by its owner";
  ASSERT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(owner->Components(0), a);
  EXPECT_EQ(owner->Components(1), c);
  // The gap closes: C was at index 2 and moves to 1, which makes index 2 out of range.
  EXPECT_EQ(c->ComponentIndex(), 1);
  EXPECT_THROW(owner->Components(2), EListError);
  owner->Free();
}

TEST(Component, NamesAreIdentifiersUniqueAmongTheOwnersComponentsRegardlessOfCase) {
  std::vector<std::string> log;
  auto* owner = New<Recorder>(nullptr, "Owner", &log);
  auto* a = New<Recorder>(owner, "ViewCPUItem", &log);
  // A plain component without a name, so the search for the empty name below has something it
  // could wrongly find.
  auto* b = New<TComponent>(owner);
  EXPECT_EQ(owner->FindComponent("viewcpuitem"), a);
  EXPECT_EQ(owner->FindComponent("Missing"), nullptr);
  EXPECT_EQ(owner->FindComponent(""), nullptr)
      << "unnamed components are not found by the empty name";
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {
      {"VIEWCPUITEM", false}, {"1st", false}, {"a b", false}, {"Other_2", true}, {"", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.ok) {
      EXPECT_NO_THROW(b->SetName(c.name));
      EXPECT_EQ(b->Name(), c.name);
    } else {
      // A refused name must leave the old one standing. The first row clashes with the name of a,
      // differing in letter case only; the next two are not identifiers.
      EXPECT_THROW(b->SetName(c.name), EComponentError);
      EXPECT_NE(b->Name(), c.name);
    }
  }
  a->SetName("ViewCPUItem");  // its own name again is no clash
  owner->Free();
}

TEST(Component, FreeNotificationTellsAPartnerOfAnotherOwnerOnce) {
  std::vector<std::string> log;
  auto* left = New<Recorder>(nullptr, "Left", &log);
  auto* right = New<Recorder>(nullptr, "Right", &log);
  auto* watched = New<Recorder>(left, "Watched", &log);
  auto* watcher = New<Recorder>(right, "Watcher", &log);
  auto* sibling = New<Recorder>(left, "Sibling", &log);
  watcher->FreeNotification(watched);
  sibling->FreeNotification(watched);  // heard through the owner already
  watcher->FreeNotification(watched);  // twice is once
  log.clear();
  watched->Free();
  // The partner linked by FreeNotification hears first, then the owner, then the sibling. The
  // watcher appears once despite two requests, and the sibling once although it is reached by link
  // and by owner.
  EXPECT_EQ(log, (std::vector<std::string>{"~Watched", "Watcher -Watched", "Left -Watched",
                                           "Sibling -Watched"}));
  // The link ran both ways: the partner that goes first leaves no dangling entry behind.
  auto* other = New<Recorder>(left, "Other", &log);
  other->FreeNotification(watcher);
  // The watcher goes first while linked to other. Freeing other afterwards must not call the dead
  // watcher, so its end has to remove the entry held on the other side.
  watcher->Free();
  log.clear();
  other->Free();
  EXPECT_EQ(log, (std::vector<std::string>{"~Other", "Left -Other", "Sibling -Other"}));
  // RemoveFreeNotification undoes the link.
  auto* a = New<Recorder>(left, "A", &log);
  auto* b = New<Recorder>(right, "B", &log);
  a->FreeNotification(b);
  // The link was made from a and is undone from b, so either end can remove it. Otherwise a would
  // appear in the log when b goes.
  b->RemoveFreeNotification(a);
  log.clear();
  b->Free();
  EXPECT_EQ(log, (std::vector<std::string>{"~B", "Right -B"}));
  left->Free();
  right->Free();
}

TEST(Component, InsertComponentMovesBetweenOwnersAndRefusesClashesAndCycles) {
  std::vector<std::string> log;
  auto* module = New<Recorder>(nullptr, "Module", &log);
  auto* ide = New<Recorder>(nullptr, "Ide", &log);
  auto* item = New<Recorder>(module, "Item", &log);
  auto* clash = New<Recorder>(ide, "Clash", &log);
  log.clear();
  ide->InsertComponent(item);
  // The old owner hears of the departure before the new one hears of the arrival. The moved
  // component hears its own arrival but not its own departure.
  EXPECT_EQ(log,
            (std::vector<std::string>{"Module -Item", "Ide +Item", "Item +Item", "Clash +Item"}));
  EXPECT_EQ(item->Owner(), ide);
  EXPECT_EQ(module->ComponentCount(), 0);
  EXPECT_EQ(ide->FindComponent("Item"), item);

  auto* twin = New<Recorder>(module, "CLASH", &log);
  // The name check ignores letter case and must come before the component leaves its old owner, or
  // a refused move would leave it with none.
  EXPECT_THROW(ide->InsertComponent(twin), EComponentError);
  EXPECT_EQ(twin->Owner(), module) << "a refused move leaves the component where it was";
  EXPECT_THROW(item->InsertComponent(ide), EComponentError)
      << "an owner cannot be owned by what it owns";
  EXPECT_THROW(item->InsertComponent(item), EComponentError);

  // Removing does not free. The item now has no owner, is absent from the log when ide goes, and
  // must be freed separately at the end.
  ide->RemoveComponent(item);
  EXPECT_EQ(item->Owner(), nullptr);
  module->RemoveComponent(clash);  // not its owner: nothing happens
  EXPECT_EQ(clash->Owner(), ide);
  module->Free();
  log.clear();
  ide->Free();
  EXPECT_EQ(log, (std::vector<std::string>{"~Ide", "~Clash (owner going)"}));
  item->Free();
}

}  // namespace
