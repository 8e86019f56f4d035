/*
 * Calls handlers in the order they were added and lets them add, remove, send again or even
 * destroy the event from inside a call. Send keeps sending_ and destroyedFlag_ current, and Remove
 * and the destructor use these to act without upsetting a send under way.
 */
#include "host/Event.h"

#include <algorithm>

TEvent::~TEvent() {
  if (destroyedFlag_) *destroyedFlag_ = true;
}

void TEvent::Add(const TNotifyEvent& handler) { entries_.push_back({handler, false}); }

void TEvent::Remove(const TNotifyEvent& handler) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (e.removed || !(e.handler == handler)) continue;
    if (sending_ > 0)
      e.removed = true;  // compacted when the outermost Send ends
    else
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

void TEvent::Send(TObject* sender) {
  bool destroyed = false;
  bool* outerFlag = destroyedFlag_;
  destroyedFlag_ = &destroyed;
  ++sending_;
  const std::size_t count = entries_.size();  // handlers added while sending wait
  for (std::size_t i = 0; i < count; ++i) {
    if (entries_[i].removed) continue;
    TNotifyEvent handler = entries_[i].handler;  // the vector may grow under the call
    handler(sender);
    // The flag is a local of Send, so it can still be read when the event is gone. It is handed on
    // to the enclosing Send, and no member is touched after that.
    if (destroyed) {
      if (outerFlag) *outerFlag = true;
      return;
    }
  }
  --sending_;
  destroyedFlag_ = outerFlag;
  if (sending_ == 0) std::erase_if(entries_, [](const Entry& e) { return e.removed; });
}
