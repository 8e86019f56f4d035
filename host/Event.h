// The IDE's multicast event: any number of handlers, each a method bound to its object
// and taking the sender, called at once and in order by Send.
//
// Sending is safe against the handlers themselves: a handler may remove itself or any
// other (a removed handler that has not run yet is skipped), add handlers (they run
// from the next Send on), send the event again, or destroy the event's owner (the
// send stops there).
#pragma once

#include <vector>

#include "vcl/Closure.h"
#include "vcl/System.h"

class TEvent : public TObject {
 public:
  TEvent() = default;
  ~TEvent() override;

  void Add(const TNotifyEvent& handler);
  // Removes the first registration of handler; nothing when it is not registered.
  void Remove(const TNotifyEvent& handler);
  void Send(TObject* sender);

 private:
  friend struct TEventInspector;
  struct Entry {
    TNotifyEvent handler;
    bool removed = false;
  };
  std::vector<Entry> entries_;
  int sending_ = 0;            // depth of nested Send calls under way
  bool* destroyedFlag_ = nullptr;  // set by the innermost Send, tells it the event died
};
