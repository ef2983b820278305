// The checker command run as a program in a scratch root, with a fake
// compiler first in PATH that logs its argument vector.
#include "CppTestSupport.h"
#include "testsupport/HVTestFiles.h"
#include "tools/testkit/ToolRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using kestrun::test::Files;

namespace {

// A quote cannot appear inside single quotes, so each one closes the string, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'. The result is read by the shell in the fake
// compiler's script and by words() below.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Ends in a slash, so a list name can be appended directly.
const char* const ListDir = "ZarvoLibrary/SystemResources/PrecompLists/";

// Lays out one scratch tree per test: root/ serves as the checker's -relroot, bin/ holds the fake
// compiler and cc.log records its calls. f owns the tree and removes it at the end.
struct Checker {
  Files f;
  std::string root, bin, log;
  Checker() {
    root = f.path("root");
    bin = f.path("bin");
    log = f.path("cc.log");
    fs::create_directories(root + "/" + ListDir);
    fs::create_directories(bin);
    useCompiler(true);
  }
  // The fake compiler logs one argument a line and then either writes the
  // image with the real writer or fails.
  void useCompiler(bool succeed) {
    // Each argument goes on its own log line and "---" closes one call, so a test can tell one
    // argument holding a blank from two arguments. The working variant then becomes
    // kestrun-precomp with the same arguments; the failing one exits with 3. Calling this again
    // overwrites the script.
    const std::string script = bin + "/cc";
    std::ofstream(script) << "#!/bin/sh\n"
                             "for a in \"$@\"; do printf '%s\\n' \"$a\" >> "
                          << quote(log)
                          << "; done\n"
                             "echo --- >> "
                          << quote(log) << "\n"
                          << (succeed ? "exec " + quote(std::string(BW_BIN_DIR) + "/kestrun-precomp") + " \"$@\"\n"
                                      : std::string("exit 3\n"));
    // A new file is not executable, and the script must be to run as "cc" from PATH.
    fs::permissions(script, fs::perms::owner_all);
  }
  // The text is written as given, so a test decides itself about empty lines and a final newline.
  void list(const std::string& name, const std::string& text) { std::ofstream(root + "/" + ListDir + name) << text; }
  struct Result {
    std::string out, err, cc;
    int status = -1;
  };
  // Runs the checker with the words of `args` (single quotes as a shell
  // reads them) in the scratch directory, the fake compiler first in PATH.
  Result run(const std::string& args) {
    // The script appends to its log, so the old one is removed first and cc in the result covers
    // this run alone. It stays empty if no compiler was started.
    std::remove(log.c_str());
    toolkit::RunOptions options;
    // The inherited PATH is kept behind bin/, with a plain default if the variable is not set.
    options.environment = {"PATH=" + bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
    auto r = toolkit::runTool("kestrun", words(args), f.root, options);
    return {r.out, r.err, HVTestReadFile(log), r.status};
  }
  // Splits at blanks without starting a shell. Quoted parts join their neighbours, so -I'a b' is
  // the one word "-Ia b" and 'it'\''s' gives it's. The escaped state is tested first, and the
  // quoted state comes before the backslash test, so a backslash inside quotes is an ordinary
  // character.
  static std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    bool inWord = false, quoted = false, escaped = false;
    for (char ch : text) {
      if (escaped) {
        word += ch;
        escaped = false;
      } else if (quoted) {
        if (ch == '\'')
          quoted = false;
        else
          word += ch;
      } else if (ch == '\'') {
        // Marks a word as begun even if nothing stands between the quotes, so '' yields an empty
        // argument.
        quoted = inWord = true;
      } else if (ch == '\\') {
        escaped = inWord = true;
      } else if (ch == ' ') {
        // Several blanks in a row add no empty words, because a word is stored only once it has
        // begun.
        if (inWord) out.push_back(word);
        word.clear();
        inWord = false;
      } else {
        word += ch;
        inWord = true;
      }
    }
    // No blank follows the last word, so it is stored here.
    if (inWord) out.push_back(word);
    return out;
  }
};

// Gives a file a later modification time, as an edit would.
void touch(const std::string& path) { fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5)); }

}  // namespace

