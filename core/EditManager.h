// EditManager: Brimwork's central controller and the application's
// delegate. The main interface file makes it; making it sets the tab width,
// creates the preferences (which registers the factory defaults), vends the
// services for external editors and subscribes to the notifications it
// follows. The tables of documents and windows start empty here.
#pragma once

#include <string>
#include <vector>

#include "core/Preferences.h"
#include "panelor/HVApplication.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVConnection.h"
#include "plinthar/HVNotification.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVValue.h"

class HVProtocol;

// The protocol the services for external editors are vended with.
const HVProtocol& BWDOServicesProtocol();
// What the debugger may call on the controller through its view name.
const HVProtocol& BWViewDisplayProviderProtocol();

class EditManager : public HVObject, public HVApplicationDelegate {
  HV_CLASS(EditManager, HVObject)
 public:
  EditManager();
  ~EditManager() override;

  // Start-up of the controller, once (interface files call it through
  // awakeFromGxf; code that makes one itself calls it directly).
  void init();
  void awakeFromGxf() { init(); }
  bool isInitialized() const { return initialized_; }

  Preferences* preferences() const { return preferences_.get(); }
  HVConnection* servicesConnection() const { return connection_.get(); }
  // Gives up the vended name (the connection holds the controller as its
  // root, so this also lets the controller go; tests).
  void closeConnections();

  // The edit clock.
  int currentTime() const { return currentTime_; }
  int nextTime() { return ++currentTime_; }

  const HVDictionary& fileEditorTable() const { return canonicalNameToFileEditor_; }
  const HVArray& editorList() const { return editorList_; }
  const HVArray& tornOffWindows() const { return tornOffWindows_; }
  const HVArray& killRing() const { return killRing_; }
  int killRingTop() const { return killRingTop_; }
  int killRingMax() const { return killRingMax_; }

  // Application delegate.
  void applicationWillFinishLaunching(HVApplication* app) override;
  void applicationDidFinishLaunching(HVApplication* app) override;
  bool applicationOpenFile(HVApplication* app, const std::string& path) override;
  void applicationDidBecomeActive(HVApplication* app) override;

  // The Info menu's action: shows the Info panel.
  void info(HVObject* sender);

  // The debugger's news of its program's state; nothing to do.
  void inferiorStateChanged(int state) {}

  // Notification handlers.
  void fileOperationCompleted(HVNotification* n);
  void projectWasModified(HVNotification* n);
  void windowWillClose(HVNotification* n);

 private:
  bool initialized_ = false;
  HVDictionary canonicalNameToFileEditor_;
  HVArray editorList_;
  HVArray killRing_;
  int killRingTop_ = 29;
  int killRingMax_ = 30;
  int currentTime_ = 0;
  HVRef<Preferences> preferences_;
  HVDictionary externallyEditedFiles_;
  HVArray tornOffWindows_;
  HVRef<HVConnection> connection_;
};
