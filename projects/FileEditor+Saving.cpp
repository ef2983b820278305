// Saving, save as, save a copy, revert, rename, changes made by other
// programs, the timed autosave with its offer when the file is opened again,
// and the newline index of the last loads and saves. Every write is atomic
// (a temporary file beside the target, synced, renamed over it) and keeps
// the file's mode; text goes back in the encoding it was read in.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "core/BWFileUtils.h"
#include "core/BWJuxtalLink.h"
#include "core/BWStateDirectory.h"
#include "core/EditManager.h"
#include "panelor/HVApplication.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVSavePanel.h"
#include "panelor/text/HVRichText.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVRunLoop.h"
#include "projects/FileEditor.h"

namespace {

void post(const char* name, const std::string& path) { HVNotificationCenter::defaultCenter()->post(name, HVValue(path)); }

// The autosave file's name: the whole path, with "%" and "/" escaped, so
// that two documents never share one; a long path keeps its tail and a hash.
std::string escapedName(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '%') out += "%25";
    else if (c == '/') out += "%2F";
    else out += c;
  }
  if (out.size() <= 200) return out;
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : path) h = (h ^ c) * 1099511628211ull;
  return HVFormat("%@-%016llx", out.substr(out.size() - 160), static_cast<unsigned long long>(h));
}

}  // namespace

double FileEditor::modifyTimeForFile(const std::string& path) {
  if (path.empty()) return 0;
  auto attrs = HVFileManager::defaultManager().attributesOfItemAtPath(path, true);
  return attrs ? attrs->modificationDate.seconds : 0;
}

std::string FileEditor::autosavePathFor(const std::string& path) {
  if (path.empty()) return "";
  std::string dir = BWAutosaveDirectory();
  if (dir.empty()) return "";
  return HVPathByAppendingComponent(dir, "@" + escapedName(path) + "@");
}

std::string FileEditor::backupPath() {
  if (backupPath_.empty()) backupPath_ = autosavePathFor(fileName_);
  return backupPath_;
}

// --- Writing ------------------------------------------------------------------------

bool FileEditor::writeToFileName(const std::string& path) {
  if (txtObjects_.empty()) return false;
  if (loadFailed_ && path == fileName_) {
    BWRunAlertPanel(nullptr, "%@ could not be read when it was opened; Brimwork does not write over it.", "OK",
                    nullptr, nullptr, fileName_);
    return false;
  }
  if (rtf_) return writeRichText(path);
  std::u16string text = getFileAsString();
  if (!HVCanEncodeText(text, encoding_)) {
    int answer = BWRunAlertPanel(HVProcessInfo::processInfo().processName().c_str(), "Could not save file in %@ encoding.\nSave using Unicode?",
                                 "Yes", "No", nullptr, std::string(HVTextEncodingName(encoding_)));
    if (answer != HVAlertDefaultReturn) return false;
    encoding_ = HVTextEncoding::UTF8;
    byteOrderMark_ = false;
  }
  HVFileError error;
  if (!HVFileManager::defaultManager().writeAtomically(path, HVEncodeText(text, encoding_, byteOrderMark_),
                                                      std::nullopt, &error)) {
    HVLog("Cannot write %@: %@", path, error.message);
    return false;
  }
  return true;
}

namespace {

// A name beside `path` that nothing has: path + tag + a number.
std::string asideName(const std::string& path, const char* tag) {
  auto& fm = HVFileManager::defaultManager();
  for (int i = 0;; ++i) {
    std::string candidate = HVFormat("%@%@-%d-%d", path, tag, int(::getpid()), i);
    if (!fm.attributesOfItemAtPath(candidate, false)) return candidate;
  }
}

// Puts what was made at `made` in place of `path`: the old item moves aside
// first and is removed only once the new one stands; on failure the old
// one goes back.
bool swapIn(const std::string& made, const std::string& path) {
  auto& fm = HVFileManager::defaultManager();
  std::string old;
  if (fm.attributesOfItemAtPath(path, false)) {
    old = asideName(path, ".bwold");
    if (::rename(path.c_str(), old.c_str()) != 0) {
      fm.removePath(made);
      return false;
    }
  }
  if (::rename(made.c_str(), path.c_str()) != 0) {
    if (!old.empty()) ::rename(old.c_str(), path.c_str());
    fm.removePath(made);
    return false;
  }
  if (!old.empty()) fm.removePath(old);
  return true;
}

}  // namespace

