// Trevick: the install copy of makefiles. Brings a destination directory
// into step with sources (a file whose type, time and size match is left
// alone), mirrors source directories, keeps times and permission bits, and
// tells the Build panel which top-level items it copies.
#pragma once

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "mach/HVMachSendPort.h"
#include "plinthar/HVObject.h"

class Trevick {
 public:
  // Runs the command line (program name first); answers the exit status.
  int run(int argc, const char* const* argv);

 private:
  struct Stop {
    int status;
  };
  [[noreturn]] void fail(int status, const std::string& message);
  void update(const std::string& src, const std::string& dst, bool top);
  void syncDirectories(const std::string& src, const struct stat& srcSt, const std::string& dst);
  void copy(const std::string& src, const std::string& dst);
  void copyFile(const std::string& src, const struct stat& st, const std::string& dst);
  void setTimes(const std::string& dst, const struct stat& srcSt);
  void protect(const std::string& dst, mode_t mode);
  void removeTree(const std::string& path);
  std::vector<std::string> entries(const std::string& dir);
  void examine(const std::string& path, struct stat& st, const char* missing, bool checkRead);
  void report(const std::string& path);
  void reportPending();

  std::string copied_;
  std::string pending_;
  bool reported_ = false;
  // Destination directories opened up for the walk, with their modes.
  std::vector<std::pair<std::string, mode_t>> opened_;
  HVRef<HVMachSendPort> port_;
};
