// HVProcessInfo: what the running process knows of itself: its id, name
// (changed by "-debug"), host, arguments, environment, operating system, and
// unique strings for names of temporary files and connections. One
// process-wide instance; every member may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "plinthar/HVValue.h"

// The kinds of system a program may ask about; this layer always runs on
// Linux, and the others are there for code that decides by them.
enum class HVOperatingSystem { Other = 0, Linux = 1, Mach = 2, WindowsNT = 3, Windows95 = 4 };

class HVProcessInfo {
 public:
  static HVProcessInfo& processInfo();

  // Records main's argument vector; call once at the start of main. Until
  // then the arguments are read from /proc/self/cmdline.
  static void setArguments(int argc, const char* const* argv);

  int processIdentifier() const;
  // The last component of argument 0 unless set. Setting it from the main
  // thread also renames the process as the system shows it (first 15
  // bytes), so that the log and ps agree.
  std::string processName() const;
  void setProcessName(const std::string& name);
  // This machine's name (gethostname).
  std::string hostName() const;
  // A string no other call, process or host answers: host name, process id,
  // time and a counter, in characters safe in file and port names
  // ("host_1234_5f3a1b2c0d4e_1").
  std::string globallyUniqueString();
  std::vector<std::string> arguments() const;
  // The absolute path of the running program's file (from /proc/self/exe,
  // links resolved); empty where the system does not say.
  std::string executablePath() const;
  // The environment as it is now, NAME to value.
  HVDictionary environment() const;
  // uname's system name ("Linux") and release and version text.
  std::string operatingSystemName() const;
  std::string operatingSystemVersionString() const;
  // The system by uname's name: Linux here; Other for a name it does not know.
  HVOperatingSystem operatingSystem() const;

 private:
  HVProcessInfo() = default;
  mutable std::mutex lock_;
  std::vector<std::string> arguments_;
  bool argumentsSet_ = false;
  std::string name_;
  std::atomic<std::uint64_t> counter_{0};
};
