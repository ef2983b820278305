/*
 * Checks immediate delivery through a notification center and delayed delivery through a queue
 * bound to a center and a run loop. The center tests register observers by selector, callback or
 * token, post, and compare what arrived, including when observers vanish or are removed while a
 * post is under way. The queue tests enqueue first and then run the loop, because apart from the
 * immediate style nothing reaches the center until the loop runs. Both fixtures build a fresh
 * center for each test, so registrations do not carry over.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plinthar/HVClass.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVNotificationQueue.h"
#include "plinthar/HVRunLoop.h"

namespace {

// Logs each delivery as name, slash, object string, so a post without an object leaves a bare
// trailing slash, as in "A/".
class NoteObserver : public HVObject {
  HV_CLASS(NoteObserver, HVObject)
 public:
  std::vector<std::string> seen;
  void noted(HVNotification* n) { seen.push_back(n ? n->name() + "/" + n->object().stringValue() : "null"); }
};

}  // namespace

// Registering by the string "noted:" depends on this entry, which ties the selector to the method.
HV_CLASS_DEFINE(NoteObserver, {"noted:", HVMethodOf(&NoteObserver::noted)})

namespace {

struct CenterTest : ::testing::Test {
  HVRef<HVNotificationCenter> center = HVMake<HVNotificationCenter>();
};

TEST_F(CenterTest, MatchesByNameAndObject) {
  auto doc = HVMake<NoteObserver>();
  auto otherDoc = HVMake<NoteObserver>();
  struct Case {
    std::string name;
    HVValue object;
  };
  // Each observer: what it registered for.
  std::vector<Case> registrations = {
      {"", HVValue()},                // everything
      {"Saved", HVValue()},           // one name, any object
      {"Saved", HVValue("/a.c")},     // a path string: by equality
      {"", HVValue(doc)},             // any name from one object: by identity
      {"Saved", HVValue(HVDictionary{{"k", 1}})},
  };
  // These are the owning references. The center is handed a raw pointer and does not keep an
  // observer alive, so without this vector they would be gone before the first post.
  std::vector<HVRef<NoteObserver>> observers;
  for (const auto& r : registrations) {
    observers.push_back(HVMake<NoteObserver>());
    center->addObserver(observers.back().get(), "noted:", r.name, r.object);
  }
  // The string is built separately from the registered one, so a match here can come from equal
  // text but not from a shared object.
  center->post("Saved", HVValue(std::string("/a.c")));
  center->post("Saved", HVValue("/b.c"));
  center->post("Closed", HVValue(doc));
  center->post("Closed", HVValue(otherDoc));
  center->post("Saved", HVValue(HVDictionary{{"k", 1}}));
  center->post("Saved");
  std::vector<std::size_t> counts;
  for (const auto& o : observers) counts.push_back(o->seen.size());
  // The six posts split like this: the catch-all sees 6; "Saved" with any object sees 4, namely
  // two paths, the dictionary and the post without an object; the last three see one each. The
  // dictionary matches by content, since the posted one is a separate copy.
  EXPECT_EQ(counts, (std::vector<std::size_t>{6, 4, 1, 1, 1}));
  // The first slash is the observer's separator and the second begins the path.
  EXPECT_EQ(observers[2]->seen, (std::vector<std::string>{"Saved//a.c"}));
}

TEST_F(CenterTest, ObserverRemovedDuringAPostIsNotCalled) {
  auto first = HVMake<NoteObserver>();
  auto second = HVMake<NoteObserver>();
  std::vector<std::string> order;
  center->addObserver(
      first.get(),
      [&](const HVNotification&) {
        order.push_back("first");
        // Runs while the post of "N" is still going through its observers, so the removal has to
        // count for that post and not just for the next. On the second post there is nothing left
        // to remove, and the call must do no harm.
        center->removeObserver(second.get());
      },
      "N");
  center->addObserver(second.get(), [&](const HVNotification&) { order.push_back("second"); }, "N");
  center->post("N");
  center->post("N");
  // One "first" for each post. A center that called from a list taken at the start without
  // checking again would give "second" after the first one.
  EXPECT_EQ(order, (std::vector<std::string>{"first", "first"}));
}

TEST_F(CenterTest, ObserverThatHasGoneIsNotCalledAndObjectIsNotRetained) {
  auto observer = HVMake<NoteObserver>();
  auto object = HVMake<NoteObserver>();
  int calls = 0;
  center->addObserver(observer.get(), [&](const HVNotification&) { ++calls; }, "N", HVValue(object));
  // Still one, the test's own reference: the registration matches on the object without retaining
  // it.
  EXPECT_EQ(object->retainCount(), 1);
  center->post("N", HVValue(object));
  // Drops the last reference without calling removeObserver, so the center itself has to notice
  // that the observer is gone. The object is still alive and would otherwise match the next post.
  observer.reset();
  center->post("N", HVValue(object));
  EXPECT_EQ(calls, 1);
}

TEST_F(CenterTest, RemoveByNameAndObject) {
  auto observer = HVMake<NoteObserver>();
  auto sender = HVMake<NoteObserver>();
  center->addObserver(observer.get(), "noted:", "A", HVValue());
  center->addObserver(observer.get(), "noted:", "B", HVValue(sender));
  center->addObserver(observer.get(), "noted:", "B", HVValue("/p"));
  // Both name and object must match for an entry to go, so "B" for "/p" and "A" stay.
  center->removeObserver(observer.get(), "B", HVValue(sender));
  center->post("B", HVValue(sender));
  center->post("B", HVValue("/p"));
  center->post("A");
  EXPECT_EQ(observer->seen, (std::vector<std::string>{"B//p", "A/"}));
  // An empty name and a null object act as wildcards here, which clears both remaining entries of
  // this observer.
  center->removeObserver(observer.get(), "", HVValue());
  center->post("A");
  center->post("B", HVValue("/p"));
  EXPECT_EQ(observer->seen.size(), 2u);
}

// Removes itself from the center when it goes, as documents and controllers do.
struct SelfRemoving : HVObject {
  // Not retained, so the center must outlive this object, whose destructor calls into it.
  HVNotificationCenter* center;
  bool* gone;
  SelfRemoving(HVNotificationCenter* c, bool* g) : center(c), gone(g) {}
  ~SelfRemoving() override {
    // Re-enters the center from a destructor. If the center released a callback while holding a
    // lock that cannot be taken twice by one thread, this call would hang.
    center->removeObserver(this);
    *gone = true;
  }
};

TEST_F(CenterTest, RemovalThatReleasesAnObjectWhichRemovesItselfDoesNotDeadlock) {
  auto observer = HVMake<NoteObserver>();
  bool gone = false;
  int calls = 0;
  auto captured = HVMake<SelfRemoving>(center.get(), &gone);
  center->addObserver(captured.get(), [&calls](const HVNotification&) { ++calls; }, "Other");
  // The callback captures the reference by value, so the registration itself keeps the
  // SelfRemoving object alive.
  center->addObserver(observer.get(), [captured, &calls](const HVNotification&) { ++calls; }, "N");
  captured.reset();  // now only the callback holds it
  EXPECT_FALSE(gone);
  // Removing the observer destroys its callback, which drops the last reference, which runs the
  // destructor, which calls removeObserver on the same center before this call has returned.
  center->removeObserver(observer.get());
  EXPECT_TRUE(gone);  // the callback, and with it the last reference, went
  center->post("Other");
  center->post("N");
  EXPECT_EQ(calls, 0);
}

TEST_F(CenterTest, TokenObservationLastsAsLongAsTheToken) {
  int calls = 0;
  // No observer object is passed: the returned token carries the registration, and dropping it
  // ends the observation.
  auto token = center->addObserverForName("N", HVValue(), [&](const HVNotification& n) {
    ++calls;
    EXPECT_EQ(n.userInfo().at("k").intValue(), 7);
  });
  center->post("N", HVValue(), {{"k", 7}});
  token.reset();
  center->post("N", HVValue(), {{"k", 7}});
  EXPECT_EQ(calls, 1);
}

TEST_F(CenterTest, PostsFromManyThreadsWhileObserversComeAndGo) {
  // Atomic because the steady callback can run for several posting threads at once.
  std::atomic<int> calls{0};
  auto steady = HVMake<NoteObserver>();
  center->addObserver(steady.get(), [&](const HVNotification&) { ++calls; }, "N");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        // Goes out of scope at the end of each turn without being removed, so observers die while
        // other threads are posting.
        auto passing = HVMake<NoteObserver>();
        center->addObserver(passing.get(), [](const HVNotification&) {}, "N");
        center->post("N");
      }
    });
  for (auto& th : threads) th.join();
  // Four threads times 200 posts: the steady observer must get each one exactly once, whatever
  // happens to the passing ones.
  EXPECT_EQ(calls.load(), 800);
}

TEST(DefaultCenter, IsOneForTheProcess) {
  HVNotificationCenter* mine = HVNotificationCenter::defaultCenter();
  HVNotificationCenter* theirs = nullptr;
  // Joined before the comparison, so the other thread has finished writing the pointer.
  std::thread([&] { theirs = HVNotificationCenter::defaultCenter(); }).join();
  EXPECT_EQ(mine, theirs);
}

struct QueueTest : ::testing::Test {
  std::shared_ptr<HVTestClock> clock = std::make_shared<HVTestClock>();
  HVRef<HVRunLoop> loop = HVMake<HVRunLoop>();
  HVRef<HVNotificationCenter> center = HVMake<HVNotificationCenter>();
  // Declared after the loop and the center, whose raw pointers it is given, so it is destroyed
  // before them.
  HVRef<HVNotificationQueue> queue;
  HVRef<NoteObserver> observer = HVMake<NoteObserver>();
  void SetUp() override {
    loop->setClock(clock);
    queue = HVMake<HVNotificationQueue>(center.get(), loop.get());
    // Empty name and null object: the observer logs whatever the queue sends through this center.
    center->addObserver(observer.get(), "noted:", "", HVValue());
  }
  // Senders are strings, so two separately built "x" senders still coalesce as equal values.
  void enqueue(const std::string& name, const std::string& sender, HVNotificationQueue::PostingStyle style,
               unsigned mask) {
    queue->enqueue(HVNotification::notification(name, HVValue(sender)), style, mask);
  }
};

TEST_F(QueueTest, CoalescingTable) {
  using Q = HVNotificationQueue;
  // With the name mask, A/y and the second A/x fold into the first A, leaving A/x and B/x. With
  // the sender mask, the three x entries become one and y stays. With both bits set, just the
  // fourth entry matches an earlier one. A folded group keeps the place of its first entry.
  struct Case {
    unsigned mask;
    std::vector<std::string> expected;
  };
  // Enqueued: A/x, A/y, B/x, A/x, all as soon as possible.
  std::vector<Case> cases = {
      {Q::NoCoalescing, {"A/x", "A/y", "B/x", "A/x"}},
      {Q::CoalescingOnName, {"A/x", "B/x"}},
      {Q::CoalescingOnSender, {"A/x", "A/y"}},
      {Q::CoalescingOnName | Q::CoalescingOnSender, {"A/x", "A/y", "B/x"}},
  };
  for (const auto& c : cases) {
    // The observer is shared by the rows, so its log has to start empty for each mask.
    observer->seen.clear();
    for (auto [n, s] : std::vector<std::pair<std::string, std::string>>{{"A", "x"}, {"A", "y"}, {"B", "x"}, {"A", "x"}})
      enqueue(n, s, Q::PostASAP, c.mask);
    // Enqueuing alone must deliver nothing, even in the as-soon-as-possible style.
    EXPECT_TRUE(observer->seen.empty());
    loop->runUntilIdle();
    EXPECT_EQ(observer->seen, c.expected) << "mask " << c.mask;
  }
}

TEST_F(QueueTest, AsSoonAsPossiblePostsAtTheEndOfThePassIdleWhenNothingElseIsReady) {
  std::vector<std::string> order;
  auto other = HVMake<NoteObserver>();
  center->addObserver(other.get(), [&](const HVNotification& n) { order.push_back(n.name()); }, "");
  // Queued first on purpose of the check: the style decides the order, not the time of enqueuing.
  enqueue("Idle", "", HVNotificationQueue::PostWhenIdle, HVNotificationQueue::NoCoalescing);
  loop->perform([&] {
    order.push_back("perform");
    // Enqueued from inside a running pass, and still posted before the idle one.
    enqueue("Soon", "", HVNotificationQueue::PostASAP, HVNotificationQueue::NoCoalescing);
  });
  loop->runUntilIdle();
  EXPECT_EQ(order, (std::vector<std::string>{"perform", "Soon", "Idle"}));
}

TEST_F(QueueTest, IdlePostWaitsForPendingTimersThatAreDueButNotForFutureOnes) {
  std::vector<std::string> order;
  auto other = HVMake<NoteObserver>();
  center->addObserver(other.get(), [&](const HVNotification& n) { order.push_back(n.name()); }, "");
  loop->addTimer(HVTimer::timer(0, false, [&](HVTimer&) { order.push_back("due"); }), HVDefaultRunLoopMode);
  loop->addTimer(HVTimer::timer(10, false, [&](HVTimer&) { order.push_back("later"); }), HVDefaultRunLoopMode);
  enqueue("Idle", "", HVNotificationQueue::PostWhenIdle, HVNotificationQueue::NoCoalescing);
  // The end time lies past the timer at 10, so one run shows all three steps: the due timer holds
  // the idle post back, while the future timer does not.
  loop->runMode(HVDefaultRunLoopMode, clock->now() + 20);
  EXPECT_EQ(order, (std::vector<std::string>{"due", "Idle", "later"}));
}

TEST_F(QueueTest, PostNowReplacesWaitingMatches) {
  enqueue("A", "x", HVNotificationQueue::PostWhenIdle, HVNotificationQueue::CoalescingOnName);
  // Same name but another sender, so matching on name lets this post supersede the waiting A/x. It
  // is delivered inside this call, before the loop has run.
  enqueue("A", "y", HVNotificationQueue::PostNow, HVNotificationQueue::CoalescingOnName);
  EXPECT_EQ(observer->seen, (std::vector<std::string>{"A/y"}));
  EXPECT_EQ(queue->pendingCount(), 0u);
  loop->runUntilIdle();
  // A leftover A/x would be posted by this run and make the count 2.
  EXPECT_EQ(observer->seen.size(), 1u);
}

TEST_F(QueueTest, PostsOnlyInTheQueuedModes) {
  queue->enqueue(HVNotification::notification("Modal"), HVNotificationQueue::PostASAP,
                 HVNotificationQueue::NoCoalescing, {HVModalPanelRunLoopMode});
  // Runs a mode the notification was not queued for, so it must stay waiting and not be dropped.
  loop->runUntilIdle();
  EXPECT_TRUE(observer->seen.empty());
  loop->runUntilIdle(HVModalPanelRunLoopMode);
  EXPECT_EQ(observer->seen, (std::vector<std::string>{"Modal/"}));
}

TEST(DefaultQueue, IsPerThread) {
  HVNotificationQueue* mine = HVNotificationQueue::defaultQueue();
  EXPECT_EQ(mine, HVNotificationQueue::defaultQueue());
  HVNotificationQueue* theirs = nullptr;
  std::thread([&] { theirs = HVNotificationQueue::defaultQueue(); }).join();
  // Only the addresses are compared; the other thread has ended, so its queue must not be used
  // here.
  EXPECT_NE(mine, theirs);
}

}  // namespace
