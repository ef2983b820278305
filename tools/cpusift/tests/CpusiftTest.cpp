/*
 * Runs the built cpusift program in a scratch directory and compares its exit status and messages,
 * and its output where it can be captured, with exact text. The tests cover good commands, refused
 * ones and an output device that takes no data.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/testkit/ToolRun.h"

using toolkit::runTool;
using toolkit::ScratchDir;

namespace {

TEST(Cpusift, Commands) {
  // A closing -arch with no name after it is dropped without an error. Directory names sort by
  // byte value, so "Zed" comes before "hppa".
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"-archify_list", "m68k", "i386"}, "-arch m68k -arch i386 \n"},
      {{"-archify_list"}, "\n"},
      {{"-dearchify", "-arch", "i386", "-O2", "-arch", "m68k", "-g"}, "-O2 -g \n"},
      {{"-dearchify", "-O2", "-arch"}, "-O2 \n"},
      {{"-dearchify"}, "\n"},
      {{"-choose_obj_dir", "m68k", "i386"}, "i386_m68k\n"},
      {{"-choose_obj_dir", "sparc"}, "sparc\n"},
      {{"-choose_obj_dir", "ppc", "Zed", "i386", "hppa"}, "Zed_hppa_i386_ppc\n"},
      {{"-choose_obj_dir"}, "\n"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    auto r = runTool("cpusift", c.args, dir.path());
    EXPECT_EQ(r.status, 0) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.err, "");
  }
}

TEST(Cpusift, Usage) {
  // Commands must match exactly: a shortened name, a missing dash or other letter case gets the
  // usage text.
  const std::vector<std::string> cases[] = {{}, {"-archify"}, {"archify_list", "i386"}, {"-ARCHIFY_LIST"}};
  ScratchDir dir;
  for (const auto& args : cases) {
    auto r = runTool("cpusift", args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Usage: cpusift -archify_list arch1 arch2 ...\n"
              "       cpusift -dearchify flags ...\n"
              "       cpusift -choose_obj_dir arch1 arch2 ...\n");
  }
}

}  // namespace

TEST(Cpusift, OutputLostOnAFullDiskFails) {
  ScratchDir dir;
  toolkit::RunOptions full;
  full.stdoutPath = "/dev/full";
  // Large output fails in the write itself, small output only at the flush.
  std::vector<std::string> many{"-archify_list"};
  // Each name becomes the 13 bytes "-arch x86_64 ", about 1.3 MB in all.
  many.insert(many.end(), 100000, "x86_64");
  for (const auto& args : {many, std::vector<std::string>{"-choose_obj_dir", "i386"}}) {
    auto r = runTool("cpusift", args, dir.path(), full);
    EXPECT_EQ(r.status, 1) << args.size();
    EXPECT_EQ(r.err, "cpusift: cannot write standard output: No space left on device\n");
  }
}
