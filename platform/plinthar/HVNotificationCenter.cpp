/*
 * Registers observers and delivers notifications to them synchronously. Both kinds of registration
 * build an Entry that add() completes with the weak observer and the filter, then appends under
 * the mutex. post() copies the matching entries under that mutex and calls them after unlocking,
 * so an observer may add, remove or post from inside its callback. Removal unlinks entries and
 * also sets their removed flag, which is how a post already working through its copy learns to
 * skip them.
 */
#include "plinthar/HVNotificationCenter.h"

#include <algorithm>
#include <atomic>

HV_CLASS_DEFINE(HVNotificationCenter)

struct HVNotificationCenter::Entry {
  HVWeak<HVObject> observer;
  // Kept only for comparing addresses. An observer that calls removeObserver(this) from its
  // destructor already has a strong count of 0, so the weak reference reads null by then and could
  // not identify it.
  const HVObject* observerId = nullptr;
  bool useSelector = false;
  HVSelector sel;
  Callback fn;
  std::string name;  // empty: any
  // The observed object: none (any), a value, or an object matched by identity.
  bool anyObject = true;
  bool objectIsRef = false;
  HVValue value;
  HVWeak<HVObject> objectRef;
  const HVObject* objectId = nullptr;
  std::atomic<bool> removed{false};

  bool matchesObject(const HVValue& object) const {
    if (anyObject) return true;
    // The expired() test matters because addresses are reused: a new object allocated where the
    // observed one used to be has the same objectId, but must not match.
    if (objectIsRef) return object.isObject() && object.object().get() == objectId && !objectRef.expired();
    return !object.isObject() && object == value;
  }
  // The same filter as removeObserver(observer, name, object) asks for.
  bool selectedBy(const std::string& n, const HVValue& object) const {
    // An entry that observes every name has an empty name of its own, so asking to remove "A"
    // leaves it in place; only an empty n selects it.
    if (!n.empty() && n != name) return false;
    if (object.isNone()) return true;
    if (object.isObject()) return objectIsRef && objectId == object.object().get();
    return !anyObject && !objectIsRef && value == object;
  }
};

HVNotificationCenter::HVNotificationCenter() = default;
HVNotificationCenter::~HVNotificationCenter() = default;

HVNotificationCenter* HVNotificationCenter::defaultCenter() {
  // The reference is leaked on purpose of lifetime: the center is never destroyed, so code running
  // in static destructors can still reach it.
  static HVNotificationCenter* const center = HVMake<HVNotificationCenter>().leak();
  return center;
}

void HVNotificationCenter::add(std::shared_ptr<Entry> e, HVObject* observer, const std::string& name,
                               const HVValue& object) {
  if (!observer) return;
  e->observer = observer;
  e->observerId = observer;
  e->name = name;
  if (!object.isNone()) {
    e->anyObject = false;
    if (object.isObject()) {
      e->objectIsRef = true;
      e->objectRef = HVWeak<HVObject>(object.object().get());
      e->objectId = object.object().get();
    } else {
      e->value = object;
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
    // Only expired() under the lock: a strong reference dropped here could run
  // a destructor that calls back into the center.
  std::erase_if(entries_, [](const std::shared_ptr<Entry>& x) { return x->observer.expired(); });
  entries_.push_back(std::move(e));
}

void HVNotificationCenter::addObserver(HVObject* observer, const HVSelector& sel, const std::string& name,
                                       const HVValue& object) {
  auto e = std::make_shared<Entry>();
  e->useSelector = true;
  e->sel = sel;
  add(std::move(e), observer, name, object);
}

void HVNotificationCenter::addObserver(HVObject* observer, Callback fn, const std::string& name,
                                       const HVValue& object) {
  auto e = std::make_shared<Entry>();
  e->fn = std::move(fn);
  add(std::move(e), observer, name, object);
}

HVRef<HVObject> HVNotificationCenter::addObserverForName(const std::string& name, const HVValue& object,
                                                         Callback fn) {
  // The token is a bare object that serves as the observer. The center holds it weakly, so
  // dropping the last reference ends the observation.
  auto token = HVMake<HVObject>();
  addObserver(token.get(), std::move(fn), name, object);
  return token;
}

void HVNotificationCenter::removeObserver(HVObject* observer) {
  // Declared before the lock, so it is destroyed after it: the mutex is free again when the
  // callbacks' captures are torn down.
  std::vector<std::shared_ptr<Entry>> dead;
  std::lock_guard<std::mutex> lock(mutex_);
  takeIf(dead, [&](const Entry& e) { return e.observerId == observer; });
}

void HVNotificationCenter::removeObserver(HVObject* observer, const std::string& name, const HVValue& object) {
  std::vector<std::shared_ptr<Entry>> dead;
  std::lock_guard<std::mutex> lock(mutex_);
  takeIf(dead, [&](const Entry& e) { return e.observerId == observer && e.selectedBy(name, object); });
}

template <class Pred>
void HVNotificationCenter::takeIf(std::vector<std::shared_ptr<Entry>>& out, Pred pred) {
  // Callbacks hold captures whose destructors may come back to the center:
  // the caller destroys the entries after it has unlocked.
  for (auto& e : entries_) {
    if (!pred(*e)) continue;
    // Set on the shared Entry, so a post that copied this pointer earlier sees it before its next
    // call.
    e->removed = true;
    out.push_back(std::move(e));
  }
  // The moved-from pointers are null now; erasing them closes the gaps and keeps the remaining
  // entries in the order they were added.
  std::erase(entries_, nullptr);
}

void HVNotificationCenter::post(const std::string& name, const HVValue& object, const HVDictionary& userInfo) {
  post(HVNotification::notification(name, object, userInfo));
}

void HVNotificationCenter::post(const HVRef<HVNotification>& notification) {
  if (!notification) return;
  // A snapshot: observers added while this post runs are not called for it.
  std::vector<std::shared_ptr<Entry>> matching;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& e : entries_)
      if ((e->name.empty() || e->name == notification->name()) && e->matchesObject(notification->object()))
        matching.push_back(e);
  }
  for (const auto& e : matching) {
    if (e->removed) continue;
    // This strong reference keeps the observer alive through its own callback, even if the
    // callback drops the last other one.
    HVRef<HVObject> observer = e->observer.lock();
    if (!observer) continue;
    if (e->useSelector)
      observer->perform(e->sel, HVValue(notification));
    else if (e->fn)
      e->fn(*notification);
  }
}