TEST(KestrunCommand, DefaultReadsAllListsAndBuildsMissingImages) {
  Checker c;
  // a.h includes b.h, so the image depends on both, which the later change to b.h relies on.
  const std::string h = c.f.add("h/a.h", "#include \"b.h\"\nextern int a;\n");
  c.f.add("h/b.h", "extern int b;\n");
  // The checker is given image names; the header is the same path with .h, so h/a.p is built from
  // h/a.h.
  const std::string p = c.f.path("h/a.p");
  c.list("first", p + "\n\n");  // empty lines are skipped
  auto r = c.run("-relroot " + quote(c.root));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "reading " + c.root + "/" + ListDir + "first\n" + p + " does not exist...building.\ncc -precomp " +
                       h + " -o " + p + "\n");
  EXPECT_EQ(r.cc, "-precomp\n" + h + "\n-o\n" + p + "\n---\n");
  ASSERT_TRUE(fs::exists(p));

  // Current now: nothing is run.
  r = c.run("-relroot " + quote(c.root));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "reading " + c.root + "/" + ListDir + "first\n" + p + "...ok.\n");
  // An empty log shows that the compiler was not started, which the printed "ok" alone would not
  // prove.
  EXPECT_EQ(r.cc, "");

  // A header the image was built from is touched: rebuilt.
  touch(c.f.path("h/b.h"));
  // -checkOnly reports and leaves the image stale, so the run after it still has something to
  // rebuild.
  r = c.run("-relroot " + quote(c.root) + " -checkOnly");
  EXPECT_EQ(r.out, "reading " + c.root + "/" + ListDir + "first\n" + p + " is no longer current.\n");
  EXPECT_EQ(r.cc, "");
  r = c.run("-relroot " + quote(c.root));
  EXPECT_NE(r.out.find(p + " is no longer current...rebuilding.\ncc -precomp " + h + " -o " + p + "\n"),
            std::string::npos)
      << r.out;
  // A further run finds the image current, so the rebuild took the changed b.h into account.
  EXPECT_NE(c.run("-relroot " + quote(c.root)).out.find(p + "...ok.\n"), std::string::npos);
}

TEST(KestrunCommand, ModesAndNamesTable) {
  Checker c;
  c.f.add("h/s.h", "#include \"dep.h\"\n");
  c.f.add("h/dep.h", "extern int s;\n");
  const std::string stale = c.f.path("h/s.p");
  const std::string missing = c.f.path("h/m.p");
  // Builds s.p first, so that the change to dep.h below makes it stale. Only the included header
  // is changed, not s.h itself.
  ASSERT_EQ(c.run("-precomps " + quote(stale)).status, 0);
  touch(c.f.path("h/dep.h"));

  // The rows share one tree and run in order. The first two start no compiler, so s.p is still
  // stale when the third row rebuilds it; that row also shows that -skipIfMissing concerns missing
  // images and not stale ones. The last four must end with the usage text and status 1, and x.h
  // does so although a valid name comes before it.
  struct Case {
    std::string args;
    std::string out;
    int status;
    bool compilerRuns;
  } cases[] = {
      {"-checkOnly -precomps " + quote(missing), missing + " does not exist.\n", 0, false},
      {"-skipIfMissing -precomps " + quote(missing), missing + " does not exist...skipping.\n", 0, false},
      {"-precomps " + quote(stale) + " -skipIfMissing",
       stale + " is no longer current...rebuilding.\ncc -precomp " + c.f.path("h/s.h") + " -o " + stale + "\n", 0,
       true},
      {"-help", "", 1, false},
      {"-bogus", "", 1, false},
      {"-output", "", 1, false},
      {"-precomps " + quote(stale) + " x.h", "", 1, false},
  };
  for (const auto& k : cases) {
    auto r = c.run(k.args);
    EXPECT_EQ(r.out, k.out) << k.args;
    EXPECT_EQ(r.status, k.status) << k.args;
    // Whether the compiler ran is judged by its log and not by what the checker printed.
    EXPECT_EQ(!r.cc.empty(), k.compilerRuns) << k.args;
    if (k.status == 1) {
      // A prefix test on the first line is enough here; the next test compares the whole text.
      EXPECT_EQ(r.err.rfind("Usage: kestrun [-all]                # the default, uses all lists\n", 0), 0u) << k.args;
    }
  }
}

