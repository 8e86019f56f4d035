// The IDE's multicast event, and handlers that change it while it is being sent.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "host/Event.h"
#include "host/sim/EventHandlerCount.h"
#include "host/sim/HostRules.h"

namespace {

// Sends TEvent to listeners that append their names to one shared log, so the log's text shows who
// ran, in what order, and by a "!" whether a sender was given. The onHandle hook runs after the
// name is logged, which lets a test change, throw from, resend or delete the event in the middle
// of a send. By default a change during a send breaks the host contract and ends the process;
// while a sim::KindHost with EventChangesWhileSending is in scope, such changes are allowed and
// the tests pin down when they take effect.
struct Listener : TObject {
  Listener(std::string name, std::string* log) : name(std::move(name)), log(log) {}
  void Handle(TObject* sender) {
    *log += name;
    if (sender) *log += "!";
    if (onHandle) onHandle();
  }
  // Makes a new TNotifyEvent at every call, so Remove has to find a handler by its object and
  // method and not by the identity of the value that was added.
  TNotifyEvent handler() { return TNotifyEvent(this, &Listener::Handle); }
  std::string name;
  std::string* log;
  std::function<void()> onHandle;
};

TEST(Event, SendCallsEveryHandlerInOrderWithTheSender) {
  std::string log;
  Listener a("a", &log), b("b", &log);
  TEvent ev;
  ev.Add(a.handler());
  ev.Add(b.handler());
  ev.Send(&a);
  EXPECT_EQ(log, "a!b!");
  ev.Remove(a.handler());
  ev.Remove(a.handler());  // removing what is not there does nothing
  log.clear();
  ev.Send(nullptr);
  EXPECT_EQ(log, "b");
}

TEST(Event, OnTheLeastHostAHandlerMayNotChangeTheEventItIsSentBy) {
  std::string log;
  Listener a("a", &log), b("b", &log);
  TEvent ev;
  ev.Add(a.handler());
  ev.Add(b.handler());
  // EXPECT_DEATH runs its statement in a child process, so neither the forbidden change nor the
  // logging there reaches this process's event and log.
  a.onHandle = [&] { ev.Remove(b.handler()); };
  EXPECT_DEATH(ev.Send(nullptr),
               "host contract broken: TEvent::Remove while the event is being sent");
  a.onHandle = [&] { ev.Add(b.handler()); };
  EXPECT_DEATH(ev.Send(nullptr), "host contract broken: TEvent::Add while the event is being sent");
  // The hook is still set in this process and would end it at the plain send below.
  a.onHandle = nullptr;
  ev.Send(nullptr);
  EXPECT_EQ(log, "ab") << "the event is whole in this process";
}

TEST(Event, AThrowingHandlerLeavesTheEventWhole) {
  std::string log;
  Listener a("a", &log), b("b", &log), c("c", &log);
  TEvent ev;
  ev.Add(a.handler());
  ev.Add(b.handler());
  b.onHandle = [] { throw std::runtime_error("b fails"); };
  EXPECT_THROW(ev.Send(nullptr), std::runtime_error);
  EXPECT_EQ(log, "ab") << "the send ends at the throw";
  // Outside a send again: changes are made at once, later sends reach everyone.
  ev.Remove(a.handler());
  ev.Add(c.handler());
  EXPECT_EQ(TEventInspector::HandlerCount(ev), 2);
  b.onHandle = nullptr;
  log.clear();
  ev.Send(nullptr);
  EXPECT_EQ(log, "bc");
  {
    // A nested send that throws leaves the outer one going on to its end.
    sim::KindHost kind({sim::HostKindness::EventChangesWhileSending});
    // With b and c attached, the outer send logs "b" at depth 0, the inner one logs "b" at depth 1
    // and throws before c, and the outer one then skips the removed c: "bb".
    int depth = 0;
    b.onHandle = [&] {
      if (depth++ == 0) {
        try {
          ev.Send(nullptr);
        } catch (const std::runtime_error&) {
        }
        ev.Remove(c.handler());  // marked while the outer send is under way
      } else {
        throw std::runtime_error("inner");
      }
    };
    log.clear();
    ev.Send(nullptr);
    EXPECT_EQ(log, "bb");
    EXPECT_EQ(TEventInspector::HandlerCount(ev), 1) << "c's removal settled at the outer end";
  }
  // Destroyed while a throwing handler ran in a nested send: nothing touches it after.
  auto* doomed = new TEvent;
  Listener d("d", &log);
  doomed->Add(d.handler());
  d.onHandle = [&] {
    delete doomed;
    throw std::runtime_error("d fails");
  };
  sim::KindHost kind({sim::HostKindness::EventChangesWhileSending});
  EXPECT_THROW(doomed->Send(nullptr), std::runtime_error);
}

TEST(Event, KinderHandlersMayChangeTheEventWhileItIsSent) {
  sim::KindHost kind({sim::HostKindness::EventChangesWhileSending});
  struct Case {
    const char* name;
    std::function<void(TEvent&, Listener&, Listener&, Listener&)> during;  // run by a's handler
    // The log after the send that makes the change, then after the next one. A removed handler not
    // yet reached is skipped at once ("ab"), while an added one waits for the next send, and one
    // added twice is called twice ("abc", then "abcc").
    const char* firstSend;
    const char* secondSend;
  } cases[] = {
      {"a removes itself",
       [](TEvent& e, Listener& a, Listener&, Listener&) { e.Remove(a.handler()); }, "abc", "bc"},
      {"a removes c before it ran",
       [](TEvent& e, Listener&, Listener&, Listener& c) { e.Remove(c.handler()); }, "ab", "ab"},
      {"a adds c again", [](TEvent& e, Listener&, Listener&, Listener& c) { e.Add(c.handler()); },
       "abc", "abcc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log;
    Listener a("a", &log), b("b", &log), cc("c", &log);
    TEvent ev;
    ev.Add(a.handler());
    ev.Add(b.handler());
    ev.Add(cc.handler());
    bool once = true;
    a.onHandle = [&] {
      // Limits the change to the first send, so that the second shows its settled result.
      if (once) c.during(ev, a, b, cc);
      once = false;
    };
    ev.Send(nullptr);
    EXPECT_EQ(log, c.firstSend);
    log.clear();
    ev.Send(nullptr);
    EXPECT_EQ(log, c.secondSend);
  }
}

TEST(Event, KinderDestroyingTheEventInsideAHandlerStopsTheSend) {
  sim::KindHost kind({sim::HostKindness::EventChangesWhileSending});
  std::string log;
  Listener a("a", &log), b("b", &log);
  auto* ev = new TEvent;
  ev->Add(a.handler());
  ev->Add(b.handler());
  // The handler's delete is the event's only one; b is next in line and must not be called from
  // the freed event.
  a.onHandle = [&] { delete ev; };
  ev->Send(nullptr);
  EXPECT_EQ(log, "a");
}

TEST(Event, NestedSendReachesEveryoneAndKinderRemovalsSettleAfterward) {
  sim::KindHost kind({sim::HostKindness::EventChangesWhileSending});
  std::string log;
  Listener a("a", &log), b("b", &log);
  TEvent ev;
  ev.Add(a.handler());
  ev.Add(b.handler());
  int depth = 0;
  a.onHandle = [&] {
    // Without the depth check the send would start itself again without end.
    if (depth++ == 0) {
      ev.Send(nullptr);
      ev.Remove(b.handler());
    }
  };
  ev.Send(nullptr);
  EXPECT_EQ(log, "aab");  // the inner send ran both; b was removed before the outer reached it
  log.clear();
  ev.Send(nullptr);
  EXPECT_EQ(log, "a");
}

}  // namespace
