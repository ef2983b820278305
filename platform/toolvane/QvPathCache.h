// QvPathCache: canonical paths (links resolved) remembered per text, for
// the many times one header is met while a project is indexed. Thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

class QvPathCache {
 public:
  // The resolved path, or the text itself when it cannot be resolved.
  std::string canonical(const std::string& path);
  // Forgets everything (a new run may meet changed links).
  void clear();

 private:
  std::mutex lock_;
  std::unordered_map<std::string, std::string> paths_;
};
