/*
 * Counts the event's entries, skipping those marked removed but still in the list.
 */
#include "host/sim/EventHandlerCount.h"

#include <algorithm>

int TEventInspector::HandlerCount(const TEvent& event) {
  return static_cast<int>(std::count_if(event.entries_.begin(), event.entries_.end(),
                                        [](const TEvent::Entry& e) { return !e.removed; }));
}