bool FileEditor::writeRichText(const std::string& path) {
  auto& fm = HVFileManager::defaultManager();
  const HVAttributedString& text = *textStorage();
  bool attachments = getFileAsString().find(u'\uFFFC') != std::u16string::npos;
  bool isDirectory = false;
  bool exists = fm.fileExistsAtPath(path, &isDirectory);
  std::optional<std::uint32_t> mode;
  if (auto attrs = fm.attributesOfItemAtPath(path, true)) mode = attrs->permissions;
  if (attachments || rtfd_) {
    // The package is written whole beside the old one, then swapped in.
    std::string made = asideName(path, ".bwsave");
    std::string why;
    if (!fm.createDirectoryAtPath(made, false, 0755) || !HVRichText::writeRTFD(text, made, &why)) {
      HVLog("Cannot write %@: %@", path, why);
      fm.removePath(made);
      return false;
    }
    if (mode) fm.changePermissions(made, *mode | 0700);
    return swapIn(made, path);
  }
  std::string rtf = HVRichText::writeRTF(text);
  if (exists && isDirectory) {
    // A package becomes a flat file: the file is complete before the
    // package goes.
    std::string made = asideName(path, ".bwsave");
    if (!fm.writeAtomically(made, rtf, std::optional<std::uint32_t>(0644))) {
      fm.removePath(made);
      return false;
    }
    return swapIn(made, path);
  }
  HVFileError error;
  if (!fm.writeAtomically(path, rtf, std::nullopt, &error)) {
    HVLog("Cannot write %@: %@", path, error.message);
    return false;
  }
  return true;
}

bool FileEditor::saveAsFileName(const std::string& path) {
  bool own = path == fileName_;
  int compared = own ? compareToDisk("Save anyway") : 0;
  updateMovedBookMarks();
  if (compared == 1 || compared == 3) return false;
  post(BWFileWillSaveNotification, path);
  if (!writeToFileName(path)) {
    post(BWFileSaveDidFailNotification, path);
    BWRunAlertPanel(nullptr, "Unable to write file: %@.", "OK", nullptr, nullptr, path);
    return false;
  }
  auto& fm = HVFileManager::defaultManager();
  if (own) {
    // A copy written elsewhere leaves the document, its autosave and its
    // newline index as they were: it is still edited against its own file.
    removeBackupFile();
    lastFileSaveTime_ = currentTime();
    if (!isNewFile_ && statBuf_) {
      bool isDirectory = false;
      fm.fileExistsAtPath(path, &isDirectory);
      // An RTFD package must stay searchable by its owner.
      fm.changePermissions(path, (statBuf_->permissions | 0200 | (isDirectory ? 0100 : 0)) & 07777);
    }
    statBuf_ = fm.attributesOfItemAtPath(path, true);
    loadFailed_ = false;
    setDocumentEdited(false);
    isNewFile_ = false;
    fileToInitializeFrom_ = fileName_;
  }
  post(BWFileDidSaveNotification, path);
  if (own) {
    noteFileSaved(long(modifyTimeForFile(fileName_)));
  }
  return true;
}

bool FileEditor::save(HVTextView* sender) {
  if (!fileName_.empty() && !isNewFile_) return saveAsFileName(fileName_);
  return saveAs(sender);
}

bool FileEditor::saveAs(HVTextView*) {
  auto panel = HVMake<HVSavePanel>();
  if (panel->runModalForDirectory(isNewFile_ ? std::string() : directory(),
                                  isNewFile_ ? std::string() : HVLastPathComponent(fileName_)) != HVOKButton)
    return false;
  return saveAsPath(panel->filename());
}

bool FileEditor::saveAsPath(const std::string& path) {
  ZRResetFilePresenceTable();
  if (!setFileName(path)) return false;
  // The autosave file belongs to the old name.
  std::string oldBackup = backupPath_;
  backupPath_.clear();
  if (!oldBackup.empty()) HVFileManager::defaultManager().removePath(oldBackup);
  statBuf_ = HVFileManager::defaultManager().attributesOfItemAtPath(fileName_, true);
  bool ok = saveAsFileName(fileName_);
  if (EditManager* c = editManager()) c->reassociateFileEditor(this);
  return ok;
}

