/*
 * Looks up files by key, answering an unknown key with an empty list.
 */
#include "glassan/GXProject.h"

HV_CLASS_DEFINE(GXProject)

std::vector<std::string> GXProject::filesForKey(const std::string& key) const {
  auto it = files_.find(key);
  return it == files_.end() ? std::vector<std::string>() : it->second;
}
