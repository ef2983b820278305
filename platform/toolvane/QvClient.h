// The client side of the index server: connecting (starting the server
// when this user has none), the delegate that hears progress and the
// death of the connection, and the base of asynchronous query handlers.
#pragma once

#include <string>

#include "plinthar/HVClass.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVValue.h"

// The server's proxy, or nil when it cannot be reached (or, for this host,
// started) in time. Only the server delegate protocol of delegate is
// vended to the server; when the connection dies the delegate is sent
// handleConnectionDeath: with the dead proxy. host empty: this host. A
// server on another host must be running already. Raises nothing.
HVRef<HVDistantObject> connectToQvServer(HVObject* delegate, const std::string& host, int reserved, bool debugging);

// The server program started for this host: $TOOLVANE_SERVER, else
// "toolvane-server" beside the running program.
std::string QvServerProgramPath();

// What stands for the delegate at the server: it answers only the server
// delegate protocol and passes each call on to the delegate while that lives.
class QvServerDelegateForwarder : public HVObject {
  HV_CLASS(QvServerDelegateForwarder, HVObject)
 public:
  QvServerDelegateForwarder() = default;
  explicit QvServerDelegateForwarder(HVObject* delegate) : delegate_(delegate) {}
  void handleConnectionDeath(const HVValue& proxy) { pass("handleConnectionDeath:", proxy); }
  void errorFromQvServer(const HVValue& v) { pass("errorFromQvServer:", v); }
  void warningFromQvServer(const HVValue& v) { pass("warningFromQvServer:", v); }
  void sourcesDidLoad(const HVValue& v) { pass("sourcesDidLoad:withErrors:inProject:", v); }
  void projectDidLoad(const HVValue& v) { pass("projectDidLoad:withErrors:", v); }
  void sourceWillLoad(const HVValue& v) { pass("sourceWillLoad:", v); }
  // Keeps itself alive until the connection dies.
  void watch(const HVRef<HVDistantObject>& proxy);

 private:
  void pass(const char* sel, const HVValue& v);
  HVWeak<HVObject> delegate_;
  HVRef<HVObject> self_;
};

// The base of objects that take the answer of performQuery:notifying:.
// The server calls one of the three, once; all are one-way.
class QvRequestHandler : public HVObject {
  HV_CLASS(QvRequestHandler, HVObject)
 public:
  QvRequestHandler();
  virtual void requestResultedIn(const HVArray& symbols) {}
  virtual void requestWasAborted() {}
  virtual void requestHadError(const HVValue& error) {}
  // Whether an answer is still awaited.
  bool isActive() const { return active_; }
  void setActive(bool f) { active_ = f; }

  // What the server calls.
  void resulted(const HVArray& a) { active_ = false, requestResultedIn(a); }
  void aborted() { active_ = false, requestWasAborted(); }
  void failed(const HVValue& e) { active_ = false, requestHadError(e); }

 private:
  bool active_ = false;
};