bool FileEditor::writeToFile(HVTextView*) {
  auto panel = HVMake<HVSavePanel>();
  if (panel->runModalForDirectory(directory(), "") != HVOKButton) return false;
  return saveAsFileName(panel->filename());
}

bool FileEditor::setFileName(const std::string& path) {
  std::string full = HVIsAbsolutePath(path)
                         ? path
                         : HVPathByAppendingComponent(HVFileManager::defaultManager().currentDirectoryPath(), path);
  std::string dir = HVPathByDeletingLastComponent(full);
  bool isDir = false;
  auto& fm = HVFileManager::defaultManager();
  if (!fm.fileExistsAtPath(dir, &isDir) || !isDir || !fm.isWritableFileAtPath(dir)) return false;
  fileName_ = ZRRealPath(full);
  TextDocument::setFileName(fileName_);
  fileToInitializeFrom_ = fileName_;
  return true;
}

bool FileEditor::renameTo(const std::string& newName, bool moveFile) {
  std::string old = fileName_;
  std::string target = HVPathByAppendingComponent(directory(), newName);
  auto& fm = HVFileManager::defaultManager();
  if (moveFile) {
    if (fm.attributesOfItemAtPath(target, false)) {
      BWRunAlertPanel(nullptr, "File %@ already exists.", "OK", nullptr, nullptr, newName);
      return false;
    }
    if (!fm.movePath(old, target)) {
      BWRunAlertPanel(nullptr, "Unable to rename file to %@.", "OK", nullptr, nullptr, newName);
      return false;
    }
  }
  ZRResetFilePresenceTable();
  if (setFileName(target)) {
    backupPath_.clear();
    if (EditManager* c = editManager()) c->reassociateFileEditor(this);
    return true;
  }
  if (moveFile) fm.movePath(target, old);
  return false;
}

// --- Revert and changes on disk ------------------------------------------------------------

bool FileEditor::doRevert(HVTextView* sender) {
  if (fileName_.empty()) {
    HVBeep();
    BWPrintf("%@", BWLocalized("No file to revert to."));
    return false;
  }
  auto& fm = HVFileManager::defaultManager();
  if (!fm.isReadableFileAtPath(fileName_)) {
    BWRunAlertPanel(nullptr, "File %@ no longer exists.", "OK", nullptr, nullptr, fileName_);
    return false;
  }
  if (BWRunAlertPanel(nullptr, "Do you want to revert changes to %@?", "Revert", "Cancel", nullptr, fileName_) !=
      HVAlertDefaultReturn)
    return false;
  loading_ = true;
  fileToInitializeFrom_ = fileName_;
  readFileInto(sender ? sender : anyTextObject());
  readOnly_ = isReadOnly(fileName_);
  removeBackupFile();
  internalTimeLoaded_ = currentTime();
  loading_ = false;
  setDocumentEdited(false);
  return true;
}

int FileEditor::compareToDisk(const std::string& defaultButton) {
  double known = statBuf_ ? statBuf_->modificationDate.seconds : 0;
  double now = modifyTimeForFile(fileName_);
  if (known == 0 || now == 0 || known == now) return 0;
  int answer = BWRunAlertPanel(nullptr, "%@ has been edited externally.", defaultButton.c_str(), "Cancel",
                               "Reload file from disk (your changes will be lost)", fileName_);
  if (answer == HVAlertDefaultReturn) return 2;
  if (answer == HVAlertAlternateReturn) return 1;
  checkForExternalFileModification_ = false;
  if (!doRevert(anyTextObject())) {
    // Not reloaded after all: the user cancelled.
    return 1;
  }
  return 3;
}

