// The make command line: words quoted for csh (checked by running csh), the
// pieces the Build panel puts together, and when the compiler is given.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <string>

#include "buildrun/BuildCommand.h"

namespace {

// What csh makes of a command line: each word of `printf` bracketed.
std::string cshWords(const std::string& line) {
  // The outer layer is for /bin/sh, which takes '\!' literally.
  std::string sh = "'";
  // Each quote inside the line closes the sh string, adds an escaped quote and opens the string
  // again, so it's becomes 'it'\''s' and csh still receives it's.
  for (char c : line) sh += c == '\'' ? std::string("'\\''") : std::string(1, c);
  sh += "'";
  // The -f flag keeps csh from reading startup files, whose aliases or output could change the
  // result. With stderr joined to stdout, a csh complaint shows up in the compared text.
  FILE* p = ::popen(("/bin/csh -f -c " + sh + " 2>&1").c_str(), "r");
  std::string out;
  char buf[512];
  while (p && ::fgets(buf, sizeof buf, p)) out += buf;
  if (p) ::pclose(p);
  return out;
}

// The result is dereferenced without a test, so pass only words that BWCshQuote accepts; one with
// a newline has no quoted form.
std::string quoted(const std::string& w) { return *BWCshQuote(w); }

TEST(CshQuote, WordsReachTheProgramAsTheyStand) {
  // The words cover history, globbing, home directories, braces, separators and each kind of
  // quote, all of which csh would act on if they were left bare.
  const char* words[] = {"plain",        "two words", "$HOME",       "`date`",  "it's",   "say \"hi\"",
                         "bang!",        "!1",         "a\\b",        "*.c",     "~root", "{a,b}",
                         "semi;colon",   "x&y|z",      "",            "'!'",     "tab\there"};
  for (const char* w : words) {
    // printf repeats its format for every argument. A word that csh split would therefore print as
    // [two][words] instead of [two words].
    std::string out = cshWords("/usr/bin/printf '[%s]' " + quoted(w));
    EXPECT_EQ(out, std::string("[") + w + "]") << "word: " << w << " quoted as " << quoted(w);
  }
  EXPECT_FALSE(BWCshQuote("two\nlines"));
}

TEST(SplitArguments, TypedArgumentStrings) {
  // Quotes may open in the middle of a word and are dropped from the result: X='a b' is the single
  // word X=a b.
  struct {
    const char* typed;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"  CFLAGS=-O2   -j4 ", {"CFLAGS=-O2", "-j4"}},
      {"CFLAGS=\"-O2 -g\" X='a b'", {"CFLAGS=-O2 -g", "X=a b"}},
      {"a\\ b \"q\\\"uote\"", {"a b", "q\"uote"}},
      {"empty='' next", {"empty=", "next"}},
  };
  for (const auto& c : cases) {
    auto got = BWSplitArguments(c.typed);
    // Without a result there is nothing to dereference below, so this check has to end the test.
    ASSERT_TRUE(got) << c.typed;
    EXPECT_EQ(*got, c.words) << c.typed;
  }
  // An unclosed quote gives no list at all, not the words read so far.
  EXPECT_FALSE(BWSplitArguments("X='open"));
}

TEST(MakefileCompiler, OnlyAnAssignmentCounts) {
  EXPECT_TRUE(BWMakefileSetsCompiler("all: x\nCC = clang\n"));
  EXPECT_TRUE(BWMakefileSetsCompiler("  CXX:=g++-12\n"));
  EXPECT_TRUE(BWMakefileSetsCompiler("override CC ?= tcc\n"));
  // Using $(CC) in a recipe is no assignment, and CFLAGS and CCFLAGS merely contain similar
  // letters.
  EXPECT_FALSE(BWMakefileSetsCompiler("x.o: x.c\n\t$(CC) -c x.c\nCFLAGS = -O2\nCCFLAGS = 1\n"));
  EXPECT_FALSE(BWMakefileSetsCompiler("# CC = clang\n"));
  EXPECT_FALSE(BWMakefileSetsCompiler(""));
}

// The directory holds a space, so the expected lines show its quoting. No build host is set here,
// and thisHost then stays out of the line.
BuildCommandSettings base() {
  BuildCommandSettings s;
  s.buildTool = "/usr/bin/make";
  s.target = "all";
  s.projectDirectory = "/home/u/My Projects/Hello";
  s.thisHost = "brim";
  s.listenerName = "MakeError-1-1";
  s.receiverName = "MessageReceiver-1-1";
  return s;
}

