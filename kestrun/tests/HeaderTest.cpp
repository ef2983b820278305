/*
 * Builds small header trees in a scratch directory, runs the engine on a main file there and
 * compares the output words and diagnostics. A Files object holds the tree and Options carries the
 * search directories, so each test stands alone and its tree vanishes with it. Most headers
 * consist of a single telling word, which lets the output text show which file was opened and in
 * what order. The tests cover repeated inclusion, search order, the accepted forms of the
 * directive, bounded nesting, file markers and dependency lists.
 */
#include "CppTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kestrun;
using kestrun::test::Files;
using kestrun::test::Options;

TEST(Headers, GuardedHeaderIsReadOnce) {
  Files f;
  f.add("a.h", "#ifndef A_H\n#define A_H\nint a;\n#endif\n");
  f.add("b.h", "int b;\n");
  // b.h has no guard and so gives its text twice, which shows that repetition is dropped because
  // of the guard and not for every header.
  f.add("main.c", "#include \"a.h\"\n#include \"a.h\"\n#include \"b.h\"\n#include \"b.h\"\nend\n");
  auto r = f.run("main.c");
  EXPECT_EQ(r.text, "int a ; int b ; int b ; end");
  EXPECT_EQ(r.diag, "");
}

TEST(Headers, GuardNeedsTheWholeText) {
  Files f;
  // The declaration after #endif lies outside the guard. Skipping the whole file on the second
  // include would lose it, so the expected text has "int after ;" twice and "int g ;" once.
  f.add("g.h", "#ifndef G_H\n#define G_H\nint g;\n#endif\nint after;\n");
  f.add("main.c", "#include \"g.h\"\n#include \"g.h\"\n");
  EXPECT_EQ(f.run("main.c").text, "int g ; int after ; int after ;");
}

// Without kept tokens only a window of each file's tokens stays; the guard
// is still seen in a header much longer than the window, and the output is
// that of a run that keeps every token.
TEST(Headers, OutputAndGuardsAreTheSameWhenTokensAreNotKept) {
  Files f;
  std::string body = "#ifndef LONG_H\n#define LONG_H\n#define TWICE(x) x x\n";
  for (int i = 0; i < 30000; ++i) body += "int v" + std::to_string(i) + " = TWICE(" + std::to_string(i) + ");\n";
  body += "#endif\n";
  f.add("long.h", body);
  f.add("main.c", "#include \"long.h\"\nmiddle\n#include \"long.h\"\nTWICE(end)\n");
  const auto kept = f.run("main.c");
  Options o;
  o.tokensKept = false;
  const auto windowed = f.run("main.c", o);
  EXPECT_EQ(windowed.text, kept.text);
  EXPECT_EQ(windowed.diag, kept.diag);
  ASSERT_EQ(windowed.tokens.size(), kept.tokens.size());
  for (size_t i = 0; i < kept.tokens.size(); ++i) {
    // Texts alone could hide a token damaged after printing, so the stored words are compared too.
    // The value is compared just for types that carry a value word.
    ASSERT_EQ(windowed.tokens[i].word, kept.tokens[i].word) << i;
    if (hasValueWord(kept.tokens[i].type())) {
      ASSERT_EQ(windowed.tokens[i].value, kept.tokens[i].value) << i;
    }
  }
  // Read once: the second include adds nothing after "middle".
  const std::string tail = "int v29999 = 29999 29999 ; middle end end";
  // Keeps the subtraction below from wrapping around if the output is shorter than the tail.
  ASSERT_GE(windowed.text.size(), tail.size());
  EXPECT_EQ(windowed.text.substr(windowed.text.size() - tail.size()), tail);
}

TEST(Headers, ImportOnceAlsoUnderAnotherName) {
  Files f;
  f.add("b.h", "int b;\n");
  // The link gives one file two names, so #import can skip c.h only by knowing the file itself and
  // not its path.
  std::filesystem::create_symlink(f.path("b.h"), f.path("c.h"));
  f.add("main.c", "#import \"b.h\"\n#import \"b.h\"\n#import \"c.h\"\n#include \"c.h\"\n");
  // #include of the same file under a new name reads it again.
  EXPECT_EQ(f.run("main.c").text, "int b ; int b ;");
}

TEST(Headers, SearchOrder) {
  Files f;
  f.add("one/x.h", "one\n");
  f.add("two/x.h", "two\n");
  f.add("two/y.h", "y\n");
  f.add("src/x.h", "here\n");
  // The bracket form skips the includer's directory and finds one/x.h; the quoted form finds
  // src/x.h first. y.h is not in src/, so the quoted form falls back to the list and reaches two/.
  // w.h lies in two/sub, which is not on the list, and is found because z.h lies there too.
  f.add("src/main.c", "#include <x.h>\n#include \"x.h\"\n#include \"y.h\"\n#include <sub/z.h>\n");
  f.add("two/sub/z.h", "#include \"w.h\"\n");
  f.add("two/sub/w.h", "w\n");
  Options o;
  o.includes = {f.path("one"), f.path("two")};
  auto r = f.run("src/main.c", o);
  EXPECT_EQ(r.text, "one here y w");
  EXPECT_EQ(r.diag, "");
}

