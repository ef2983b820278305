#include <gtest/gtest.h>

#include <string>

#include "plinthar/HVNamePaths.h"

// A name never leaves its directory or hides as a dot file, and a name too
// long for a socket address is kept by its hash.
TEST(HVNamePaths, NamesBecomeSafeSocketFileNames) {
  const std::string dir = "/run/user/1000/hv/";
  struct Case {
    std::string name, file;
  } cases[] = {
      {"Brimwork", "Brimwork"},
      {"Heaplens-4242", "Heaplens-4242"},
      {"a/../b", "a%2F..%2Fb"},
      {"with space:colon", "with%20space%3Acolon"},
      {".hidden", "%.hidden"},
      {"..", "%.."},
      {"", "%"},
      {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9"},
  };
  for (const auto& c : cases) EXPECT_EQ(HVNamePaths::socketPath(dir, c.name), dir + c.file) << c.name;

  // 108 bytes hold the address: a path that would not fit is "#" and the
  // name's 64-bit hash, the same in every program and every version.
  const std::string longName(90, 'x');
  const std::string path = HVNamePaths::socketPath(dir, longName);
  EXPECT_EQ(path, dir + "#" + HVNamePaths::nameHash(longName));
  EXPECT_EQ(HVNamePaths::nameHash(""), "14650fb0739d0383");
  EXPECT_EQ(HVNamePaths::nameHash("a"), "44bd8ad473cd9906");
  sockaddr_un addr;
  EXPECT_TRUE(HVNamePaths::fillAddress(path, addr));
  EXPECT_FALSE(HVNamePaths::fillAddress(std::string(200, 'p'), addr));
}

TEST(HVNamePaths, OnlyAPrivateDirectoryOfThisUserWillDo) {
  char tmpl[] = "/tmp/namepaths-XXXXXX";
  ASSERT_TRUE(::mkdtemp(tmpl));
  const std::string base = tmpl;
  EXPECT_TRUE(HVNamePaths::makePrivateDirectory(base + "/hv"));  // made, mode 0700
  EXPECT_TRUE(HVNamePaths::makePrivateDirectory(base + "/hv"));  // there already
  ASSERT_EQ(::mkdir((base + "/open").c_str(), 0755), 0);
  ::chmod((base + "/open").c_str(), 0755);
  EXPECT_FALSE(HVNamePaths::makePrivateDirectory(base + "/open"));  // others may enter
  ASSERT_EQ(::symlink((base + "/hv").c_str(), (base + "/link").c_str()), 0);
  EXPECT_FALSE(HVNamePaths::makePrivateDirectory(base + "/link"));  // a link, even to a good one
  ::unlink((base + "/link").c_str());
  ::rmdir((base + "/open").c_str());
  ::rmdir((base + "/hv").c_str());
  ::rmdir(base.c_str());
}
