// Starting programs under inspection: the environment, bundles, and paths
// and arguments that a command interpreter would have read otherwise.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "heaplens/app/ProgramLauncher.h"
#include "plinthar/HVFileManager.h"

namespace {

// Covers the three states of the variable: absent, set, and present but empty. The empty one must
// give the bare library path, without a colon in front.
TEST(Launch, TheLibraryIsAppendedToAPreloadAlreadySet) {
  struct Case {
    std::vector<std::string> env;
    std::string expected;
  } cases[] = {
      {{"A=1"}, "LD_PRELOAD=/l/libHeaplens.so"},
      {{"LD_PRELOAD=/x/other.so", "A=1"}, "LD_PRELOAD=/x/other.so:/l/libHeaplens.so"},
      {{"LD_PRELOAD="}, "LD_PRELOAD=/l/libHeaplens.so"},
  };
  for (const auto& c : cases) {
    auto env = HeaplensLaunchEnvironment(c.env, "/l/libHeaplens.so");
    ASSERT_FALSE(env.empty());
    EXPECT_EQ(env.back(), c.expected);
    // Exactly one entry may remain, since a leftover duplicate would make it unclear which value
    // the program gets.
    EXPECT_EQ(std::count_if(env.begin(), env.end(), [](const std::string& e) { return e.rfind("LD_PRELOAD=", 0) == 0; }), 1);
  }
}

TEST(Launch, ABundleStartsTheExecutableInside) {
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("heaplens-launch");
  ASSERT_TRUE(dir);
  std::string app = *dir + "/Tool.app";
  HVFileManager::defaultManager().createDirectoryAtPath(app + "/Resources", true);
  // There is no Info.plist yet, so the name falls back to the bundle's own, without ".app".
  EXPECT_EQ(HeaplensProgramPath(app), app + "/Tool");
  // Written under Resources only, so this exercises the second place that is searched.
  std::ofstream(app + "/Resources/Info.plist") << "{ HVExecutable = RealTool; }";
  EXPECT_EQ(HeaplensProgramPath(app + "/"), app + "/RealTool");
  EXPECT_EQ(HeaplensProgramPath("/usr/bin/python3"), "/usr/bin/python3");
  HVFileManager::defaultManager().removePath(*dir);
}

// A shell would split this program name at the semicolon and create a file called pwned. The
// arguments hold a blank, a variable and quotes, and all must arrive unchanged.
TEST(Launch, APathWithBlanksQuotesAndSemicolonsRunsThatProgramOnly) {
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("heaplens-launch");
  ASSERT_TRUE(dir);
  std::string odd = *dir + "/a b;'c\"d";
  HVFileManager::defaultManager().createDirectoryAtPath(odd, true);
  std::string program = odd + "/prog; touch pwned";
  std::string out = *dir + "/out";
  {
    // The enclosing block closes the stream, so the script is fully written before it is made
    // executable and started.
    std::ofstream p(program);
    p << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << out << "'\nprintf '%s\\n' \"$LD_PRELOAD\" >> '" << out << "'\n";
  }
  ::chmod(program.c_str(), 0755);
  std::string error;
  pid_t pid = HeaplensLaunchProgram({program, "one two", "$HOME;x", "'q'"}, "/no/libHeaplens.so", &error);
  ASSERT_GT(pid, 0) << error;
  int status = 0;
  // The output file is read only after the script has exited, when both of its writes are done.
  waitpid(pid, &status, 0);
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  // The preload names a library that is not there: the loader says so and goes on.
  EXPECT_EQ(text.str(), "one two\n$HOME;x\n'q'\n/no/libHeaplens.so\n");
  // The child inherits the working directory, so a stray file would appear here or beside the
  // program.
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath("pwned"));
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(odd + "/pwned"));
  EXPECT_EQ(HeaplensLaunchProgram({*dir + "/missing"}, "/no/libHeaplens.so", &error), -1);
  EXPECT_FALSE(error.empty());
  // The program itself is valid; the empty library path alone makes the launch refuse.
  EXPECT_EQ(HeaplensLaunchProgram({program}, "", &error), -1);
  HVFileManager::defaultManager().removePath(*dir);
}

}  // namespace
