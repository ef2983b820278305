// The engine and its programs on input built to break them: nesting deep
// enough to overflow the stack, expansions that never end, FIFOs where
// headers should be, a full disk and a link planted where a temporary
// file goes. Each must end with its diagnostic and exit status.
#include "CppTestSupport.h"
#include "tools/testkit/ToolRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

using kestrun::test::preprocess;
using toolkit::RunOptions;
using toolkit::runTool;
using toolkit::ScratchDir;

namespace {

// Reserving the full size first avoids repeated copying while the longest inputs, about two
// million characters, are built.
std::string repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

size_t lines(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

// A chain of macros, each twice the one before: NAME<depth> expands to
// 2^depth copies of x.
std::string doublingChain(int depth) {
  std::string text = "#define A0 x\n";
  for (int i = 1; i <= depth; ++i)
    text += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + "\n";
  return text + "A" + std::to_string(depth) + "\nafter\n";
}

}  // namespace

TEST(HostileInput, KcppEndsEveryBadConditionalWithOneErrorAndStatusOne) {
  struct Case {
    std::string label, text, diag;
    int status;
  };
  // The blank in "- " keeps the signs apart; "--" would be one decrement token, which has its own
  // case. One cast gets the message about casts while 100000 get the one about nesting, so the
  // depth limit is met before the first cast can be refused. The 150 parentheses show that
  // ordinary nesting still works.
  const Case cases[] = {
      {"300000 unary operators", "#if " + repeat("!", 300000) + "1\n#endif\n",
       "e.c:1: nesting too deep in constant expression\n", 1},
      {"300000 minus signs", "#if " + repeat("- ", 300000) + "1\n#endif\n",
       "e.c:1: nesting too deep in constant expression\n", 1},
      {"100000 casts", "#if " + repeat("(int)", 100000) + "1\n#endif\n",
       "e.c:1: nesting too deep in constant expression\n", 1},
      {"a million parentheses", "#if " + repeat("(", 1000000) + "1" + repeat(")", 1000000) + "\n#endif\n",
       "e.c:1: nesting too deep in constant expression\n", 1},
      {"a million unclosed parentheses", "#if " + repeat("(", 1000000) + "\n#endif\n",
       "e.c:1: nesting too deep in constant expression\n", 1},
      {"deep but within bounds", "#if " + repeat("(", 150) + "1" + repeat(")", 150) + "\nyes\n#endif\n", "", 0},
      {"divide by zero", "#if 1/0\n#endif\n", "e.c:1: divide by zero\n", 1},
      {"decrement", "#if --1\n#endif\n", "e.c:1: unknown operation in constant expression\n", 1},
      {"cast", "#if (int)1\n#endif\n", "e.c:1: cast not allowed in constant expression\n", 1},
      {"call", "#if f(1)\n#endif\n", "e.c:1: function call not allowed in constant expression\n", 1},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("e.c", c.text);
    // Runs inside the scratch directory with a relative name, so the expected messages start with
    // plain "e.c".
    auto r = runTool("kcpp", {"e.c"}, dir.path());
    EXPECT_EQ(r.status, c.status) << c.label;
    // Equality, not a search, so a second error after the first one would fail the case.
    EXPECT_EQ(r.err, c.diag) << c.label;
  }
}

TEST(HostileInput, DeepExpressionsThroughTheEngineAreRefused) {
  // Through the engine as the precompiler and the checker use it: the
  // guard holds, and a sound expression still evaluates.
  auto r = preprocess("#if " + repeat("~", 200000) + "0\na\n#else\nb\n#endif\n");
  EXPECT_EQ(r.diag, "t.c:1: nesting too deep in constant expression\n");
  // A refused condition counts as false, so the #else branch is read and its "b" comes out.
  EXPECT_EQ(r.text, "b");
  EXPECT_GT(r.errors, 0);
  // ~~1 is 1 and four negations leave it 1, so the left side is 1 == 1. -(-(3)) is 3, so the right
  // side holds too and "a" is kept.
  r = preprocess("#if !!!!~~1 == 1 && -(-(3)) == 3\na\n#endif\n");
  EXPECT_EQ(r.diag, "");
  EXPECT_EQ(r.text, "a");
}

TEST(HostileInput, AnExpansionPastTheLimitStopsWithAnError) {
  kestrun::test::Options o;
  o.expansionLimit = 5000;
  // 2^12 tokens fit; 2^14 (with the names rescanned on the way) do not.
  auto r = preprocess(doublingChain(11), o);
  EXPECT_EQ(r.diag, "");
  // Depth 11 gives 2^11 = 2048 copies of x, each followed by the blank that joins it to the next
  // word.
  EXPECT_EQ(r.text, repeat("x ", 2048) + "after");
  r = preprocess(doublingChain(40), o);
  EXPECT_EQ(r.diag, "t.c:42: macro expansion stopped after 5000 tokens: A40\n");
  // One error for the whole expansion, not one for each name still waiting to be expanded.
  EXPECT_EQ(r.errors, 1);
  // What follows the stopped expansion is read as usual.
  ASSERT_GE(r.text.size(), 5u);
  EXPECT_EQ(r.text.substr(r.text.size() - 5), "after");
  // So is the next expansion, which starts a fresh count.
  r = preprocess(doublingChain(40) + "A11\n", o);
  // The single line is the report for A40; the later use of A11 adds none, as it would if the
  // count carried on.
  EXPECT_EQ(lines(r.diag), 1u) << r.diag;
  // The last 4101 characters are "after " with 6, then 2047 times "x " with 4094, then the final
  // x. This shows that A11 was expanded completely.
  EXPECT_EQ(r.text.substr(r.text.size() - 4096 - 5), "after " + repeat("x ", 2047) + "x");
}

TEST(HostileInput, AnExpansionThroughFunctionLikeMacrosStopsToo) {
  kestrun::test::Options o;
  o.expansionLimit = 5000;
  std::string text = "#define F0(a) a\n";
  for (int i = 1; i <= 30; ++i)
    text +=
        "#define F" + std::to_string(i) + "(a) F" + std::to_string(i - 1) + "(a) F" + std::to_string(i - 1) + "(a)\n";
  auto r = preprocess(text + "F30(y)\nlast\n", o);
  EXPECT_EQ(r.diag, "t.c:32: macro expansion stopped after 5000 tokens: F30\n");
  ASSERT_GE(r.text.size(), 4u);
  EXPECT_EQ(r.text.substr(r.text.size() - 4), "last");
}

TEST(HostileInput, FifosAreNotReadAsHeadersOrImages) {
  ScratchDir dir;
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a program
  // that just opened it would hang.
  ASSERT_EQ(::mkfifo((dir / "fifo.h").c_str(), 0600), 0);
  dir.write("inc.c", "#include \"fifo.h\"\nx\n");
  RunOptions quick;
  // Turns such a hang into a failed test after 20 seconds.
  quick.timeoutSeconds = 20;
  auto r = runTool("kcpp", {"inc.c"}, dir.path(), quick);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "inc.c:1: could not use (or open) 'fifo.h'\n");
  r = runTool("kcpp", {"fifo.h"}, dir.path(), quick);
  EXPECT_EQ(r.status, 1);
  // Named on the command line the FIFO is the main input, so the message comes from the program
  // and has no file and line in front.
  EXPECT_EQ(r.err, "kcpp: cannot read fifo.h: Invalid argument\n");

