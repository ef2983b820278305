// Helpers for the project framework tests: scratch directories, files,
// and running shell command lines (make, FileWriter) with their output.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "plinthar/HVFileManager.h"
#include "plinthar/HVPath.h"
#include "testsupport/HVTestFiles.h"

namespace bwtest {

struct RunResult {
  int status = -1;
  std::string output;
};

// Runs a shell command line with standard error joined to the output. The
// flags of a make that may be running the tests are not passed on.
inline RunResult run(const std::string& command) {
  RunResult r;
  FILE* p = popen(("unset MAKEFLAGS MFLAGS MAKELEVEL; " + command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

inline std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline void writeFile(const std::string& path, const std::string& text) {
  HVFileManager::defaultManager().createDirectoryAtPath(HVPathByDeletingLastComponent(path), true);
  std::ofstream(path, std::ios::binary) << text;
}

// A private directory removed at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    auto d = HVFileManager::defaultManager().createTemporaryDirectory("bwproject-");
    if (d) path_ = HVResolvingSymlinksInPath(*d);
  }
  ~ScratchDir() {
    if (!path_.empty()) HVFileManager::defaultManager().removePath(path_);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return HVPathByAppendingComponent(path_, rel); }

 private:
  std::string path_;
};

inline std::string fileWriter() { return HVPathByAppendingComponent(BW_BIN_DIR, "FileWriter"); }

}  // namespace bwtest
