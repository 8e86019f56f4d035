#include "vcl/FormResource.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vcl/ClassRegistry.h"
#include "vcl/Component.h"
#include "vcl/FormResourceParser.h"

namespace {

// A resource is a text compiled into the binaries and read again whenever a form or
// data module of its class is made, which for a window is most of making it: each text
// is parsed once.  The texts are told apart by what they say, not where they are, and
// one that does not parse is parsed, and fails, each time.
const TResourceEntry& Parsed(const char* text, std::string_view owner) {
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  static std::mutex mutex;
  static std::unordered_map<std::string, std::unique_ptr<const TResourceEntry>, Hash,
                            std::equal_to<>>
      parsed;
  const std::string_view key(text);
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (auto it = parsed.find(key); it != parsed.end()) return *it->second;
  }
  auto tree = std::make_unique<const TResourceEntry>(ParseFormResource(key, owner));
  const std::lock_guard<std::mutex> lock(mutex);
  return *parsed.try_emplace(std::string(key), std::move(tree)).first->second;
}

}  // namespace

class TResourceReader : public TPropContext {
 public:
  TResourceReader(TComponent& root, const TClassInfo& level) : root_(root), level_(level) {}

  void Read(const char* text) {
    const TResourceEntry& tree = Parsed(text, level_.Name());
    line_ = tree.line;
    CheckRoot(tree);
    Mark(&root_);
    SetProperties(root_, tree);
    ReadChildren(root_, tree);
    RunFixups();
    SetRemainingFields(tree.line);
    CheckFieldsFilled(tree.line);
    Finish();
  }

  // TPropContext
  void Defer(std::function<void()> fixup) override { fixups_.push_back({line_, std::move(fixup)}); }
  TObject* FindComponent(const AnsiString& name) override {
    if (SameComponentName(name.view(), root_.Name().view())) return &root_;
    return root_.FindComponent(name);
  }
  TObject* Root() override { return &root_; }
  [[noreturn]] void Fail(const std::string& message) override {
    ThrowResourceError(level_.Name(), line_, message);
  }

 private:
  struct Fixup {
    int line;
    std::function<void()> run;
  };

  void CheckRoot(const TResourceEntry& tree) {
    if (tree.className != level_.Name())
      Fail("the root is a '" + tree.className.str() + "'; this is the resource of " +
           level_.Name());
    const TClassInfo* base = nullptr;
    for (const TClassInfo* c = level_.Parent(); c && !base; c = c->Parent())
      if (c->formResource()) base = c;
    if (base && !tree.inherited)
      Fail(std::string("the base class ") + base->Name() +
           " has a resource, so the root must be 'inherited'");
    if (!base && tree.inherited) Fail("no base class has a resource, so the root must be 'object'");
    TComponent* owner = root_.Owner();
    AnsiString name = tree.name;
    for (int n = 1; owner; ++n) {
      TComponent* other = owner->FindComponent(name);
      if (!other || other == &root_) break;
      name = tree.name + std::string_view("_" + std::to_string(n));
    }
    Guard([&] { root_.SetName(name); });
  }

  void Mark(TComponent* c) {
    for (TComponent* m : marked_)
      if (m == c) return;
    c->SetLoading(true);
    marked_.push_back(c);
  }

  // Runs a step, turning the library's other errors into resource errors at line_.
  template <class F>
  void Guard(F step) {
    try {
      step();
    } catch (const EResourceError&) {
      throw;
    } catch (const Exception& e) {
      Fail(e.Message().str());
    }
  }

  void SetProperties(TComponent& target, const TResourceEntry& entry) {
    const TClassInfo& cls = &target == &root_ ? level_ : target.ClassType();
    for (const TResourceProperty& p : entry.properties) {
      line_ = p.value.line;
      const TPropInfo* info = cls.FindProperty(p.name.view());
      if (!info) Fail("unknown property '" + p.name.str() + "' of " + cls.Name());
      Guard([&] { info->set(target, p.value, *this); });
    }
  }

  // Components of the level, by the line of their entry, for the fields set at the end.
  void ReadChildren(TComponent& container, const TResourceEntry& entry) {
    std::vector<TComponent*> siblings;
    for (const TResourceEntry& child : entry.children) {
      line_ = child.line;
      TComponent* component =
          child.inherited ? Inherited(child) : Create(child, container, siblings);
      siblings.push_back(component);
      Mark(component);
      SetField(component);
      SetProperties(*component, child);
      ReadChildren(*component, child);
    }
  }

