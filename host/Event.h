// The IDE's multicast event: any number of handlers, each a method bound to its object
// and taking the sender, called at once and in order by Send, in the caller's thread.
#pragma once

#include "vcl/Closure.h"
#include "vcl/System.h"

class TEvent : public TObject {
 public:
  TEvent();
  ~TEvent() override;
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void Add(const TNotifyEvent& handler);
  // Removes the first registration of handler; nothing when it is not registered.
  void Remove(const TNotifyEvent& handler);
  void Send(TObject* sender);

 private:
  // The host's bookkeeping of the event, opaque to the event's users.
  struct State;
  State* state_;
  friend struct TEventInspector;
};
