// The controller's link to the index server: at most one connection, made
// on demand and made again after the server died; the server's progress
// callbacks routed to the project window of the project concerned (source
// callbacks on the next pass of the run loop, never inside the call that
// brought them); the death of the connection told to every window and,
// unless the application quits or the server was asked to go, to the user.
#pragma once

#include <string>

#include "core/services/BWIndexLinkServices.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVObject.h"


class ProjectServerLink : public HVObject {
  HV_CLASS(ProjectServerLink, HVObject)
 public:
  ProjectServerLink() = default;
  explicit ProjectServerLink(BWIndexLinkHost* host) : host_(host) {}

  // The server's proxy; with connect, reaches (or starts) the server first
  // when none is held. A failed connection is told to the user once.
  HVDistantObject* getQvServer(bool connect);
  HVDistantObject* getQvServer() { return getQvServer(false); }
  // Connects when needed and asks the server to end; its death that
  // follows is not told to the user.
  void doKillProjectServer();
  void updateEditors();
  BWIndexLinkWindow* editorForProject(HVObject* project);
  BWIndexLinkWindow* editorForModule(HVObject* source);
  static HVRef<HVObject> topLevelProjectForQvProject(HVObject* project);
  void notifyUserOfProjectServerLoss();
  bool killingProjectServer() const { return killing_; }

  // The server delegate protocol.
  void handleConnectionDeath(const HVValue& proxy);
  void errorFromQvServer(const HVValue& text);
  void warningFromQvServer(const HVValue& text);
  void sourcesDidLoad(const HVValue& pathsErrorsProject);
  void projectDidLoad(const HVValue& projectErrors);
  void sourceWillLoad(const HVValue& source);

  // Deferred halves of the source callbacks (run-loop performs).
  void deferredSourceWillLoad(const HVValue& source);
  void deferredSourcesDidLoad(const HVValue& record);
  void deferredProjectDidLoad(const HVValue& a);
  void deferredNotifyLoss(const HVValue&) { notifyUserOfProjectServerLoss(); }
  void deferredUpdateEditors(const HVValue&) { updateEditors(); }

 private:
  BWIndexLinkHost* host_ = nullptr;
  HVRef<HVDistantObject> qvServer_;
  bool killing_ = false;
  bool toldConnectionFailure_ = false;
  int pendingSources_ = 0;  // deferred source reports not yet handed on
};