  TComponent* Inherited(const TResourceEntry& child) {
    TComponent* component = root_.FindComponent(child.name);
    if (!component) Fail("no inherited component named '" + child.name.str() + "'");
    bool is = false;
    for (const TClassInfo* c = &component->ClassType(); c && !is; c = c->Parent())
      is = child.className == c->Name();
    if (!is)
      Fail("inherited '" + child.name.str() + "' is a " + component->ClassType().Name() +
           ", not a " + child.className.str());
    return component;
  }

  TComponent* Create(const TResourceEntry& child, TComponent& container,
                     const std::vector<TComponent*>& siblings) {
    const TClassInfo* cls = FindClass(child.className.view());
    if (!cls) Fail("unknown class '" + child.className.str() + "'");
    if (!cls->creator())
      Fail("class '" + child.className.str() + "' cannot be created by a resource");
    if (root_.FindComponent(child.name) ||
        SameComponentName(child.name.view(), root_.Name().view()))
      Fail("a component named '" + child.name.str() + "' already exists");
    TComponent* component = nullptr;
    Guard([&] { component = cls->creator()(&root_); });
    Guard([&] { component->SetName(child.name); });
    int position = -1;
    for (auto it = siblings.rbegin(); it != siblings.rend() && position < 0; ++it) {
      int index = container.IndexOfResourceChild(*it);
      if (index >= 0) position = index + 1;
    }
    bool placed = false;
    Guard([&] { placed = container.InsertResourceChild(component, position); });
    if (!placed && component->RequiresResourceContainer())
      Fail("a " + child.className.str() + " cannot be placed in '" + container.Name().str() +
           "' (" + container.ClassType().Name() + ")");
    return component;
  }

  void SetField(TComponent* component) {
    const TFieldInfo* field = level_.FindField(component->Name().view());
    if (field && !field->set(root_, component))
      Fail("published field '" + component->Name().str() + "' of " + level_.Name() +
           " does not take a " + component->ClassType().Name());
  }

  void RunFixups() {
    // A fixup may not add others, but be safe if a setter defers from inside one.
    for (std::size_t i = 0; i < fixups_.size(); ++i) {
      line_ = fixups_[i].line;
      auto run = fixups_[i].run;
      Guard(run);
    }
  }

  void SetRemainingFields(int headerLine) {
    line_ = headerLine;
    for (int i = 0; i < root_.ComponentCount(); ++i) {
      TComponent* c = root_.GetComponent(i);
      bool read = false;
      for (TComponent* m : marked_)
        read = read || m == c;
      if (!read) SetField(c);
    }
  }

  // A field the class publishes but its resource never fills would stay null without a
  // word, and the class would find out only when it used it.
  void CheckFieldsFilled(int headerLine) {
    line_ = headerLine;
    for (const TFieldInfo& field : level_.OwnFields())
      if (!field.filled(root_))
        Fail("published field '" + field.name.str() + "' of " + level_.Name() +
             " is not filled: the resource has no component of that name");
  }

  void Finish() {
    for (TComponent* c : marked_)
      c->SetLoading(false);
    // Loaded may reach other components (a form aligning its controls); the root, which
    // is marked first, is told last.
    for (std::size_t i = 1; i < marked_.size(); ++i)
      marked_[i]->Loaded();
    root_.Loaded();
  }

  TComponent& root_;
  const TClassInfo& level_;
  int line_ = 0;
  std::vector<Fixup> fixups_;
  std::vector<TComponent*> marked_;  // the root first, then the level's components
};

void ReadFormResourceLevel(TComponent& root, const TClassInfo& level) {
  const char* text = level.formResource();
  if (!text) return;
  // A component created by a resource may read a resource of its own; a class whose
  // resource creates that class again would never end.
  static thread_local int depth = 0;
  if (depth >= kMaxResourceReads)
    ThrowResourceError(level.Name(), 1,
                       "resources create components with resources more than " +
                           std::to_string(kMaxResourceReads) +
                           " deep (does a class create itself?)");
  struct Depth {
    Depth() { ++depth; }
    ~Depth() { --depth; }
  } inside;
  TResourceReader(root, level).Read(text);
}
