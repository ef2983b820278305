// HVNotificationQueue: posts notifications later through a center: as soon
// as possible (at the end of the current run-loop pass) or when the loop is
// idle, folding repeats of one notification together. Each thread has a
// default queue on its own run loop.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "plinthar/HVClass.h"
#include "plinthar/HVNotification.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVRunLoop.h"

class HVNotificationQueue : public HVObject {
  HV_CLASS(HVNotificationQueue, HVObject)
 public:
  enum PostingStyle { PostWhenIdle = 1, PostASAP = 2, PostNow = 3 };
  enum Coalescing : unsigned { NoCoalescing = 0, CoalescingOnName = 1, CoalescingOnSender = 2 };

  // A queue that posts through center while loop runs; both default to the
  // current thread's. Made, used and destroyed on the loop's thread.
  explicit HVNotificationQueue(HVNotificationCenter* center = nullptr, HVRunLoop* loop = nullptr);
  ~HVNotificationQueue() override;
  // The current thread's queue (default center, current run loop).
  static HVNotificationQueue* defaultQueue();

  // Coalescing: a notification that matches one already waiting in this
  // queue (same name, same sender, or both, as the mask says) is dropped;
  // the waiting one keeps its place. PostNow first removes the waiting
  // matches, then posts at once. Posts happen only while the loop runs in
  // one of `modes`.
  void enqueue(const HVRef<HVNotification>& notification, PostingStyle style,
               unsigned coalesce = CoalescingOnName | CoalescingOnSender,
               const HVRunLoopModes& modes = {HVDefaultRunLoopMode});
  // Removes the waiting notifications that match under the mask.
  void dequeueNotificationsMatching(const HVNotification& notification, unsigned coalesce);
  std::size_t pendingCount() const { return asap_.size() + idle_.size(); }

 private:
  struct Pending {
    HVRef<HVNotification> notification;
    HVRunLoopModes modes;
  };
  bool postFrom(std::deque<Pending>& list);
  void observeMode(const std::string& mode);

  HVRef<HVNotificationCenter> center_;
  HVRef<HVRunLoop> loop_;
  std::deque<Pending> asap_;
  std::deque<Pending> idle_;
  std::vector<std::string> observedModes_;
  std::vector<HVRunLoopSourceId> observers_;
};
