/*
 * Keeps the listeners bound to one edit buffer and passes line insertions, line deletions and
 * finally the buffer's end on to them in the order they registered.
 */
#include "host/sim/TrackedEditBuffer.h"

#include <algorithm>

#include "host/sim/HostRules.h"

TTrackedEditBuffer::~TTrackedEditBuffer() {
  // The list is emptied before the calls, so a listener that calls RemoveListener from
  // BufferDestroyed cannot disturb the loop.
  std::vector<TLineEditListener*> listeners;
  listeners.swap(listeners_);
  const bool unbind = sim::Kindness(sim::HostKindness::BufferUnbindsTrackers);
  for (TLineEditListener* listener : listeners)
    listener->BufferDestroyed(unbind);
}

void TTrackedEditBuffer::AddListener(TLineEditListener* listener) {
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void TTrackedEditBuffer::RemoveListener(TLineEditListener* listener) {
  std::erase(listeners_, listener);
}

void TTrackedEditBuffer::NotifyLinesInserted(std::int32_t before, std::int32_t count) {
  for (TLineEditListener* listener : listeners_)
    listener->LinesInserted(before, count);
}

void TTrackedEditBuffer::NotifyLinesDeleted(std::int32_t from, std::int32_t count) {
  for (TLineEditListener* listener : listeners_)
    listener->LinesDeleted(from, count);
}
