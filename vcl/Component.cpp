/*
 * Implements the ownership tree, the naming rules and the news of components joining or leaving.
 * An owner's list and its components' owner pointers mirror each other: InsertComponent and
 * RemoveComponent change both, then send Notification down from the owner. Free-notification links
 * are also held on both sides, so either end can undo them. Destruction frees owned components
 * first, then tells linked partners, then leaves the owner.
 */
#include "vcl/Component.h"

#include <algorithm>
#include <string>

#include "vcl/FormResource.h"

const TClassInfo& TComponent::StaticClass() {
  static const TClassInfo info = TClassBuilder<TComponent, TObject>("TComponent")
                                     .Creatable()
                                     .Property("Tag", &TComponent::SetTag);
  return info;
}

bool SameComponentName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Folds only A to Z: 'T' (84) plus 32 gives 't' (116). All other bytes must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool IsValidComponentName(std::string_view name) {
  // Unnamed components are allowed, and this return also protects the name[0] below.
  if (name.empty()) return true;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(name[0])) return false;
  return std::all_of(name.begin(), name.end(),
                     [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

namespace {
// Constant initialization makes the counter ready before any component built during static
// initialization.
constinit int liveComponents = 0;
}  // namespace

int LiveComponentCount() {
  return liveComponents;
}

// The owner's opInsert goes out while this object is still only a TComponent without a name, so
// handlers cannot use its derived parts yet.
TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
  ++liveComponents;  // counted once it stands, so a failed insertion counts nothing
}

TComponent::~TComponent() {
  --liveComponents;
  state_.Include(csDestroying);
  DestroyComponents();
  // Partners are told after what this component owned is gone, and each link is
  // undone on both sides first, so a partner's handler may free other partners.
  while (!freeNotifies_.empty()) {
    TComponent* partner = freeNotifies_.back();
    freeNotifies_.pop_back();
    std::erase(partner->freeNotifies_, this);
    // A partner with the same owner is skipped because RemoveComponent below reaches it through
    // that owner. Two components without owners are not siblings, hence the null test.
    if (owner_ == nullptr || partner->owner_ != owner_) partner->Notification(this, opRemove);
  }
  // By now only the TComponent part is left, so handlers may compare this pointer but not use
  // derived members.
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::BeforeDestruction() {
  Destroying();
}

// Marks the whole owned subtree before its members are destroyed; a branch already marked is not
// walked again.
void TComponent::Destroying() {
  if (state_.Contains(csDestroying)) return;
  state_.Include(csDestroying);
  for (TComponent* c : components_)
    c->Destroying();
}

void TComponent::DestroyComponents() {
  // Each component leaves this list in its own destructor.
  while (!components_.empty())
    components_.back()->Free();
}

TComponent* TComponent::GetComponent(int index) const {
  if (index < 0 || index >= ComponentCount())
    throw EListError("Component index out of bounds (" + std::to_string(index) + ") in '" +
                     name_.str() + "'");
  return components_[static_cast<std::size_t>(index)];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto it = std::find(owner_->components_.begin(), owner_->components_.end(), this);
  // Needs no check for a miss: while owner_ is set, the owner's list contains this component.
  return static_cast<int>(it - owner_->components_.begin());
}

void TComponent::SetName(const AnsiString& name) {
  if (name == name_) return;
  if (!IsValidComponentName(name.view()))
    throw EComponentError("'" + name.str() + "' is not a valid component name");
  if (owner_ && !name.IsEmpty()) {
    // The search ignores letter case, so renaming edit1 to Edit1 can find this very component,
    // which is allowed.
    TComponent* other = owner_->FindComponent(name);
    if (other && other != this)
      throw EComponentError("A component named '" + name.str() + "' already exists in '" +
                            owner_->name_.str() + "'");
  }
  name_ = name;
}

TComponent* TComponent::FindComponent(const AnsiString& name) const {
  // Without this, an empty name would match the first unnamed component.
  if (name.IsEmpty()) return nullptr;
  for (TComponent* c : components_)
    if (SameComponentName(c->name_.view(), name.view())) return c;
  return nullptr;
}

bool TComponent::Owns(const TComponent* component) const {
  return std::find(components_.begin(), components_.end(), component) != components_.end();
}

void TComponent::InsertComponent(TComponent* component) {
  if (!component || component->owner_ == this) return;
  // Walks up from here, so it refuses both this component itself and any of its owners. The checks
  // come before the first change, so a refusal leaves both ownership lists as they were.
  for (const TComponent* o = this; o; o = o->owner_)
    if (o == component) throw EComponentError("'" + component->name_.str() + "' cannot own itself");
  if (!component->name_.IsEmpty() && FindComponent(component->name_))
    throw EComponentError("A component named '" + component->name_.str() + "' already exists in '" +
                          name_.str() + "'");
  if (component->owner_) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  component->owner_ = this;
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (!component || component->owner_ != this) return;
  std::erase(components_, component);
  component->owner_ = nullptr;
  // Sent after unlinking, so the removed component is not among those this reaches through the
  // list.
  Notification(component, opRemove);
}

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  // A link is made on both sides or on neither: one side alone would be left pointing
  // at a partner that never hears of its end.
  const bool mine =
      std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end();
  // True means the link is still missing on that side, so a repeated call adds no duplicate.
  const bool theirs = std::find(component->freeNotifies_.begin(), component->freeNotifies_.end(),
                                this) == component->freeNotifies_.end();
  if (mine) freeNotifies_.push_back(component);
  if (!theirs) return;
  try {
    component->freeNotifies_.push_back(this);
  } catch (...) {
    // Takes back only an entry added by this call, not an older one.
    if (mine) freeNotifies_.pop_back();
    throw;
  }
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (!component) return;
  std::erase(freeNotifies_, component);
  std::erase(component->freeNotifies_, this);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // Handlers may remove components from this list; the index is brought back into range
  // after each step so that none is visited after it is gone.
  int i = ComponentCount() - 1;
  while (i >= 0) {
    components_[static_cast<std::size_t>(i)]->Notification(AComponent, Operation);
    --i;
    // With five children, i starts at 4. If that handler leaves two, i drops to 3, is out of
    // range, and becomes 1.
    if (i >= ComponentCount()) i = ComponentCount() - 1;
  }
}

void TComponent::ReadFormResource(const TClassInfo& level) {
  ReadFormResourceLevel(*this, level);
}

bool TComponent::InsertResourceChild(TComponent*, int) {
  return false;
}

int TComponent::IndexOfResourceChild(const TComponent*) const {
  return -1;
}

void TComponent::SetLoading(bool loading) {
  if (loading)
    state_.Include(csLoading);
  else
    state_.Exclude(csLoading);
}
