// Components: objects that own other components, have names among their owner's
// components and hear of components joining or leaving.
//
// Ownership.  A component is owned by the component given to its constructor (or by
// none).  The owner lists what it owns in creation order and destroys it, last created
// first, each through Free, when it is destroyed itself.  A component that is freed on
// its own leaves its owner's list.  InsertComponent/RemoveComponent move a component
// from one owner to another.
//
// Notifications.  When a component joins or leaves an owner, the owner's Notification
// runs with opInsert or opRemove; TComponent's own Notification passes the news on to
// every component the owner owns, so that siblings can drop their references.
// FreeNotification links two components of any owners: when either is destroyed the
// other hears opRemove.  Components that share an owner hear of each other through the
// owner already and are not told twice.  Overrides of Notification must call the base.
//
// Names.  A name is an identifier (letters, digits, underscores, not starting with a
// digit) or empty.  Names compare without regard to letter case, as the platform's do,
// and are unique among one owner's components.
//
// Form resources.  A class that has a form resource reads its own level of it in its
// own constructor, first thing in the body:
//
//     TMarvoltLog::TMarvoltLog(TComponent* AOwner) : TDockableToolbarForm(AOwner) {
//       ReadFormResource(StaticClass());
//       ...
//     }
//
// Base classes' constructors run first, so a base class's resource level is read before
// the derived level, and while a level is read the object's ClassType() is that level's
// class: the published fields and methods found are those of that level.  A class
// without a resource has nothing to call.  The format is described in FormResourceParser.h,
// the reading in FormResource.h.
#pragma once

#include <vector>

#include "vcl/ClassInfo.h"
#include "vcl/EnumSet.h"
#include "vcl/System.h"

enum TOperation { opInsert, opRemove };

enum TComponentStateFlag {
  csLoading,     // its properties are being read from a form resource
  csDestroying,  // it (or its owner) is being destroyed
};
using TComponentState = TEnumSet<TComponentStateFlag>;

class TResourceReader;

class TComponent : public TObject {
 public:
  DECLARE_CLASS_INFO
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  void BeforeDestruction() override;

  TComponent* Owner() const { return owner_; }
  TComponent* GetOwner() const { return owner_; }

  // Owned components in creation order; an index out of range raises EListError.
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* GetComponent(int index) const;
  TComponent* Components(int index) const { return GetComponent(index); }
  // Position in the owner's list, -1 without owner.
  int ComponentIndex() const;

  const AnsiString& Name() const { return name_; }
  // Raises EComponentError for a name that is not an identifier or that another
  // component of the same owner has.
  void SetName(const AnsiString& name);
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  // The owned component of that name (letter case aside), or null.
  TComponent* FindComponent(const AnsiString& name) const;

  // Takes over component from its present owner, if any.  Raises EComponentError when
  // its name is taken here or when the component would come to own itself.
  void InsertComponent(TComponent* component);
  // Lets go of an owned component (it then has no owner); other components: nothing.
  void RemoveComponent(TComponent* component);
  void DestroyComponents();

  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  TComponentState ComponentState() const { return state_; }

  virtual void Notification(TComponent* AComponent, TOperation Operation);

 protected:
  // Reads the form resource of class level (the calling constructor's own class) into
  // this component; nothing when the class has none.  Raises EResourceError.
  void ReadFormResource(const TClassInfo& level);

  // After a resource level has set this component's properties and every reference of
  // the level is resolved.
  virtual void Loaded() {}

  // How components nested in this one's resource entry are placed: a control in its
  // parent, a menu item in its menu, an action in its list.  InsertResourceChild puts
  // child at position (-1: at the end) and answers whether this component holds such
  // children at all; IndexOfResourceChild gives child's position, -1 when it is not one
  // of this component's children.
  virtual bool InsertResourceChild(TComponent* child, int position);
  virtual int IndexOfResourceChild(const TComponent* child) const;
  // True for components that cannot stand in a resource without a container that
  // places them (controls, menu items).
  virtual bool RequiresResourceContainer() const { return false; }

  void SetLoading(bool loading);

 private:
  friend class TResourceReader;
  void Destroying();
  bool Owns(const TComponent* component) const;

  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
  AnsiString name_;
  int tag_ = 0;
  TComponentState state_;
};

// Components alive in the process: constructed and not yet destroyed.  For tests and the
// IDE program, to show that whatever was made has gone again.
int LiveComponentCount();

// Letter-case-blind comparison of component names (ASCII letters).
bool SameComponentName(std::string_view a, std::string_view b);
bool IsValidComponentName(std::string_view name);