TEST(KestrunCommand, UsageText) {
  Checker c;
  // Help goes to standard error and, as the table above shows, ends with status 1 like a wrong
  // option.
  auto r = c.run("-help");
  EXPECT_EQ(
      r.err,
      "Usage: kestrun [-all]                # the default, uses all lists\n"
      "                   [-precomps p1 p2 ...]\n"
      "                   [-precompList <list>] # looks for <list> in /ZarvoLibrary/SystemResources/PrecompLists/\n"
      "                   [-find_all_precomps]\n"
      "                   [-output <precompDir>]\n"
      "                   [-precompFlags <cc -precomp flags>]\n"
      "                   [-skipIfMissing]  # update is default\n"
      "                   [-checkOnly]     # fix is default \n"
      "                   [-relroot <path>] # / is default\n"
      "                   [-help]\n");
}

TEST(KestrunCommand, FlagsReachEveryRebuildAndIncludeFlagsTheCheck) {
  Checker c;
  c.f.add("inc/dep.h", "extern int dep;\n");
  const std::string h = c.f.add("h/t.h", "#include <dep.h>\n");
  const std::string p = c.f.path("h/t.p");
  // Everything after -precompFlags is passed on. The quoted path joins -I without a blank, so
  // option and directory arrive as one argument.
  auto r = c.run("-precomps " + quote(p) + " -precompFlags -I" + quote(c.f.path("inc")) + " -DX=1");
  EXPECT_EQ(r.status, 0) << r.err;
  // The flags come after the header and the output name, in the order in which they were given.
  EXPECT_EQ(r.cc, "-precomp\n" + h + "\n-o\n" + p + "\n-I" + c.f.path("inc") + "\n-DX=1\n---\n");
  // The check finds dep.h only through the include flag.
  EXPECT_EQ(c.run("-precomps " + quote(p) + " -checkOnly -precompFlags -I" + quote(c.f.path("inc"))).out,
            p + "...ok.\n");
  // Nothing has changed on disk, but without the flag dep.h is not found, and an image whose
  // headers cannot be found counts as no longer current.
  EXPECT_EQ(c.run("-precomps " + quote(p) + " -checkOnly").out, p + " is no longer current.\n");
}

TEST(KestrunCommand, ShellCharactersInANameReachTheCompilerAsOneArgument) {
  Checker c;
  // The name holds a blank, a semicolon, a command substitution and quotes. A shell reading it
  // would split the name and run touch, creating PWNED in the working directory, which is the
  // scratch directory checked below.
  const std::string dir = "h/we ird;$(touch PWNED)'q'";
  const std::string h = c.f.add(dir + "/n.h", "extern int n;\n");
  const std::string p = c.f.path(dir + "/n.p");
  auto r = c.run("-precomps " + quote(p));
  EXPECT_EQ(r.status, 0) << r.err;
  // Header and image each fill exactly one log line, so neither was split or changed on its way to
  // the compiler.
  EXPECT_EQ(r.cc, "-precomp\n" + h + "\n-o\n" + p + "\n---\n");
  EXPECT_FALSE(fs::exists(c.f.path("PWNED")));
  EXPECT_TRUE(fs::exists(p));
}

TEST(KestrunCommand, FailedRebuildIsReportedAndExitsNonZero) {
  Checker c;
  c.f.add("h/a.h", "extern int a;\n");
  const std::string p = c.f.path("h/a.p");
  c.useCompiler(false);
  // Two images are asked for, both missing, and the compiler fails on each. The status must be 1,
  // but the first failure must not end the loop.
  auto r = c.run("-precomps " + quote(p) + " " + quote(c.f.path("h/b.p")));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("kestrun: rebuilding " + p + " failed\n"), std::string::npos) << r.err;
  // The loop went on with the next name.
  EXPECT_NE(r.out.find(c.f.path("h/b.p") + " does not exist...building."), std::string::npos);
  // A compiler that cannot be found at all fails the same way.
  std::filesystem::remove(c.bin + "/cc");
  r = c.run("-precomps " + quote(p) + " -precompFlags");
  EXPECT_EQ(r.status, 1);
}

