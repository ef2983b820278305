/*
 * Resolves paths through a map guarded by a mutex, but calls realpath with it released, so two
 * threads may resolve one text; the first entry stays.
 */
#include "toolvane/QvPathCache.h"

#include <cstdlib>

std::string QvPathCache::canonical(const std::string& path) {
  {
    std::lock_guard<std::mutex> g(lock_);
    auto it = paths_.find(path);
    if (it != paths_.end()) return it->second;
  }
  std::string out = path;
  if (char* r = ::realpath(path.c_str(), nullptr)) {
    out = r;
    std::free(r);
  }
  std::lock_guard<std::mutex> g(lock_);
  paths_.emplace(path, out);
  return out;
}

void QvPathCache::clear() {
  std::lock_guard<std::mutex> g(lock_);
  paths_.clear();
}
