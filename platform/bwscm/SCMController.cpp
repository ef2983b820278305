/*
 * Holds one adaptor per registered class, picks the adaptor for a file by asking each about the
 * file's directory, and runs an operation on it. The first adaptor in registration order that
 * accepts the directory wins. Failures end in one place, which stores the last error, logs it and
 * calls the reporter, so perform() answers false for them. The status table's observer is tied to
 * the notification center, so syncing a changed table posts SCMStatusDidChangeNotification.
 */
#include "bwscm/SCMController.h"

#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVPath.h"

SCMController& SCMController::sharedInstance() {
  static SCMController* controller = new SCMController;  // adaptors live in bundles that stay loaded
  return *controller;
}

SCMController::SCMController() {
  table_.setObserver([] { HVNotificationCenter::defaultCenter()->post(SCMStatusDidChangeNotification); });
}

// Classes are compared by the address of their class object; a repeat answers true without making
// a second instance. A class whose createInstance() yields nothing that casts to SCMAdaptor is
// refused.
bool SCMController::registerAdaptorClass(const HVClass& cls) {
  if (!cls.isSubclassOf(SCMAdaptor::staticClass())) return false;
  for (const HVRef<SCMAdaptor>& a : adaptors_)
    if (&a->hvClass() == &cls) return true;
  HVRef<SCMAdaptor> adaptor = HVCast<SCMAdaptor>(cls.createInstance());
  if (!adaptor) return false;
  adaptors_.push_back(adaptor);
  return true;
}

SCMAdaptor* SCMController::adaptorForFile(const std::string& path) const {
  // The path is made canonical first, so a relative path or one with ".." is judged by the
  // directory it really names.
  const std::string dir = HVPathByDeletingLastComponent(SCMStatusTable::canonicalPathForPath(path));
  for (const HVRef<SCMAdaptor>& a : adaptors_)
    if (a->managesDirectory(dir)) return a.get();
  return nullptr;
}

SCMAdaptor* SCMController::adaptorNamed(const std::string& name) const {
  for (const HVRef<SCMAdaptor>& a : adaptors_)
    if (a->adaptorName() == name) return a.get();
  return nullptr;
}

bool SCMController::perform(SCMOperation op, const SCMFiles& files, const HVDictionary& options) {
  lastError_.clear();
  auto report = [&](const std::string& name, const std::string& reason) {
    // The reason is preferred, and the name stands in when the reason is empty, so that
    // lastError() still says something.
    lastError_ = reason.empty() ? name : reason;
    HVLog("%@ failed: %@: %@", SCMOperationName(op), name, reason);
    if (reporter_) reporter_(name, reason);
  };
  if (files.empty()) {
    report("SCMInvalidOperationException", "No file is selected.");
    return false;
  }
  // Only the first file decides; the whole list goes to that adaptor, even files from other
  // directories.
  SCMAdaptor* adaptor = adaptorForFile(files.front());
  if (!adaptor) {
    report("SCMInvalidOperationException", "The file is not under source control.");
    return false;
  }
  // Holds a reference for the length of the call, so the adaptor outlives a change to adaptors_
  // made while it runs.
  HVRef<SCMAdaptor> keep(adaptor);
  try {
    switch (op) {
      case SCMOperation::Add: adaptor->addFiles(files, options); break;
      case SCMOperation::Remove: adaptor->removeFiles(files, options); break;
      case SCMOperation::CheckOut: adaptor->checkOutFiles(files, options); break;
      case SCMOperation::Update: adaptor->updateFiles(files, options); break;
      case SCMOperation::CheckIn: adaptor->checkInFiles(files, options); break;
      case SCMOperation::Diff: adaptor->diffFiles(files, options); break;
      case SCMOperation::Lock: adaptor->lockFiles(files, options); break;
      case SCMOperation::Unlock: adaptor->unlockFiles(files, options); break;
      case SCMOperation::Tag: adaptor->tagFiles(files, options); break;
      case SCMOperation::History: adaptor->historyFiles(files, options); break;
      case SCMOperation::Status: adaptor->statusFiles(files); break;
    }
  } catch (const HVException& e) {
    // An HVException is reported under its own name; other standard exceptions share the fixed
    // name below.
    report(e.name(), e.reason());
    return false;
  } catch (const std::exception& e) {
    report("std::exception", e.what());
    return false;
  }
  return true;
}

void SCMController::resetForTesting() {
  adaptors_.clear();
  table_.clear();
  // clear() does not touch the dirty mark, so this sync uses up one left by earlier changes. It
  // may post a notification; the observer set in the constructor stays in place.
  table_.sync();
  opener_ = nullptr;
  reporter_ = nullptr;
  lastError_.clear();
}
