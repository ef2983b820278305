#include "core/EditManager.h"

#include "bwproject/BWProjectKeys.h"
#include "core/BWDefaults.h"
#include "core/BWGlobals.h"
#include "core/BWInfo.h"
#include "core/BundleHost.h"
#include "core/EditManagerApplication.h"
#include "core/BWFileUtils.h"
#include "panelor/HVWindow.h"
#include "panelor/HVWorkspace.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVProtocol.h"


HV_CLASS_DEFINE(EditManager,
                {"info:", HVMethodOf(&EditManager::info)},
                {"inferiorStateChanged:", HVMethodOf(&EditManager::inferiorStateChanged)},
                {"awakeFromGxf", HVMethodOf(&EditManager::awakeFromGxf)},
                {"currentTime", HVMethodOf(&EditManager::currentTime)},
                {"nextTime", HVMethodOf(&EditManager::nextTime)},
                {"fileOperationCompleted:", HVMethodOf(&EditManager::fileOperationCompleted)},
                {"projectWasModified:", HVMethodOf(&EditManager::projectWasModified)},
                {"windowWillClose:", HVMethodOf(&EditManager::windowWillClose)})

const HVProtocol& BWDOServicesProtocol() {
  static const HVProtocol& p = HVProtocol::declare(
      "BrimworkDOServices",
      {"makeNewConnection:sender:", "openProjectNamed:", "openSubProjectsForDir:", "fileForPath:",
       "editor:didOpenFile:", "editor:didModifyFile:", "editor:didSaveFile:", "editor:didCloseFile:",
       "editorWillTerminate:", "showKey:andSelectFiles:", "addFile:forKey:toProjectDirectory:",
       "addPathList:key:toProject:", "setApplicationClass:", "setApplicationClass:inProjectDirectory:"});
  return p;
}

const HVProtocol& BWViewDisplayProviderProtocol() {
  static const HVProtocol& p = HVProtocol::declare(
      "ViewDisplayProvider", {"lineChangedForThread:inFile:atStartLine:toEndLine:", "inferiorStateChanged:"});
  return p;
}

EditManager::EditManager() = default;

EditManager::~EditManager() {
  HVNotificationCenter::defaultCenter()->removeObserver(this);
  if (auto* ws = HVWorkspace::sharedWorkspace()) ws->notificationCenter()->removeObserver(this);
  if (connection_) connection_->invalidate();
}

void EditManager::init() {
  if (initialized_) return;
  initialized_ = true;

  canonicalNameToFileEditor_.clear();
  externallyEditedFiles_.clear();
  tornOffWindows_.clear();
  editorList_.clear();
  killRing_.clear();
  killRing_.reserve(30);
  killRingTop_ = 29;
  killRingMax_ = 30;

  ZRTabWidth = getDefaultIntValue("tabStopChars");
  if (ZRTabWidth < 1) ZRTabWidth = 8;

  // Without it start-up goes on; every question for it answers empty.
  preferences_ = Preferences::create();

  connection_ = HVMake<HVConnection>();
  connection_->setRootObject(HVRef<HVObject>(this), &BWDOServicesProtocol());
  if (!connection_->registerName("BrimworkDOServices"))
    HVLog("Couldn't register the name BrimworkDOServices; external editors cannot reach Brimwork");

  HVNotificationCenter* center = HVNotificationCenter::defaultCenter();
  // The workspace posts on its own center, with itself as object.
  if (auto* ws = HVWorkspace::sharedWorkspace())
    ws->notificationCenter()->addObserver(this, HVSelector("fileOperationCompleted:"),
                                          HVWorkspaceDidPerformFileOperationNotification, HVValue(ws));
  center->addObserver(this, HVSelector("projectWasModified:"), BWProjectDidChangeNotification);
  center->addObserver(this, HVSelector("windowWillClose:"), HVWindowWillCloseNotification);
}

void EditManager::closeConnections() {
  if (!connection_) return;
  HVRef<HVConnection> c = std::move(connection_);
  c->invalidate();
}

void EditManager::applicationWillFinishLaunching(HVApplication*) {
  if (EditManagerApplication* brimwork = EditManagerApplication::shared()) brimwork->bundleHost().initBWBundles();
}

void EditManager::applicationDidFinishLaunching(HVApplication*) {
  // The index-server link (AutoPSConnect) and the open-projects window
  // (ShowLoadedProjects) come with their subsystems.
}

void EditManager::applicationDidBecomeActive(HVApplication*) {
  // Files changed behind our back: what we know of their presence is stale.
  if (ZRDidFileSystemChange()) ZRResetFilePresenceTable();
}

bool EditManager::applicationOpenFile(HVApplication*, const std::string&) {
  // Opening files and projects comes with the documents; the request is taken.
  return true;
}

void EditManager::info(HVObject* sender) { BWInfo::sharedInfo()->showInfoPanel(sender); }

void EditManager::fileOperationCompleted(HVNotification*) { ZRResetFilePresenceTable(); }

void EditManager::projectWasModified(HVNotification*) {}

void EditManager::windowWillClose(HVNotification* n) {
  if (!n) return;
  if (!n->object().isObject()) return;
  HVObject* window = n->object().object().get();
  std::erase_if(tornOffWindows_, [&](const HVValue& v) { return v.isObject() && v.object().get() == window; });
}
