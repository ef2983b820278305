/*
 * Holds the connection to the projectServer process and passes what it reports to the window that
 * shows the project. Calls from the server come in through the selector table at the end, with
 * several arguments packed into one array. Source reports are queued on the run loop and counted
 * in pendingSources_; their deferred halves find the window and hand the report on. When the
 * connection dies the proxy is dropped, and the next getQvServer(true) connects anew.
 */
#include "find/ProjectServerLink.h"

#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNotification.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVSelector.h"
#include "toolvane/QvClient.h"

namespace {

void later(HVObject* target, const char* selector, const HVValue& arg = {}) {
  HVRunLoop* loop = HVRunLoop::currentRunLoop();
  // Cancelling an equal request first makes repeated calls in one pass end in a single perform.
  // Source reports do not go through here, because each one has to arrive.
  loop->cancelPreviousPerformRequests(target, selector, arg);
  loop->performSelector(target, selector, arg, 0);
}

HVObject* objectOf(const HVValue& v) { return v.isObject() ? v.object().get() : nullptr; }

}  // namespace

HVDistantObject* ProjectServerLink::getQvServer(bool connect) {
  if (!qvServer_ && connect) {
    const std::string host = host_->remoteHostname();
    qvServer_ = connectToQvServer(this, host, 0, host_->debugging());
    if (qvServer_) {
      toldConnectionFailure_ = false;
      // Deferred, so that the windows revert after the caller has its proxy.
      later(this, "deferredUpdateEditors:");
    } else if (!toldConnectionFailure_) {
      // Said once until a connection succeeds again; later attempts are quiet.
      toldConnectionFailure_ = true;
      host_->alert(host.empty() ? "The projectServer process could not be started or reached."
                                : "The projectServer process on " + host + " could not be reached.");
    }
  }
  return qvServer_.get();
}

void ProjectServerLink::doKillProjectServer() {
  HVDistantObject* server = getQvServer(true);
  if (!server) return;
  // Set before the request, since the connection may die while it is being made and
  // handleConnectionDeath() reads the flag.
  killing_ = true;
  try {
    server->perform("shutdown:", HVValue(HVRef<HVObject>(this)));
  } catch (const HVException& e) {
    HVLog("shutdown of the projectServer: %@", e.reason());
  }
}

void ProjectServerLink::updateEditors() {
  for (BWIndexLinkWindow* w : host_->editorList()) w->revert();
}

BWIndexLinkWindow* ProjectServerLink::editorForProject(HVObject* project) {
  if (!project) return nullptr;
  BWIndexLinkWindow* found = nullptr;
  // There is no early exit: if two windows show the project, the last in the list is taken.
  for (BWIndexLinkWindow* w : host_->editorList())
    if (HVObject* p = w->getQvProject(); p && HVDistantObject::isEqualInSameTask(p, project)) found = w;
  return found;
}

BWIndexLinkWindow* ProjectServerLink::editorForModule(HVObject* source) {
  if (!source) return nullptr;
  // Asking the source can raise an exception, which counts as finding no window.
  try {
    HVRef<HVObject> top = source->perform("toplevelProject").object();
    return editorForProject(top.get());
  } catch (const HVException&) {
    return nullptr;
  }
}

HVRef<HVObject> ProjectServerLink::topLevelProjectForQvProject(HVObject* project) {
  HVRef<HVObject> p(project);
  try {
    // Climbs owner by owner: from C in B in A it returns A, and if asking B raises, it returns B,
    // the last project reached.
    while (p) {
      HVValue up = p->perform("owningSuperProject");
      if (!up.isObject() || !up.object()) break;
      p = up.object();
    }
  } catch (const HVException&) {
  }
  return p;
}

void ProjectServerLink::notifyUserOfProjectServerLoss() {
  host_->alert("The connection to the projectServer process was lost. Use the Index command in the Project menu to "
               "restart it.");
}

void ProjectServerLink::handleConnectionDeath(const HVValue& proxy) {
  HVObject* dead = objectOf(proxy);
  // The windows hear of the death while qvServer_ still holds its reference.
  for (BWIndexLinkWindow* w : host_->editorList()) w->senderIsInvalid(dead);
  // killing_ is read here before it is cleared, so a requested end stays quiet and the next
  // unexpected one is told.
  if (!host_->terminating() && !killing_) later(this, "deferredNotifyLoss:");
  killing_ = false;
  // Cleared before the host and the observers are told, so getQvServer() gives them null and not
  // the dead proxy.
  qvServer_ = nullptr;
  host_->projectServerDied();
  later(this, "deferredUpdateEditors:");
  HVNotificationCenter::defaultCenter()->post(HVNotification::notification(BWProjectServerDiedNotification));
}

void ProjectServerLink::errorFromQvServer(const HVValue& text) { host_->alert(text.isString() ? text.stringValue() : ""); }