TEST(Headers, IncludeNextSearchesAfterTheDirectoryOfTheCurrentFile) {
  Files f;
  // A wrapper header in the first directory reaches the real one behind it.
  f.add("wrap/limits.h", "wrapped\n#include_next <limits.h>\n");
  f.add("real/limits.h", "#ifndef L\n#define L\nreal\n#endif\n");
  f.add("last/limits.h", "last\n");
  f.add("real/other.h", "#include_next \"limits.h\"\n");
  // The first line gives "wrapped" and then "real"; other.h gives "last". The third starts again
  // at wrap/ and gives "wrapped", but real/limits.h adds nothing this time because L is already
  // defined.
  f.add("main.c", "#include <limits.h>\n#include <other.h>\n#include_next <limits.h>\n#include_next <none.h>\n");
  Options o;
  o.includes = {f.path("wrap"), f.path("real"), f.path("last")};
  auto r = f.run("main.c", o);
  // other.h, found in real/, reaches last/; from the main file the search
  // starts at the top of the list again.
  EXPECT_EQ(r.text, "wrapped real last wrapped");
  EXPECT_EQ(r.diag, f.path("main.c") + ":4: header file 'none.h' not found\n");
}

TEST(Headers, Frameworks) {
  Files f;
  f.add("fw/Foo.framework/Headers/f.h", "public\n");
  f.add("fw/Foo.framework/PrivateHeaders/f.h", "private\n");
  f.add("fw/Foo.framework/Headers/g.h", "g\n");
  f.add("inc/Foo/g.h", "plain\n");
  f.add("main.c", "#include <Foo/f.h>\n#include <Foo/g.h>\n#include \"Foo/f.h\"\n");
  Options o;
  o.frameworks = {f.path("fw")};
  o.includes = {f.path("inc")};
  auto r = f.run("main.c", o);
  EXPECT_EQ(r.text, "private g");
  EXPECT_EQ(r.diag, f.path("main.c") + ":3: header file 'Foo/f.h' not found\n");
}

TEST(Headers, DirectiveForms) {
  Files f;
  f.add("inc/h.h", "h\n");
  f.add("main.c",
        "#define Q \"inc/h.h\"\n#include Q\n#define A <h.h>\n#include A\n#include nothing\n#include 3\n"
        "#include <h.h\n#include \"inc/\" \"h.h\"\n");
  Options o;
  o.includes = {f.path("inc")};
  auto r = f.run("main.c", o);
  // Both macro forms work: Q expands to a string and A to a name in angle brackets. In the last
  // line the two strings are not joined, so "inc/" is looked up alone and "h.h" is left over as an
  // ordinary token.
  EXPECT_EQ(r.text, "h h \"h.h\"");  // only the first string names the file
  const std::string m = f.path("main.c");
  EXPECT_EQ(r.diag, m + ":5: illegal file name 'nothing'\n" + m + ":6: illegal file name '3'\n" + m +
                        ":7: invalid #import directive, missing closing '>'\n" + m +
                        ":8: header file 'inc/' not found\n");
}

TEST(Headers, NestingIsBounded) {
  Files f;
  f.add("self.h", "x\n#include \"self.h\"\n");
  f.add("main.c", "#include \"self.h\"\n");
  auto r = f.run("main.c");
  // Counts the reports; stepping at by one after a hit keeps find from returning the same place
  // again. One report is expected although the limit is met deep inside many open copies of
  // self.h.
  size_t reports = 0, at = 0;
  while ((at = r.diag.find("nested too deep", at)) != std::string::npos) {
    ++reports;
    ++at;
  }
  EXPECT_EQ(reports, 1u);
  EXPECT_NE(r.diag.find("inclusion of " + f.path("self.h") + " nested too deep"), std::string::npos);
  // Twice through the same pair of unguarded headers stays bounded too.
  f.add("p.h", "#include \"q.h\"\n");
  // STOP is never defined, so the condition holds each time and the two headers include each other
  // until the limit ends it.
  f.add("q.h", "#ifndef STOP\n#include \"p.h\"\n#endif\n");
  f.add("two.c", "#include \"p.h\"\n#include \"p.h\"\n");
  auto r2 = f.run("two.c");
  EXPECT_NE(r2.diag.find("nested too deep"), std::string::npos);
}

TEST(Headers, FileMarkers) {
  Files f;
  f.add("a.h", "a\n");
  f.add("main.c", "x\n#include \"a.h\"\ny\n");
  auto r = f.run("main.c");
  std::vector<unsigned> types;
  for (const Token& t : r.tokens) types.push_back(t.type());
  // The leading fileLine opens the main file, and fileStart and fileEnd enclose the token from
  // a.h. The identifiers are x, a and y.
  EXPECT_EQ(types, (std::vector<unsigned>{fileLine, identifier, fileStart, identifier, fileEnd, identifier}));
}

TEST(Headers, DependencyListWraps) {
  Files f;
  // Forty letters make each path long enough that the second no longer fits on the first one's
  // line, which forces the backslash and the line break.
  const std::string longName(40, 'l');
  f.add("sys/s.h", "#include \"t.h\"\n");
  f.add("sys/t.h", "\n");
  f.add(longName + "1.h", "\n");
  f.add(longName + "2.h", "\n");
  f.add("main.c", "#include \"" + longName + "1.h\"\n#include \"" + longName + "2.h\"\n#include <s.h>\n");
  Options o;
  o.includes = {f.path("sys")};
  std::ostringstream deps;
  o.deps = &deps;
  f.run("main.c", o);
  EXPECT_EQ(deps.str(), f.path(longName + "1.h") + " \\\n  " + f.path(longName + "2.h") + " ");
  std::ostringstream all;
  o.deps = &all;
  // Headers reached through angle brackets are listed only with this option. t.h is included with
  // quotes, but from within s.h, and it too is absent from the first list.
  o.allDeps = true;
  f.run("main.c", o);
  EXPECT_NE(all.str().find(f.path("sys/s.h")), std::string::npos);
  EXPECT_NE(all.str().find(f.path("sys/t.h")), std::string::npos);
}
