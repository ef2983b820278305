/*
 * BWAutosaveDirectory picks a base directory, makes two levels below it and checks the result
 * before returning it. Each failure is logged and gives "", which a caller must take as having
 * nowhere to save.
 */
#include "core/BWStateDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "plinthar/HVFileManager.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPath.h"

std::string BWAutosaveDirectory() {
  std::string base;
  // A relative value is ignored like an unset one, since it would depend on the current directory.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      HVLog("No HOME: autosave files cannot be kept");
      return "";
    }
    base = HVPathByAppendingComponent(HVPathByAppendingComponent(home, ".local"), "state");
  }
  std::string brimwork = HVPathByAppendingComponent(base, "Brimwork");
  std::string dir = HVPathByAppendingComponent(brimwork, "autosave");
  HVFileError error;
  auto& fm = HVFileManager::defaultManager();
  if (!fm.createDirectoryAtPath(brimwork, true, 0700, &error) || !fm.createDirectoryAtPath(dir, true, 0700, &error)) {
    HVLog("Cannot make the autosave directory: %@", error.message);
    return "";
  }
  struct stat st {};
  // lstat does not follow a symbolic link, so a link standing in the directory's place is refused,
  // as is a directory owned by another user.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    HVLog("The autosave directory %@ is not the user's own directory", dir);
    return "";
  }
  // Closed to everyone else, whatever the umask left.
  if ((st.st_mode & 0777) != 0700) ::chmod(dir.c_str(), 0700);
  return dir;
}
