/*
 * Carries out file changes through the default file manager, making the parent directory before a
 * write or copy, and hands each result back as a bool; the end of a comparison is passed on
 * through an atomic flag.
 */
#include "CopyDelegate.h"

#include "plinthar/HVFileManager.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVRunLoop.h"

bool CopyDelegate::createDirectoryAtPath(const std::string& path) {
  return HVFileManager::defaultManager().createDirectoryAtPath(path, false);
}

bool CopyDelegate::writeData(const HVData& data, const std::string& path) {
  const std::string parent = HVPathByDeletingLastComponent(path);
  // A bare file name has no parent to make.
  if (!parent.empty() && !juxtal::directoryExistsOrCreate(parent)) return false;
  return HVFileManager::defaultManager().writeAtomically(
      path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

bool CopyDelegate::removeFileAtPath(const std::string& path) { return HVFileManager::defaultManager().removePath(path); }

bool CopyDelegate::copyPath(const std::string& source, const std::string& destination) {
  const std::string parent = HVPathByDeletingLastComponent(destination);
  if (!parent.empty() && !juxtal::directoryExistsOrCreate(parent)) return false;
  // Not caught or logged here: the failure goes back to Juxtal as it is.
  return HVFileManager::defaultManager().copyPath(source, destination);
}

void CopyDelegate::comparisonDidEnd(const HVValue&) {
  // The flag is set before the wake-up, so a loop that wakes and checks it finds it set.
  ended_.store(true, std::memory_order_release);
  if (HVRunLoop* main = HVRunLoop::mainRunLoop()) main->wakeUp();
}

HV_CLASS_DEFINE(CopyDelegate)
