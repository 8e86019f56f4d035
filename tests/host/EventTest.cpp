// The IDE's multicast event, and handlers that change it while it is being sent.
#include <gtest/gtest.h>

#include <string>

#include "host/Event.h"

namespace {

struct Listener : TObject {
  Listener(std::string name, std::string* log) : name(std::move(name)), log(log) {}
  void Handle(TObject* sender) {
    *log += name;
    if (sender) *log += "!";
    if (onHandle) onHandle();
  }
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

TEST(Event, HandlersMayChangeTheEventWhileItIsSent) {
  struct Case {
    const char* name;
    std::function<void(TEvent&, Listener&, Listener&, Listener&)> during;  // run by a's handler
    const char* firstSend;
    const char* secondSend;
  } cases[] = {
      {"a removes itself", [](TEvent& e, Listener& a, Listener&, Listener&) { e.Remove(a.handler()); }, "abc", "bc"},
      {"a removes c before it ran", [](TEvent& e, Listener&, Listener&, Listener& c) { e.Remove(c.handler()); },
       "ab", "ab"},
      {"a adds c again", [](TEvent& e, Listener&, Listener&, Listener& c) { e.Add(c.handler()); }, "abc",
       "abcc"},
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

TEST(Event, DestroyingTheEventInsideAHandlerStopsTheSend) {
  std::string log;
  Listener a("a", &log), b("b", &log);
  auto* ev = new TEvent;
  ev->Add(a.handler());
  ev->Add(b.handler());
  a.onHandle = [&] { delete ev; };
  ev->Send(nullptr);
  EXPECT_EQ(log, "a");
}

TEST(Event, NestedSendReachesEveryoneAndRemovalsSettleAfterward) {
  std::string log;
  Listener a("a", &log), b("b", &log);
  TEvent ev;
  ev.Add(a.handler());
  ev.Add(b.handler());
  int depth = 0;
  a.onHandle = [&] {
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
