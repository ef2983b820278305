// EditManagerApplication: Brimwork's application object. Its first run
// decides the debug mode, installs the merged key bindings and vends the
// controller to the debugger; it counts and guards modal loops, reports
// uncaught exceptions in an alert, and gives the icons shown for files.
#pragma once

#include <memory>
#include <string>

#include "dps/HVImage.h"
#include "panelor/HVApplication.h"
#include "plinthar/HVConnection.h"
#include "plinthar/HVValue.h"

class BundleHost;
class EditManager;

class EditManagerApplication : public HVApplication {
  HV_CLASS(EditManagerApplication, HVApplication)
 public:
  EditManagerApplication();
  ~EditManagerApplication() override;

  // The shared application when it is Brimwork's, else null.
  static EditManagerApplication* shared();
  EditManager* editManager() const;

  // The workspace object, none when the default NoWorkspace is true or no
  // workspace is linked in.
  static HVObject* workspace();

  // The first run's steps happen once per process; tests of them start over.
  static void resetFirstRunForTesting();

  void run() override;
  int doModalLoop(HVModalSession* session, bool peek) override;
  int modalDepth() const { return modalDepth_; }
  bool debugging() const { return amDebugging_; }
  void reportException(const HVException& e) override;

  // The Hide menu command: the application steps back (its panels go out).
  void hide(HVObject* sender);

  void setDebugIcon();
  HVValue loadDictionaryAtPath(const std::string& path);
  void loadKeyBindingDictionary();

  // The name the debugger-view connection was registered under (empty
  // when it was not made).
  const std::string& debuggerViewName() const { return gdbName_; }
  HVConnection* debuggerViewConnection() const { return gdbConnection_.get(); }

  HVRef<HVImage> getDocImage();
  HVRef<HVImage> imageForFileName(const std::string& path);
  HVRef<HVImage> editedImageForFileName(const std::string& path);

  // The plug-in host (made on first use).
  BundleHost& bundleHost();

  HVArray* configMgrs() { return &configMgrs_; }
  HVArray* inspectorPanelControllers() { return &inspectorPanelControllers_; }
  HVArray* preferencesPanelControllers() { return &preferencesPanelControllers_; }

 private:
  void registerDebuggerView();

  int modalDepth_ = 0;
  bool amDebugging_ = false;
  HVArray configMgrs_;
  HVArray inspectorPanelControllers_;
  HVArray preferencesPanelControllers_;
  std::string gdbName_;
  HVRef<HVConnection> gdbConnection_;
  std::unique_ptr<BundleHost> bundleHost_;
};

// The icon of a file with unsaved changes: the icon with its opaque pixels
// darkened by black at a third, transparent pixels left as they are.
HVRef<HVImage> BWEditedImage(HVImage* icon);
