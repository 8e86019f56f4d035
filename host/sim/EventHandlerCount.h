// What tests may look at inside a TEvent: how many handlers are registered, so that a
// test can show a subscriber gave back every subscription it made.
#pragma once

#include "host/Event.h"

struct TEventInspector {
  // Registered handlers, not counting those removed during a send that is under way.
  static int HandlerCount(const TEvent& event);
};
