// Brimwork's main function: the application's directory in the build is its
// bundle; the rest is the layer's application main.
#include "bwscm/SCMController.h"
#include "core/BWJuxtalLink.h"
#include "core/EditManagerApplication.h"
#include "core/main/BrimworkBrowser.h"
#include "core/main/BrimworkIndex.h"
#include "core/main/BWInstallBuildRun.h"
#include "core/main/BWInstallFindText.h"
#include "core/main/BrimworkDebugger.h"
#include "find/FindMenu.h"
#include "panelor/HVApplication.h"
#include "panelor/backend/sdl/HVSDLServer.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVPath.h"
#include "projects/Editor+Services.h"
#include "projects/Editor.h"
#include "projects/FileEditor.h"

int main(int argc, const char* argv[]) {
  HVProcessInfo::setArguments(argc, argv);
  std::string self = HVProcessInfo::processInfo().executablePath();
  if (!self.empty()) HVBundle::setMainBundlePath(HVPathByDeletingLastComponent(self));
  // Referencing the class keeps the core library, and its classes, linked in.
  (void)EditManagerApplication::staticClass();
  // Source-control adaptors show their comparisons in Juxtal.
  SCMController::sharedInstance().setComparisonOpener(
      [](const std::string& a, const std::string& b, std::function<void()> whenDone) {
        return BWJuxtalLink::shared().compareFiles(a, b, std::move(whenDone));
      });
  // The controller reaches the documents through these.
  BWInstallDocuments();
  BWInstallProjects();
  HVRef<HVObject> index = BWInstallIndex();
  HVRef<HVObject> browserCommands = BWInstallBrowserCommands();
  BWInstallBuildRun();
  BWInstallDebugger();
  BWInstallFindText();
  // Plug-ins ask the front project window through these.
  BWInstallProjectWindowServices();
  // On a desktop the SDL window server, else the headless one.
  HVRegisterSDLWindowServer();
  // The Find menu acts through the simple Find panel once the menu is loaded.
  auto findMenu = HVMake<FindMenu>();
  HVRef<HVObject> findMenuObserver = HVNotificationCenter::defaultCenter()->addObserverForName(
      HVApplicationDidFinishLaunchingNotification, HVValue(),
      [menu = findMenu.get()](const HVNotification&) { menu->install(HVApplication::sharedApplicationIfAny()); });
  int status = HVApplicationMain(argc, argv);
  findMenuObserver = nullptr;
  findMenu = nullptr;
  // Windows go while the window server is still there.
  HVApplication::releaseSharedApplication();
  return status;
}
