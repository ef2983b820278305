/*
 * Holds notifications in two lists, asap_ and idle_, until the run loop reaches the point where
 * each is due. enqueue() drops a repeat or appends it, after making sure the loop is observed in
 * each requested mode. That observer calls postFrom(), which moves the entries for the current
 * mode out of the list and hands them to the center. There is no locking: the lists rely on
 * everything happening on the loop's thread.
 */
#include "plinthar/HVNotificationQueue.h"

#include <algorithm>

#include "plinthar/HVThread.h"

HV_CLASS_DEFINE(HVNotificationQueue)

namespace {
bool matches(const HVNotification& a, const HVNotification& b, unsigned mask) {
  // Needed as a case of its own: a mask of 0 would skip both tests below and match everything.
  if (mask == HVNotificationQueue::NoCoalescing) return false;
  if ((mask & HVNotificationQueue::CoalescingOnName) && a.name() != b.name()) return false;
  if ((mask & HVNotificationQueue::CoalescingOnSender) && a.object() != b.object()) return false;
  return true;
}
}  // namespace

HVNotificationQueue::HVNotificationQueue(HVNotificationCenter* center, HVRunLoop* loop)
    : center_(center ? center : HVNotificationCenter::defaultCenter()),
      loop_(loop ? loop : HVRunLoop::currentRunLoop()) {}

HVNotificationQueue::~HVNotificationQueue() {
  for (HVRunLoopSourceId id : observers_) loop_->removeSource(id);
}

HVNotificationQueue* HVNotificationQueue::defaultQueue() {
  thread_local HVRef<HVNotificationQueue> queue = HVMake<HVNotificationQueue>();
  return queue.get();
}

void HVNotificationQueue::observeMode(const std::string& mode) {
  if (std::find(observedModes_.begin(), observedModes_.end(), mode) != observedModes_.end()) return;
  observedModes_.push_back(mode);
  // A strong capture would keep the queue alive for as long as the loop held the callback, and the
  // destructor that removes the source would not run.
  HVWeak<HVNotificationQueue> weak(this);
  observers_.push_back(loop_->addObserver(
      HVRunLoop::BeforeWaiting | HVRunLoop::AfterPass,
      [weak](HVRunLoop::Activity activity) {
        HVRef<HVNotificationQueue> self = weak.lock();
        if (!self) return false;
        return self->postFrom(activity == HVRunLoop::AfterPass ? self->asap_ : self->idle_);
      },
      {mode}));
}

void HVNotificationQueue::enqueue(const HVRef<HVNotification>& notification, PostingStyle style, unsigned coalesce,
                                  const HVRunLoopModes& modes) {
  if (!notification) return;
  if (style == PostNow) {
    // With NoCoalescing nothing matches, so the waiting notifications stay and are still posted
    // later.
    dequeueNotificationsMatching(*notification, coalesce);
    center_->post(notification);
    return;
  }
  auto waiting = [&](const Pending& p) { return matches(*p.notification, *notification, coalesce); };
  // Both lists are searched whatever the style: a PostASAP notification that matches one waiting
  // in idle_ is dropped, and the waiting one is still posted only when the loop is idle.
  if (std::any_of(asap_.begin(), asap_.end(), waiting) || std::any_of(idle_.begin(), idle_.end(), waiting)) return;
  for (const auto& m : modes) observeMode(m);
  (style == PostASAP ? asap_ : idle_).push_back({notification, modes});
}

void HVNotificationQueue::dequeueNotificationsMatching(const HVNotification& notification, unsigned coalesce) {
  auto same = [&](const Pending& p) { return matches(*p.notification, notification, coalesce); };
  std::erase_if(asap_, same);
  std::erase_if(idle_, same);
}

bool HVNotificationQueue::postFrom(std::deque<Pending>& list) {
  const std::string mode = loop_->currentMode();
  // Take them out first: observers may enqueue again, for a later pass.
  std::vector<HVRef<HVNotification>> ready;
  for (auto it = list.begin(); it != list.end();) {
    if (std::find(it->modes.begin(), it->modes.end(), mode) != it->modes.end()) {
      ready.push_back(it->notification);
      it = list.erase(it);
    } else {
      // Entries for other modes stay in the list, in order, until the loop runs in one of theirs.
      ++it;
    }
  }
  for (const auto& n : ready) {
    // One failing observer must not cost the other notifications their post.
    try {
      center_->post(n);
    } catch (...) {
      HVThread::logCaughtException("HVNotificationQueue: " + n->name());
    }
  }
  // True when anything was taken out to post, even if its observers threw.
  return !ready.empty();
}
