// What the index-server link needs of the controller and of the project
// windows: the link lives with find and index, below the windows and the
// controller, so it reaches them only through these interfaces; the
// application installs the implementations at start-up.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "plinthar/HVObject.h"
#include "plinthar/HVValue.h"

// Indexing notifications (the state ones with the project controller as
// object; the death one without).
inline constexpr const char* BWProjectDidBeginIndexingNotification = "Project Did Begin Indexing";
inline constexpr const char* BWProjectDidFinishIndexingNotification = "Project Did Finish Indexing";
inline constexpr const char* BWProjectDidLoseIndexingNotification = "Project Did Lose Indexing";
inline constexpr const char* BWProjectServerDiedNotification = "ProjectServer Died";

// A project window as the link sees it.
class BWIndexLinkWindow {
 public:
  virtual ~BWIndexLinkWindow() = default;
  // The window's root project at the server, or null while none is open.
  virtual HVObject* getQvProject() = 0;
  // The connection to the server has died: forget everything it handed out.
  virtual void senderIsInvalid(HVObject* proxy) = 0;
  virtual void revert() = 0;
  // Progress of indexing, for the window's status field, message line and
  // Indexer panel.
  virtual void sourceWillLoad(HVObject* source) = 0;
  virtual void sourcesDidLoad(const HVArray& paths, const HVArray& errors) = 0;
  virtual void projectDidLoad(HVObject* project, const HVArray& errors) = 0;
};

// The controller as the link sees it.
class BWIndexLinkHost {
 public:
  virtual ~BWIndexLinkHost() = default;
  // The open project windows, oldest first.
  virtual std::vector<BWIndexLinkWindow*> editorList() = 0;
  // The application is quitting.
  virtual bool terminating() = 0;
  virtual bool debugging() = 0;
  // The default ProjectServerRemoteHostname ("" for this host).
  virtual std::string remoteHostname() = 0;
  // An alert without a title and with the one button "OK"; message is the
  // alert's text as it stands, never a format.
  virtual void alert(const std::string& message) = 0;
  // The server went away: the symbol find drops its shared query and the
  // Find panels stop their finds as failed.
  virtual void projectServerDied() = 0;
};

// What a project window asks of the link: the server's proxy, reached (or
// started) first when connect is set. Installed by the application; empty
// functions mean no index server is available.
struct BWIndexServerAccess {
  std::function<HVObject*(bool connect)> getQvServer;
  // Asks the server to end (starting it first when needed); its death
  // that follows is not told to the user.
  std::function<void()> doKillProjectServer;
};
BWIndexServerAccess& BWIndexServer();

// The Indexer panel as the project window sees it: the window passes the
// server's progress on and asks it for the counts its texts carry.
class BWIndexerPanel {
 public:
  virtual ~BWIndexerPanel() = default;
  virtual void showStatus(const std::string& text) = 0;
  virtual void sourceWillLoad(const std::string& fileName) = 0;
  virtual void sourcesDidLoad(const HVArray& paths, const HVArray& errors) = 0;
  virtual void projectDidLoad(const HVArray& errors) = 0;
  // The panel is indexing one file (not the whole project).
  virtual bool indexingSingleFile() = 0;
  // The text with the error and warning counts of the messages held.
  virtual std::string expandMessageWithWarnings(const std::string& text) = 0;
};
