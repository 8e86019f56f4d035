// Sending is safe against the handlers themselves: a handler may remove itself or any
// other (a removed handler that has not run yet is skipped), add handlers (they run
// from the next Send on), send the event again, destroy the event (the send stops
// there), or throw: the exception passes to the sender and the event is as it would be
// had the send ended there, so later adds, removes, sends and the destructor stay right.
#include "host/Event.h"

#include <algorithm>
#include <vector>

#include "host/sim/EventHandlerCount.h"
#include "host/sim/HostRules.h"

struct TEvent::State {
  struct Entry {
    TNotifyEvent handler;
    bool removed = false;
  };
  std::vector<Entry> entries;
  int sending = 0;                // depth of nested Send calls under way
  bool* destroyedFlag = nullptr;  // set by the innermost Send, tells it the event died

  void Changed(const char* operation) const {
    if (sending > 0 && !sim::Kindness(sim::HostKindness::EventChangesWhileSending))
      sim::ContractBroken(std::string("TEvent::") + operation +
                          " while the event is being sent: the IDE's event promises only to "
                          "call its handlers");
  }
};

TEvent::TEvent() : state_(new State) {}

TEvent::~TEvent() {
  if (state_->sending > 0 && !sim::Kindness(sim::HostKindness::EventChangesWhileSending))
    sim::ContractBroken("an event was destroyed by one of its own handlers");
  if (state_->destroyedFlag) *state_->destroyedFlag = true;
  delete state_;
}

void TEvent::Add(const TNotifyEvent& handler) {
  state_->Changed("Add");
  state_->entries.push_back({handler, false});
}

void TEvent::Remove(const TNotifyEvent& handler) {
  State& s = *state_;
  for (std::size_t i = 0; i < s.entries.size(); ++i) {
    State::Entry& e = s.entries[i];
    if (e.removed || !(e.handler == handler)) continue;
    s.Changed("Remove");
    if (s.sending > 0)
      e.removed = true;  // compacted when the outermost Send ends
    else
      s.entries.erase(s.entries.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

void TEvent::Send(TObject* sender) {
  // Whatever ends the send, a return, a handler's exception or the event's destruction,
  // the frame puts the depth and the flag back, or tells the outer send the event died.
  struct Frame {
    State* state;
    bool* outerFlag;
    bool destroyed = false;
    Frame(State* s) : state(s), outerFlag(s->destroyedFlag) {
      state->destroyedFlag = &destroyed;
      ++state->sending;
    }
    ~Frame() {
      if (destroyed) {
        if (outerFlag) *outerFlag = true;
        return;
      }
      state->destroyedFlag = outerFlag;
      if (--state->sending == 0)
        std::erase_if(state->entries, [](const State::Entry& e) { return e.removed; });
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
  } frame(state_);
  State* s = state_;
  const std::size_t count = s->entries.size();  // handlers added while sending wait
  for (std::size_t i = 0; i < count; ++i) {
    if (s->entries[i].removed) continue;
    TNotifyEvent handler = s->entries[i].handler;  // the vector may grow under the call
    handler(sender);
    if (frame.destroyed) return;
  }
}

int TEventInspector::HandlerCount(const TEvent& event) {
  return static_cast<int>(std::count_if(event.state_->entries.begin(), event.state_->entries.end(),
                                        [](const TEvent::State::Entry& e) { return !e.removed; }));
}