bool FileEditor::setDocumentEdited(bool flag) {
  if (loading_) return true;
  if (flag && !docEditedWithRespectToBackupFile_) {
    int interval = isDefaultTrue("AutosaveEnabled") ? getDefaultIntValue("AutosaveDelay") : -1;
    if (interval > 0 && !backupPath().empty()) {
      docEditedWithRespectToBackupFile_ = true;
      HVRunLoop::currentRunLoop()->performSelector(this, HVSelector("saveBackupFile:"), HVValue(), interval);
    }
  }
  if (flag != docEdited_ || checkForExternalFileModification_) {
    int answer = flag ? compareToDisk("Allow editing anyway") : 0;
    checkForExternalFileModification_ = false;
    if (answer == 1 || answer == 3) return false;
  }
  if (flag != docEdited_) {
    docEdited_ = flag;
    showEditedState();
    if (flag) post(BWFileDidChangeNotification, fileName_);
  }
  return docEdited_;
}

void FileEditor::showEditedState() {
  for (auto& v : txtObjects_)
    if (HVWindow* w = v->window()) w->setDocumentEdited(docEdited_);
}

// --- Autosave ------------------------------------------------------------------------------------

void FileEditor::saveBackupFile(HVObject*) {
  if (!docEditedWithRespectToBackupFile_) return;
  std::string path = backupPath();
  if (path.empty()) return;
  std::u16string text = getFileAsString();
  // Written in the document's own encoding when it can hold the text, so the
  // text comes back as it was; private to the user.
  HVTextEncoding enc = HVCanEncodeText(text, encoding_) ? encoding_ : HVTextEncoding::UTF8;
  HVFileError error;
  if (HVFileManager::defaultManager().writeAtomically(path, HVEncodeText(text, enc, byteOrderMark_), 0600, &error))
    docEditedWithRespectToBackupFile_ = false;
  else
    HVLog("Cannot write the autosave file %@: %@", path, error.message);
}

void FileEditor::cancelFutureAutosaves() {
  HVRunLoop::currentRunLoop()->cancelPreviousPerformRequests(this, HVSelector("saveBackupFile:"), HVValue());
}

void FileEditor::removeBackupFile() {
  if (backupPath_.empty()) backupPath_ = autosavePathFor(fileName_);
  if (backupPath_.empty()) return;
  docEditedWithRespectToBackupFile_ = false;
  HVFileManager::defaultManager().removePath(backupPath_);
  backupPath_.clear();
}

bool FileEditor::potentialBackupFileExists() {
  std::string backup = backupPath();
  if (backup.empty()) return false;
  double backupTime = modifyTimeForFile(backup);
  if (backupTime == 0 || backupTime <= modifyTimeForFile(fileName_)) return false;
  auto& fm = HVFileManager::defaultManager();
  auto a = fm.contentsAtPath(backup), b = fm.contentsAtPath(fileName_);
  if (!a || !b) return false;
  auto textOf = [](const HVData& d) {
    return HVDecodeText(std::string_view(reinterpret_cast<const char*>(d.data()), d.size())).text;
  };
  if (textOf(*a) == textOf(*b)) {
    fm.removePath(backup);
    return false;
  }
  return true;
}

std::string FileEditor::checkForAutosaveFile() {
  if (!potentialBackupFileExists()) return fileName_;
  int answer = BWRunAlertPanel(nullptr, "An auto-save file for %@ exists.", "Use it", "Delete it",
                               "Compare it in Juxtal", fileName_);
  if (answer == HVAlertDefaultReturn) return backupPath();
  if (answer == HVAlertAlternateReturn) {
    removeBackupFile();
    return fileName_;
  }
  // The comparison is shown instead of the file (Juxtal writes a merge
  // back into it); when Juxtal cannot be reached the user has been told,
  // and the file opens as it is with the autosave kept.
  if (BWJuxtalLink::shared().doJuxtalForFile(fileName_, backupPath())) return "";
  return fileName_;
}

// --- Newline index ------------------------------------------------------------------------------

NewlineHistory FileEditor::newlineHistory() const {
  NewlineHistory history;
  auto indexOf = [](const FileSaveInfo& info) {
    return NewlineIndex::fromLineStarts(info.lineStarts, double(info.externalTime), info.internalTime);
  };
  for (const FileSaveInfo& info : priorFileSaveInfos()) history.push(indexOf(info));
  if (currentFileSaveInfo().hasIndex()) history.push(indexOf(currentFileSaveInfo()));
  return history;
}