TEST(KestrunCommand, ListsOutputDirectoryAndLongPaths) {
  Checker c;
  c.f.add("out/x.h", "extern int x;\n");
  // The last name in a list counts even if the file ends right after it.
  c.list("nonl", "x.p");  // no final newline
  auto r = c.run("-relroot " + quote(c.root) + " -checkOnly -output " + quote(c.f.path("out/")) + " -precompList nonl");
  // The message shows the name as the list has it, without the output directory put in front.
  EXPECT_EQ(r.out, "reading " + c.root + "/" + ListDir + "nonl\nx.p does not exist.\n");
  // Joined as it stands: without the "/" the name runs on.
  r = c.run("-checkOnly -output " + quote(c.f.path("out")) + " -precomps x.p");
  EXPECT_EQ(r.out, "x.p does not exist.\n");

  r = c.run("-relroot " + quote(c.root) + " -precompList nosuch");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kestrun: could not open " + c.root + "/" + ListDir + "nosuch.\n");
  // With no list named, the checker opens the directory of lists itself, so here the directory is
  // what cannot be opened. The message shows the path as it was joined, double slash included.
  r = c.run("-relroot " + quote(c.f.path("nowhere")));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kestrun: could not open " + c.f.path("nowhere") + "//" + ListDir + "\n");

  // 1100 letters and ".p" make 1102 characters, over the limit of 1023. The name is refused and
  // sets the status to 1, while the second name is still checked.
  const std::string longName = std::string(1100, 'a') + ".p";
  r = c.run("-checkOnly -precomps " + longName + " " + quote(c.f.path("out/y.p")));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("path longer than 1023 characters"), std::string::npos);
  EXPECT_EQ(r.out, c.f.path("out/y.p") + " does not exist.\n") << "the other names are still handled";
}

TEST(KestrunCommand, ScanSurvivesLinkLoopsAndDanglingLinks) {
  Checker c;
  const std::string sys = c.root + "/ZarvoDeveloper/Headers";
  fs::create_directories(sys + "/sub");
  // A one-letter file is no usable image, so it is reported as not current, and that line proves
  // that the scan found it.
  std::ofstream(sys + "/sub/one.p") << "x";
  // The link in sub/ points back to the directory above, so following it would reach
  // sub/loop/sub/one.p and so on without end.
  fs::create_directory_symlink(sys, sys + "/sub/loop");
  fs::create_symlink(sys + "/gone", sys + "/aaa-dangling");
  fs::create_directories(c.root + "/LocalDeveloper/Headers");
  // A second header directory, outside ZarvoDeveloper, shows that the scan goes on past the first
  // one and its broken link.
  std::ofstream(c.root + "/LocalDeveloper/Headers/two.p") << "x";
  auto r = c.run("-relroot " + quote(c.root) + " -checkOnly -find_all_precomps");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("/sub/one.p is no longer current.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("/two.p is no longer current.\n"), std::string::npos) << r.out;
  // Each image once: the loop is not followed back in.
  EXPECT_EQ(r.out.find("one.p"), r.out.rfind("one.p"));
}

TEST(KestrunCommand, UpdateRebuildsThroughTheCompilerDriver) {
  const std::string hvcc = std::string(BW_BIN_DIR) + "/hvcc";
  if (!fs::exists(hvcc)) GTEST_SKIP() << "no compiler driver in this build";
  Checker c;
  // The fake script has to go first, because creating a link fails if the name is taken. With the
  // real driver nothing is logged, so this test looks at the printed output instead of cc.
  fs::remove(c.bin + "/cc");
  fs::create_symlink(hvcc, c.bin + "/cc");
  c.f.add("inc/dep.h", "extern int dep;\n");
  const std::string h = c.f.add("h/t.h", "#include <dep.h>\nextern int t;\n");
  const std::string p = c.f.path("h/t.p");
  // What follows -update is handed on as flags, as after -precompFlags; the word -update itself
  // does not appear in the printed command.
  const std::string flags = " -update -I" + quote(c.f.path("inc"));
  auto r = c.run("-precomps " + quote(p) + flags);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, p + " does not exist...building.\ncc -precomp " + h + " -o " + p + " -I" + c.f.path("inc") + "\n");
  EXPECT_EQ(c.run("-precomps " + quote(p) + flags).out, p + "...ok.\n");
  // dep.h is reached only through the -I flag, so noticing its change needs the flag in the check
  // as well as in the build.
  touch(c.f.path("inc/dep.h"));
  r = c.run("-precomps " + quote(p) + flags);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind(p + " is no longer current...rebuilding.\n", 0), 0u) << r.out;
  // The image written by the driver is accepted as current again, so the rebuild and the check
  // agree on the headers it came from.
  EXPECT_EQ(c.run("-precomps " + quote(p) + flags).out, p + "...ok.\n");
}
