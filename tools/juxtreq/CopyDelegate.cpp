#include "CopyDelegate.h"

#include <sys/stat.h>

#include "juxtal/FileWriter.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVRunLoop.h"

bool CopyDelegate::createDirectoryAtPath(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool CopyDelegate::writeData(const HVData& data, const std::string& path) {
  const std::string parent = HVPathByDeletingLastComponent(path);
  if (!parent.empty() && !juxtal::directoryExistsOrCreate(parent)) return false;
  return juxtal::fileops::writeAtomically(data, path);
}

bool CopyDelegate::removeFileAtPath(const std::string& path) { return juxtal::fileops::removeTree(path); }

bool CopyDelegate::copyPath(const std::string& source, const std::string& destination) {
  const std::string parent = HVPathByDeletingLastComponent(destination);
  if (!parent.empty() && !juxtal::directoryExistsOrCreate(parent)) return false;
  juxtal::fileops::copyTree(source, destination);
  return true;
}

void CopyDelegate::comparisonDidEnd(const HVValue&) {
  ended_.store(true, std::memory_order_release);
  if (HVRunLoop* main = HVRunLoop::mainRunLoop()) main->wakeUp();
}

HV_CLASS_DEFINE(CopyDelegate)
