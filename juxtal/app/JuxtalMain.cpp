// Juxtal's main function: the application's directory in the build is its
// bundle; the application controller is the delegate; the command line's
// comparison opens once launching is done.
#include <filesystem>
#include <system_error>

#include "juxtal/ui/DiffAppController.h"
#include "panelor/HVApplication.h"
#include "panelor/backend/sdl/HVSDLServer.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVProcessInfo.h"

int main(int argc, const char* argv[]) {
  HVProcessInfo::setArguments(argc, argv);
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) HVBundle::setMainBundlePath(self.parent_path().string());
  // On a desktop the SDL window server, else the headless one.
  HVRegisterSDLWindowServer();
  int status = 0;
  {
    HVApplication* app = HVApplication::sharedApplication();
    auto controller = HVMake<juxtal::ui::DiffAppController>();
    juxtal::ui::setDiffController(controller.get());
    app->setDelegate(controller.get());
    app->setMainMenu(controller->makeMainMenu());
    app->run();
    juxtal::ui::setDiffController(nullptr);
  }
  // Windows go while the window server is still there.
  HVApplication::releaseSharedApplication();
  return status;
}