  const std::string root = (dir / "root").string();
  std::filesystem::create_directories(root + "/ZarvoDeveloper/Headers");
  std::filesystem::create_directories(root + "/ZarvoLibrary/SystemResources/PrecompLists");
  // One FIFO stands where an image is looked for and the other where a list is. The first is
  // reported as not current, which under -checkOnly leaves the status at 0; the second cannot be
  // opened, which ends with status 1.
  ASSERT_EQ(::mkfifo((root + "/ZarvoDeveloper/Headers/evil.p").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((root + "/ZarvoLibrary/SystemResources/PrecompLists/list").c_str(), 0600), 0);
  r = runTool("kestrun", {"-relroot", root, "-checkOnly", "-find_all_precomps"}, dir.path(), quick);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, root + "//ZarvoDeveloper/Headers//evil.p is no longer current.\n");
  r = runTool("kestrun", {"-relroot", root, "-checkOnly", "-precompList", "list"}, dir.path(), quick);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kestrun: could not open " + root + "/ZarvoLibrary/SystemResources/PrecompLists/list.\n");
}

TEST(HostileInput, OutputLostOnAFullDiskIsAnError) {
  ScratchDir dir;
  dir.write("ok.c", "#define A 1\nint a = A;\n");
  const std::string root = (dir / "root").string();
  std::filesystem::create_directories(root + "/ZarvoLibrary/SystemResources/PrecompLists");
  dir.write("root/ZarvoLibrary/SystemResources/PrecompLists/list", "/nowhere/a.p\n");
  RunOptions full;
  // Opening /dev/full succeeds and writing to it fails with "No space left on device", so the loss
  // shows only if the program checks its writes.
  full.stdoutPath = "/dev/full";
  struct Case {
    std::string program;
    std::vector<std::string> args;
    RunOptions options;
    std::string err;
  };
  // The cases cover a failing write to standard output, a failing write to a named file and a file
  // that cannot be created because its directory is missing.
  const Case cases[] = {
      {"kcpp", {"ok.c"}, full, "kcpp: cannot write standard output: No space left on device\n"},
      {"kcpp", {"--tokens", "ok.c"}, full, "kcpp: cannot write standard output: No space left on device\n"},
      {"kcpp", {"-o", "/dev/full", "ok.c"}, {}, "kcpp: cannot write /dev/full: No space left on device\n"},
      {"kcpp", {"-o", "missing/out", "ok.c"}, {}, "kcpp: cannot write missing/out: No such file or directory\n"},
      {"kestrun",
       {"-relroot", root, "-checkOnly"},
       full,
       "kestrun: cannot write standard output: No space left on device\n"},
  };
  for (const Case& c : cases) {
    auto r = runTool(c.program, c.args, dir.path(), c.options);
    EXPECT_EQ(r.status, 1) << c.program << " " << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.program << " " << c.args[0];
  }
  auto r = runTool("kcpp", {"-o", "out.i", "ok.c"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  // The same input with a writable target succeeds, so the failures above come from the output
  // side. The #define line leaves nothing behind in the text.
  EXPECT_EQ(toolkit::readFile(dir / "out.i"), "#1 \"ok.c\"\nint a = 1 ;\n");
}

TEST(HostileInput, PrecompilerDoesNotWriteThroughAPlantedLink) {
  ScratchDir dir;
  dir.write("a.h", "extern int a;\n");
  dir.write("victim", "precious\n");
  // The shell plants a link at "<out>.tmp<its pid>" and then becomes the
  // precompiler, keeping that process id.
  const std::string command = "cd '" + dir.path().string() + "' && sh -c 'ln -s victim out.p.tmp$$ && exec " +
                              toolkit::toolPath("kestrun-precomp").string() + " -precomp a.h -o out.p' 2>err";
  // The single quotes around the inner script keep the outer shell from replacing $$ with its own
  // process id. Error output goes to "err", which is shown if the command fails.
  ASSERT_EQ(std::system(command.c_str()), 0) << toolkit::readFile(dir / "err");
  // Writing through the link would have replaced this text with the image.
  EXPECT_EQ(toolkit::readFile(dir / "victim"), "precious\n");
  // symlink_status does not follow links, so an out.p that is itself a link fails here.
  ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / "out.p")));
  EXPECT_GT(std::filesystem::file_size(dir / "out.p"), 100u);
  // The mask can be read only by setting it, so a value is set and the old one put back at once.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "out.p").c_str(), &st), 0);
  // The image gets the mode of an ordinary new file: a mask of 022 gives 0644 and one of 077 gives
  // 0600.
  EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
  // Nothing is left beside the image but the planted link.
  size_t entries = 0;
  // rfind with position 0 tests for the prefix, and each match adds 1 to the count.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    entries += e.path().filename().string().rfind("out.p.tmp", 0) == 0;
  EXPECT_EQ(entries, 1u);
}
