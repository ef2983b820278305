// Every program in bin/ answers "--help" with its usage on standard output
// and status 0, and an option it does not define with its usage on standard
// error and a non-zero status; none takes such a word for a file name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/testkit/ToolRun.h"

using toolkit::runTool;
using toolkit::ScratchDir;

namespace {

struct Program {
  std::string name;
  std::string usage;  // how its usage text begins
  int wrongUsage;     // its status for an option it does not define
  bool dashH = true;  // "-h" asks for the usage too
};

const Program kPrograms[] = {
    {"eolmend", "usage: eolmend file\n", 1},
    {"freshlist", "Usage: freshlist <referenceFile> <buildtype> [file1 ... fileN]\n", 1},
    {"proseflat", "usage: proseflat file\n", 2},
    {"stubhead", "usage: stubhead header... destination\n", 1},
    {"Smeltor", "usage: Smeltor <client host> <client process id>\n", 2},
    {"trevick", "usage: trevick <source>1 ... <source>n <dest>\n", 255},
    {"linkroster", "Usage: linkroster file1.o file2.o", 1},
    {"cpusift", "Usage: cpusift -archify_list arch1 arch2 ...\n", 1},
    {"kcpp", "usage: kcpp [-I dir]", 2},
    {"BrimworkIcons", "usage: BrimworkIcons directory\n", 2},
    {"hvbridge", "usage: hvbridge <name>\n", 2},
    {"folioscan", "usage: folioscan  file [[-arch <arch_flag>] ...] page_list\n", 1},
    {"compress", "usage: compress file\n", 2},
    {"tolower", "usage: tolower file\n", 2},
    // -h means "only headers" to newer and is the logged usage (status 1) to markhound.
    {"newer", "usage:  newer [options] test-file file1 ...\n", 2, false},
    {"markhound", "markhound: { (-w -d doc_dir) | -r }", 1, false},
};

TEST(ToolOptions, HelpGoesToStandardOutputAndSucceeds) {
  ScratchDir dir;
  for (const Program& p : kPrograms) {
    std::vector<std::vector<std::string>> asks{{"--help"}};
    if (p.dashH) asks.push_back({"-h"});
    for (const auto& args : asks) {
      auto r = runTool(p.name, args, dir.path());
      EXPECT_EQ(r.status, 0) << p.name << " " << args[0] << ": " << r.err;
      EXPECT_TRUE(r.out.starts_with(p.usage)) << p.name << " " << args[0] << ": " << r.out;
      EXPECT_EQ(r.err, "") << p.name << " " << args[0];
    }
  }
  auto r = runTool("pathlift", {"--help"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "usage: pathlift path... | pathlift -\n");
  r = runTool("juxtreq", {"--help"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "usage: juxtreq file1 file2 [-ancestor ancestorFile] [-merge mergeFile]\n");
}

TEST(ToolOptions, AnUndefinedOptionIsAUsageErrorNotAFileName) {
  ScratchDir dir;
  // A file of that name is there, so that taking the option for a file
  // name would go unnoticed.
  dir.write("--bogus", "text\n");
  for (const Program& p : kPrograms) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--bogus"}, {"--bogus", "x", "y"}, {"x", "--bogus", "y"}}) {
      if (p.name == "markhound" && args[0] == "x") continue;  // its options end at the first other word
      if (p.name == "newer" && args[0] == "x") continue;      // as do newer's
      auto r = runTool(p.name, args, dir.path());
      const std::string label = p.name + " " + args[0] + " (" + std::to_string(args.size()) + ")";
      EXPECT_EQ(r.status, p.wrongUsage) << label << ": " << r.err;
      EXPECT_EQ(r.out, "") << label;
      EXPECT_NE(r.err.find(p.usage.substr(0, p.usage.find('\n'))), std::string::npos) << label << ": " << r.err;
    }
  }
  dir.write("a", "");
  auto r = runTool("juxtreq", {"a", "--bogus"}, dir.path());
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("unknown option --bogus"), std::string::npos) << r.err;
  // pathlift rewrites option words: they are its data.
  r = runTool("pathlift", {"--bogus", "-Iinc"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "../--bogus -I../inc\n");
}

#ifdef BW_WITH_BENCHMARKS
TEST(ToolOptions, BenchmarksRefuseArgumentsTheyDoNotTake) {
  ScratchDir dir;
  const std::pair<std::string, std::string> benches[] = {
      {"bench_text", "usage: bench_text [lines > 0]\n"},       {"bench_heaplens", "usage: bench_heaplens (no arguments)\n"},
      {"bench_juxtal", "usage: bench_juxtal (no arguments)\n"}, {"bench_kestrun", "usage: bench_kestrun (no arguments)\n"},
      {"bench_kcpp", "usage: bench_kcpp (no arguments)\n"},     {"bench_gdbparse", "usage: bench_gdbparse [passes >= 3]\n"},
      {"bench_ipc", "usage: bench_ipc [alerts [calls]]\n"},
  };
  for (const auto& [name, usage] : benches) {
    toolkit::RunOptions quick;
    quick.timeoutSeconds = 5;  // a benchmark that takes "--help" for a go runs far longer
    auto r = runTool(name, {"--help"}, dir.path(), quick);
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.out, usage) << name;
    for (const char* wrong : {"--bogus", "zero"}) {
      r = runTool(name, {wrong}, dir.path(), quick);
      EXPECT_EQ(r.status, 2) << name << " " << wrong;
      EXPECT_NE(r.err.find(usage), std::string::npos) << name << " " << wrong << ": " << r.err;
    }
  }
}
#endif

}  // namespace
