/*
 * Saving is delegated to the external editor by selector, while renaming is done directly on disk;
 * both report failure with an alert and a false result.
 */
#include "core/File.h"

#include <exception>

#include "core/BWAlerts.h"
#include "core/BWFileUtils.h"
#include "plinthar/HVException.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVLog.h"

HV_CLASS_DEFINE(File, {"fileName", HVMethodOf(&File::fileName)}, {"docEdited", HVMethodOf(&File::docEdited)},
                {"attemptToSave", HVMethodOf(&File::attemptToSave)})

bool File::attemptToSave() {
  try {
    // A missing editor raises here so that it takes the same route as a failed save: log, alert,
    // cleared state, false.
    if (!externalEditor_) throw HVException("BWNoEditor", "the editor is gone");
    externalEditor_->perform(HVSelector("saveFile:"), HVValue(fileName_));
    return true;
  } catch (const std::exception&) {
    HVLog("exception raised while trying to save %@ externally", fileName_);
    BWRunAlertPanel(nullptr, "Error, unable to save %@.", nullptr, nullptr, nullptr, fileName_);
    externalEditor_ = HVRef<HVObject>();
    docEdited_ = false;
    return false;
  }
}

bool File::renameTo(const std::string& newName, bool) {
  std::string dir = fileName_;
  std::size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? std::string() : dir.substr(0, slash);
  // With fileName_ "/a/b.c" and newName "d.c", dir is "/a" and target "/a/d.c"; a path without a
  // slash gives just the new name.
  std::string target = dir.empty() ? newName : dir + "/" + newName;
  auto& fm = HVFileManager::defaultManager();
  if (fm.attributesOfItemAtPath(target, false)) {
    BWRunAlertPanel(nullptr, "File %@ already exists.", "OK", nullptr, nullptr, newName);
    return false;
  }
  if (!fm.movePath(fileName_, target)) {
    BWRunAlertPanel(nullptr, "Unable to rename file to %@.", "OK", nullptr, nullptr, newName);
    return false;
  }
  ZRResetFilePresenceTable();
  // Changed only after the move succeeded, so a refused rename leaves the object naming the
  // existing file.
  fileName_ = target;
  return true;
}
