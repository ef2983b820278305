/*
 * Runs the built pathlift program and compares its exit status and exact output with two tables,
 * one of arguments and one of standard input. The tool only rewrites strings, so the paths named
 * need not exist in the scratch directory it runs in.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/testkit/ToolRun.h"

using toolkit::runTool;
using toolkit::ScratchDir;

namespace {

// Prefixes come off in a fixed order: "-IC:./x" sets aside "-I", then "C:", drops "./" and becomes
// "-IC:../x". A lower-case "-g" is no prefix, so it is lifted whole.
TEST(Pathlift, RewritesArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"-Iinclude", "/usr/include", "./src", "C:/tmp"}, "-I../include /usr/include ../src C:/tmp\n"},
      {{"-DX"}, "-D../X\n"},
      {{"-g"}, "../-g\n"},
      {{"-L./lib"}, "-L../lib\n"},
      {{"-I/abs"}, "-I/abs\n"},
      {{"C:rel"}, "C:../rel\n"},
      {{"-IC:./x"}, "-IC:../x\n"},
      {{"-IC:/x"}, "-IC:/x\n"},
      {{"./"}, "../\n"},
      {{""}, "../\n"},
      {{"a", "-"}, "../a ../-\n"},
      {{"with blank"}, "../with blank\n"},
      {{}, "\n"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    auto r = runTool("pathlift", c.args, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// Empty input yields no output, but a lone line feed is an empty relative path and gains "../".
TEST(Pathlift, RewritesTheStartOfStandardInput) {
  const std::string longLine = "a/very/long/relative/path/that/goes/on.c";
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"src/a.c\n", "../src/a.c\n"},
      {"src/a.c\nsrc/b.c\n./c\n", "../src/a.c\nsrc/b.c\n./c\n"},
      {"-I./inc", "-I../inc"},
      {"/abs/x\nrel\n", "/abs/x\nrel\n"},
      {longLine + "\nnext\n", "../" + longLine + "\nnext\n"},
      {"\nrest\n", "../\nrest\n"},
      {"", ""},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    auto r = runTool("pathlift", {"-"}, dir.path(), c.in);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out) << c.in;
  }
}

}  // namespace
