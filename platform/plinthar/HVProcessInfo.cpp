/*
 * Answers questions about the running process, mostly by asking the kernel or reading /proc at the
 * time of the call. The argument vector, a chosen name and a counter are stored in one shared
 * instance; the mutex guards the first two, and the counter is atomic. The process name falls back
 * in steps: the name that was set, the last component of argument 0, then the kernel's own name
 * for the process.
 */
#include "plinthar/HVProcessInfo.h"

#include <sys/prctl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

extern char** environ;

namespace {

std::string lastComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The kernel ends each argument with a zero byte, so two zero bytes in a row stand for an empty
// argument, which is kept. If the file cannot be read, the list is empty.
std::vector<std::string> argumentsFromProc() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

}  // namespace

HVProcessInfo& HVProcessInfo::processInfo() {
  static HVProcessInfo* info = new HVProcessInfo;  // never destroyed: used from late destructors
  return *info;
}

void HVProcessInfo::setArguments(int argc, const char* const* argv) {
  HVProcessInfo& info = processInfo();
  std::lock_guard<std::mutex> g(info.lock_);
  info.arguments_.clear();
  // The loop stops at argc or at the first null pointer, and it copies the text, so argv need not
  // stay alive.
  for (int i = 0; i < argc && argv && argv[i]; ++i) info.arguments_.emplace_back(argv[i]);
  // A separate flag lets an empty argument list still count as recorded.
  info.argumentsSet_ = true;
}

int HVProcessInfo::processIdentifier() const { return static_cast<int>(getpid()); }

std::string HVProcessInfo::executablePath() const {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);  // the path may have been cut: ask again with more room
  }
}

std::string HVProcessInfo::processName() const {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!name_.empty()) return name_;
  }
  // The lock must be released by now, because arguments() takes it too and one thread cannot lock
  // a std::mutex twice.
  std::vector<std::string> args = arguments();
  if (!args.empty() && !args[0].empty()) return lastComponent(args[0]);
  std::ifstream in("/proc/self/comm");
  std::string comm;
  std::getline(in, comm);
  return comm;
}

void HVProcessInfo::setProcessName(const std::string& name) {
  {
    std::lock_guard<std::mutex> g(lock_);
    name_ = name;
  }
  // The kernel's limit is 16 bytes with the ending zero, hence 15 here; name_ keeps the full text.
  prctl(PR_SET_NAME, name.substr(0, 15).c_str(), 0, 0, 0);
}

std::string HVProcessInfo::hostName() const {
  // One byte is held back from gethostname, so even a cut name ends in zero.
  char buf[256] = {0};
  if (gethostname(buf, sizeof buf - 1) != 0) return "localhost";
  return buf;
}

std::string HVProcessInfo::globallyUniqueString() {
  std::string host;
  for (char c : hostName()) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    host += safe ? c : '-';
  }
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // Relaxed order is enough, since fetch_add gives each call its own number whatever other memory
  // does. The number tells apart calls made within the same microsecond.
  const std::uint64_t n = counter_.fetch_add(1, std::memory_order_relaxed) + 1;
  char tail[96];
  std::snprintf(tail, sizeof tail, "_%d_%llx_%llu", processIdentifier(), static_cast<unsigned long long>(micros),
                static_cast<unsigned long long>(n));
  return host + tail;
}

std::vector<std::string> HVProcessInfo::arguments() const {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (argumentsSet_) return arguments_;
  }
  return argumentsFromProc();
}

HVDictionary HVProcessInfo::environment() const {
  HVDictionary env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    // Entries without "=" or with nothing before it have no usable name and are left out.
    if (eq == std::string::npos || eq == 0) continue;
    env.emplace(entry.substr(0, eq), HVValue(entry.substr(eq + 1)));  // the first of a duplicated name wins, as getenv
  }
  return env;
}

std::string HVProcessInfo::operatingSystemName() const {
  struct utsname u;
  return uname(&u) == 0 ? std::string(u.sysname) : std::string();
}

std::string HVProcessInfo::operatingSystemVersionString() const {
  struct utsname u;
  return uname(&u) == 0 ? std::string(u.release) + " " + u.version : std::string();
}

HVOperatingSystem HVProcessInfo::operatingSystem() const {
  const std::string name = operatingSystemName();
  if (name == "Linux") return HVOperatingSystem::Linux;
  if (name == "Darwin" || name == "GNU") return HVOperatingSystem::Mach;  // both run on a Mach kernel
  return HVOperatingSystem::Other;
}
