/*
 * Compares the process information object with what the system itself reports: process id, host,
 * kernel name, arguments, environment and thread name. The tests share one process-wide object,
 * and recording arguments or a name changes what it reports afterwards.
 */
#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "plinthar/HVProcessInfo.h"

namespace {

HVProcessInfo& info() { return HVProcessInfo::processInfo(); }

TEST(HVProcessInfo, IdentityAndHost) {
  EXPECT_EQ(info().processIdentifier(), static_cast<int>(getpid()));
  char host[256] = {0};
  // One byte less than the buffer, so the last zero stays even if the name is cut short.
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(info().hostName(), host);
  struct utsname u;
  uname(&u);
  EXPECT_EQ(info().operatingSystemName(), u.sysname);
  // A match at position 0 means that the version string begins with the kernel release.
  EXPECT_EQ(info().operatingSystemVersionString().rfind(u.release, 0), 0u);
  EXPECT_EQ(info().operatingSystem(), HVOperatingSystem::Linux);
}

// Needs to run before anything else in the process records arguments, or the first half would not
// see the system's own.
TEST(HVProcessInfo, ArgumentsFromTheSystemUntilSet) {
  // Before main's arguments are recorded they come from the system.
  std::vector<std::string> before = info().arguments();
  ASSERT_FALSE(before.empty());
  EXPECT_NE(before[0].find("plinthar_tests"), std::string::npos);

  const char* argv[] = {"/opt/apps/Brimwork", "-debug", "file.c", nullptr};
  HVProcessInfo::setArguments(3, argv);
  EXPECT_EQ(info().arguments(), (std::vector<std::string>{"/opt/apps/Brimwork", "-debug", "file.c"}));
  EXPECT_EQ(info().processName(), "Brimwork");

  info().setProcessName("Brimwork-debug");
  EXPECT_EQ(info().processName(), "Brimwork-debug");
  // Reads the calling thread's name back from the kernel, which keeps at most 15 characters;
  // "Brimwork-debug" has 14 and fits whole.
  std::ifstream comm("/proc/self/task/" + std::to_string(gettid()) + "/comm");
  std::string shown;
  std::getline(comm, shown);
  EXPECT_EQ(shown, "Brimwork-debug");
}

TEST(HVProcessInfo, EnvironmentIsCurrent) {
  setenv("HV_PROCESSINFO_TEST", "a=b c", 1);
  HVDictionary env = info().environment();
  ASSERT_TRUE(env.count("HV_PROCESSINFO_TEST"));
  EXPECT_EQ(env["HV_PROCESSINFO_TEST"].string(), "a=b c");  // split at the first "="
  unsetenv("HV_PROCESSINFO_TEST");
  EXPECT_FALSE(info().environment().count("HV_PROCESSINFO_TEST"));
}

TEST(HVProcessInfo, GloballyUniqueStringsDifferAcrossThreads) {
  // One set for each thread, so the inserts need no lock.
  std::vector<std::set<std::string>> perThread(4);
  std::vector<std::thread> threads;
  for (auto& set : perThread)
    threads.emplace_back([&set] {
      for (int i = 0; i < 500; ++i) set.insert(info().globallyUniqueString());
    });
  for (auto& t : threads) t.join();
  std::set<std::string> all;
  for (auto& set : perThread) all.insert(set.begin(), set.end());
  // 4 threads times 500 strings: a single repeat, within a thread or between two, would make the
  // merged set smaller.
  EXPECT_EQ(all.size(), 2000u);

  const std::string u = info().globallyUniqueString();
  EXPECT_NE(u.find("_" + std::to_string(getpid()) + "_"), std::string::npos);
  for (char c : u) EXPECT_TRUE(isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.') << u;
}

}  // namespace
