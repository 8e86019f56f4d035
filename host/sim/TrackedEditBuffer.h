// The side of an edit buffer that edit-position trackers bind to.  Private to the host:
// the editor's buffers derive from it, TEdTracker finds it behind a TEditBuffer.
#pragma once

#include <cstdint>
#include <vector>

#include "host/Editor.h"

// Told of every line insertion and deletion in one buffer, and of the buffer's end.
class TLineEditListener {
 public:
  virtual void LinesInserted(std::int32_t before, std::int32_t count) = 0;
  virtual void LinesDeleted(std::int32_t from, std::int32_t count) = 0;
  // The buffer is being destroyed and has already forgotten the listener.  unbound:
  // the listener is let go (HostKindness::BufferUnbindsTrackers); otherwise it stays
  // bound to a buffer that is gone, as on the least host.
  virtual void BufferDestroyed(bool unbound) = 0;

 protected:
  ~TLineEditListener() = default;
};

class TTrackedEditBuffer : public TEditBuffer {
 public:
  void AddListener(TLineEditListener* listener);
  // Nothing when the listener is not registered.
  void RemoveListener(TLineEditListener* listener);
  int ListenerCount() const { return static_cast<int>(listeners_.size()); }

 protected:
  TTrackedEditBuffer() = default;
  // Tells every listener of the end.
  ~TTrackedEditBuffer() override;
  void NotifyLinesInserted(std::int32_t before, std::int32_t count);
  void NotifyLinesDeleted(std::int32_t from, std::int32_t count);

 private:
  std::vector<TLineEditListener*> listeners_;
};
