// A component that hears when components it watches go away, for host objects that are
// not components themselves but keep pointers to components.
#pragma once

#include <functional>

#include "vcl/Component.h"

namespace sim {

class TComponentWatcher : public TComponent {
 public:
  using Callback = std::function<void(TComponent* gone)>;

  // Created without owner; its holder frees it, which ends every watch.
  explicit TComponentWatcher(Callback onGone);

  // onGone runs once component is destroyed.
  void Watch(TComponent* component) { FreeNotification(component); }
  void Unwatch(TComponent* component) { RemoveFreeNotification(component); }

  // Every opRemove that reaches the watcher is passed to onGone: the components it
  // watches, and those that a component (the Screen) reports to it.
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  Callback onGone_;
};

}  // namespace sim
