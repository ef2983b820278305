// Brimwork's main function: the application's directory in the build is its
// bundle; the rest is the layer's application main.
#include <filesystem>
#include <system_error>

#include "core/EditManagerApplication.h"
#include "panelor/HVApplication.h"
#include "panelor/backend/sdl/HVSDLServer.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVProcessInfo.h"
#include "projects/FileEditor.h"

int main(int argc, const char* argv[]) {
  HVProcessInfo::setArguments(argc, argv);
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) HVBundle::setMainBundlePath(self.parent_path().string());
  // Referencing the class keeps the core library, and its classes, linked in.
  (void)EditManagerApplication::staticClass();
  // The controller reaches the documents through these.
  BWInstallDocuments();
  // On a desktop the SDL window server, else the headless one.
  HVRegisterSDLWindowServer();
  int status = HVApplicationMain(argc, argv);
  // Windows go while the window server is still there.
  HVApplication::releaseSharedApplication();
  return status;
}
