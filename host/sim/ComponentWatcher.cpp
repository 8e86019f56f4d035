/*
 * Passes removal notices to the stored callback once the base class has handled them; an empty
 * callback is skipped.
 */
#include "host/sim/ComponentWatcher.h"

#include <utility>

namespace sim {

TComponentWatcher::TComponentWatcher(Callback onGone)
    : TComponent(nullptr), onGone_(std::move(onGone)) {}

void TComponentWatcher::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && onGone_) onGone_(AComponent);
}

}  // namespace sim
