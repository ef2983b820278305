// Heaplens's main function: `Heaplens [PROGRAM ARGS...]`. The application's
// directory in the build is its bundle; a program given on the command line
// is started under inspection once the application has launched.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "heaplens/app/Heaplens.h"
#include "panelor/HVApplication.h"
#include "panelor/backend/sdl/HVSDLServer.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVProcessInfo.h"

int main(int argc, const char* argv[]) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) HVBundle::setMainBundlePath(self.parent_path().string());
  // The program's own arguments are its own: none of them is a default of ours.
  std::vector<std::string> program(argv + 1, argv + argc);
  if (!program.empty() && program[0] == "--") program.erase(program.begin());
  Heaplens::setLaunchArguments(program);
  (void)Heaplens::staticClass();
  HVRegisterSDLWindowServer();
  int status = HVApplicationMain(1, argv);
  HVApplication::releaseSharedApplication();
  return status;
}
