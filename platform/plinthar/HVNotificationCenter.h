// HVNotificationCenter: synchronous broadcast of notifications by name and
// posting object. Observers are held weakly and can come and go at any time,
// even during a post; delivery is on the posting thread. Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plinthar/HVClass.h"
#include "plinthar/HVNotification.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVSelector.h"
#include "plinthar/HVValue.h"

class HVNotificationCenter : public HVObject {
  HV_CLASS(HVNotificationCenter, HVObject)
 public:
  using Callback = std::function<void(const HVNotification&)>;

  HVNotificationCenter();
  ~HVNotificationCenter() override;
  // The process-wide center.
  static HVNotificationCenter* defaultCenter();

  // An empty name observes every name; a none object observes every poster.
  // An object reference is matched by identity (and not retained), any other
  // value by equality. The observer is held weakly: once it has gone it is
  // not called again.
  void addObserver(HVObject* observer, const HVSelector& sel, const std::string& name, const HVValue& object = {});
  void addObserver(HVObject* observer, Callback fn, const std::string& name, const HVValue& object = {});
  // Observes with a function only. The observation lasts as long as the
  // returned token lives (or until removeObserver(token)).
  [[nodiscard]] HVRef<HVObject> addObserverForName(const std::string& name, const HVValue& object, Callback fn);

  // Removes every observation of observer, or those for that name and
  // object (empty name and none object mean any). An observation removed
  // during a post is not called for the rest of that post.
  void removeObserver(HVObject* observer);
  void removeObserver(HVObject* observer, const std::string& name, const HVValue& object = {});

  // Calls every matching observer in the order they were added, on this
  // thread. An exception from an observer goes back to the poster.
  void post(const HVRef<HVNotification>& notification);
  void post(const std::string& name, const HVValue& object = {}, const HVDictionary& userInfo = {});

 private:
  struct Entry;
  void add(std::shared_ptr<Entry> e, HVObject* observer, const std::string& name, const HVValue& object);
  template <class Pred>
  void takeIf(std::vector<std::shared_ptr<Entry>>& out, Pred pred);

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Entry>> entries_;
};