void ProjectServerLink::warningFromQvServer(const HVValue& text) {
  host_->alert(text.isString() ? text.stringValue() : "");
}

void ProjectServerLink::projectDidLoad(const HVValue& a) {
  // The server reports its sources before the project; while their
  // deferred reports wait, the project's waits behind them, so that the
  // window's "Done" comes last and carries every source's counts.
  if (pendingSources_ > 0) {
    // Performs queued with the same delay are relied on to run in order: with two source reports
    // waiting, this one runs third.
    HVRunLoop::currentRunLoop()->performSelector(this, "deferredProjectDidLoad:", a, 0);
    return;
  }
  deferredProjectDidLoad(a);
}

void ProjectServerLink::deferredProjectDidLoad(const HVValue& a) {
  if (!a.isArray() || a.array().empty()) return;
  HVObject* project = objectOf(a.array()[0]);
  // Windows are matched by the topmost project, but the window is given the project that was
  // loaded.
  HVRef<HVObject> top = topLevelProjectForQvProject(project);
  if (BWIndexLinkWindow* w = editorForProject(top.get()))
    w->projectDidLoad(project, a.array().size() > 1 && a.array()[1].isArray() ? a.array()[1].array() : HVArray());
}

void ProjectServerLink::sourceWillLoad(const HVValue& source) {
  // Counted before queueing and uncounted at the start of the deferred half, even when no window
  // is found; a count left over would make projectDidLoad() defer every time.
  ++pendingSources_;
  HVRunLoop::currentRunLoop()->performSelector(this, "deferredSourceWillLoad:", source, 0);
}

void ProjectServerLink::deferredSourceWillLoad(const HVValue& source) {
  --pendingSources_;
  if (BWIndexLinkWindow* w = editorForModule(objectOf(source))) w->sourceWillLoad(objectOf(source));
}

void ProjectServerLink::sourcesDidLoad(const HVValue& a) {
  // The record holds only the keys whose values are there.
  HVDictionary record;
  // The array holds names, errors and project in that order; a shorter one just leaves out the
  // later keys.
  if (a.isArray()) {
    const HVArray& v = a.array();
    if (v.size() > 0 && v[0].isArray()) record["sourceNameList"] = v[0];
    if (v.size() > 1 && v[1].isArray()) record["errors"] = v[1];
    if (v.size() > 2 && v[2].isObject()) record["project"] = v[2];
  }
  ++pendingSources_;
  // A perform carries one argument, hence the record.
  HVRunLoop::currentRunLoop()->performSelector(this, "deferredSourcesDidLoad:", HVValue(std::move(record)), 0);
}

void ProjectServerLink::deferredSourcesDidLoad(const HVValue& record) {
  --pendingSources_;
  const HVDictionary d = record.isDictionary() ? record.dictionary() : HVDictionary();
  auto get = [&](const char* key) {
    auto it = d.find(key);
    return it == d.end() ? HVValue() : it->second;
  };
  // A record without a project finds no window, and the report ends here.
  if (BWIndexLinkWindow* w = editorForProject(objectOf(get("project")))) {
    const HVValue paths = get("sourceNameList"), errors = get("errors");
    w->sourcesDidLoad(paths.isArray() ? paths.array() : HVArray(), errors.isArray() ? errors.array() : HVArray());
  }
}

// The strings, not the method names, are what performSelector, later() and the server's calls go
// by, so both sides must agree on them.
HV_CLASS_DEFINE(ProjectServerLink, {"handleConnectionDeath:", HVMethodOf(&ProjectServerLink::handleConnectionDeath)},
                {"errorFromQvServer:", HVMethodOf(&ProjectServerLink::errorFromQvServer)},
                {"warningFromQvServer:", HVMethodOf(&ProjectServerLink::warningFromQvServer)},
                {"sourcesDidLoad:withErrors:inProject:", HVMethodOf(&ProjectServerLink::sourcesDidLoad)},
                {"projectDidLoad:withErrors:", HVMethodOf(&ProjectServerLink::projectDidLoad)},
                {"sourceWillLoad:", HVMethodOf(&ProjectServerLink::sourceWillLoad)},
                {"deferredSourceWillLoad:", HVMethodOf(&ProjectServerLink::deferredSourceWillLoad)},
                {"deferredSourcesDidLoad:", HVMethodOf(&ProjectServerLink::deferredSourcesDidLoad)},
                {"deferredProjectDidLoad:", HVMethodOf(&ProjectServerLink::deferredProjectDidLoad)},
                {"deferredNotifyLoss:", HVMethodOf(&ProjectServerLink::deferredNotifyLoss)},
                {"deferredUpdateEditors:", HVMethodOf(&ProjectServerLink::deferredUpdateEditors)})