TEST(BuildCommand, ComposedForASettingsTable) {
  // Every row changes a fresh copy of base(), so rows don't depend on each other. The && in the
  // expected lines keeps make from running when cd fails.
  struct {
    const char* what;
    void (*change)(BuildCommandSettings&);
    std::string line;
  } cases[] = {
      {"defaults", [](BuildCommandSettings&) {},
       "setenv MAKEPORT 'MakeError-1-1'; setenv RECEIVERNAME 'MessageReceiver-1-1'; cd '/home/u/My Projects/Hello' && "
       "'/usr/bin/make' 'all' 'CC=hvcc' 'CXX=hvc++' '-f' 'Makefile'"},
      {"keep going, default target, own compiler",
       [](BuildCommandSettings& s) {
         s.continueAfterError = true;
         s.target = "";
         s.makefileSetsCompiler = true;
       },
       "setenv MAKEPORT 'MakeError-1-1'; setenv RECEIVERNAME 'MessageReceiver-1-1'; cd '/home/u/My Projects/Hello' && "
       "'/usr/bin/make' '-k' '-f' 'Makefile'"},
      {"dollar, backquote, quotes and bang in the directory and target",
       [](BuildCommandSettings& s) {
         // csh expands ! even between single quotes, so the quotes close around it: it's! ends as
         // it'\''s'\!''.
         s.projectDirectory = "/p/$HOME/`id`/it's!";
         s.target = "my target";
         s.makefileSetsCompiler = true;
       },
       "setenv MAKEPORT 'MakeError-1-1'; setenv RECEIVERNAME 'MessageReceiver-1-1'; cd '/p/$HOME/`id`/it'\\''s'\\!'' && "
       "'/usr/bin/make' 'my target' '-f' 'Makefile'"},
      {"arguments and architectures",
       [](BuildCommandSettings& s) {
         s.makefileSetsCompiler = true;
         s.globalArgs = "-s";
         // The typed string is first split, then each word is quoted anew: NAME='$x' turns into
         // 'NAME=$x'. These words come after the global ones and before -f.
         s.args = "CFLAGS=\"-O2 -g\" NAME='$x'";
         s.archNames = {"x86_64", "i386"};
       },
       "setenv MAKEPORT 'MakeError-1-1'; setenv RECEIVERNAME 'MessageReceiver-1-1'; cd '/home/u/My Projects/Hello' && "
       "'/usr/bin/make' 'all' 'TARGET_ARCHS=x86_64 i386' 'RC_ARCHS=x86_64 i386' 'RC_CFLAGS=-arch x86_64 -arch i386' "
       "'RC_x86_64=YES' 'RC_i386=YES' '-s' 'CFLAGS=-O2 -g' 'NAME=$x' '-f' 'Makefile'"},
      {"remote, in a /private/Net directory",
       [](BuildCommandSettings& s) {
         s.host = "buildhost";
         // The /private prefix is dropped from the cd. The build host itself isn't in the line;
         // the names set for the way back are this machine's.
         s.projectDirectory = "/private/Net/host/p";
         s.makefileSetsCompiler = true;
       },
       "setenv MAKEPORT 'MakeError-1-1'; setenv MAKEHOST 'brim'; setenv RECEIVERNAME 'MessageReceiver-1-1'; "
       "setenv RECEIVERHOST 'brim'; cd '/Net/host/p' && '/usr/bin/make' 'all' '-f' 'Makefile'"},
  };
  for (const auto& c : cases) {
    auto s = base();
    c.change(s);
    auto cmd = BWComposeBuildCommand(s);
    EXPECT_EQ(cmd.error, "") << c.what;
    EXPECT_EQ(cmd.line, c.line) << c.what;
  }
}

TEST(BuildCommand, MakeGetsTheWordsThroughCsh) {
  // The composed line run by csh with "printf" as the tool: every word
  // arrives whole, and the directory change happened.
  auto s = base();
  // mkdtemp writes the final name into this array, so it can't be a string literal.
  char tmpl[] = "/tmp/buildcmd-XXXXXX";
  std::string top = ::mkdtemp(tmpl);
  s.projectDirectory = top + "/a $b 'c'!";
  // The directory is quoted by hand for sh, which keeps the code under test out of the
  // preparation.
  ASSERT_EQ(::system(("mkdir -p " + std::string("'") + top + "/a $b '\\''c'\\''!'").c_str()), 0);
  s.buildTool = "/usr/bin/printf";
  // The target is the first word after the tool, so printf takes it as its format and the later
  // words as arguments.
  s.target = "[%s]";
  s.args = "\"x y\" '$HOME' 'bang!'";
  // Otherwise the CC and CXX words would be printed in brackets too.
  s.makefileSetsCompiler = true;
  auto cmd = BWComposeBuildCommand(s);
  ASSERT_EQ(cmd.error, "");
  // pwd runs in the same csh, so it shows where the line's cd led. printf ends without a newline,
  // which is why the path follows directly.
  std::string out = cshWords(cmd.line + " && pwd");
  EXPECT_EQ(out, "[x y][$HOME][bang!][-f][Makefile]" + s.projectDirectory + "\n");
  ::system(("rm -rf '" + top + "'").c_str());
}

TEST(BuildCommand, BadInputIsRefusedNotPassedOn) {
  auto s = base();
  s.args = "CFLAGS='-O2";
  EXPECT_NE(BWComposeBuildCommand(s).error, "");
  // A refused command carries no partial line that a caller could run by mistake.
  EXPECT_EQ(BWComposeBuildCommand(s).line, "");
  s = base();
  // A newline can't be quoted for csh, so the directory makes the whole command fail.
  s.projectDirectory = "/a\nrm -rf x";
  EXPECT_NE(BWComposeBuildCommand(s).error, "");
  s = base();
  s.buildTool = "";
  EXPECT_NE(BWComposeBuildCommand(s).error, "");
}

}  // namespace
