/*
 * Checks how the engine treats conditional directives: which arm's text survives, which
 * diagnostics appear, and what is recorded while precompiling. The first two tests compare the
 * results of the preprocess helper. The other two build a Cpp over a Lex themselves, because they
 * look at the engine's own records after reading every token.
 */
#include "CppTestSupport.h"

#include <gtest/gtest.h>

using namespace kestrun;
using kestrun::test::preprocess;

using Case = kestrun::test::TextCase;

TEST(Conditionals, ArmsAndExpressions) {
  const Case cases[] = {
      {"#if\nx\n#endif\ny", "y", "t.c:1: parse error in conditional expression\n"},
      {"#if 1/0\na\n#else\nb\n#endif", "b", "t.c:1: divide by zero\n"},
      {"#if 0 && 1/0\na\n#else\nb\n#endif", "b", "t.c:1: divide by zero\n"},
      {"#if 1 % 0\na\n#endif", "", "t.c:1: divide by zero\n"},
      {"#if -1 < 0u\na\n#else\nb\n#endif", "b", ""},
      {"#if -1 <= 0u\na\n#else\nb\n#endif", "a", ""},
      {"#if -1 >= 0u\na\n#else\nb\n#endif", "b", ""},
      {"#if -1 >> 31 == -1\na\n#endif", "a", ""},
      {"#if -1u >> 31 == 1\na\n#endif", "a", ""},
      {"#if 1 << 33 == 2\na\n#endif", "a", ""},
      {"#if 'A' == 65\na\n#endif", "a", ""},
      {"#if '\\377' < 0\na\n#endif", "a", ""},
      {"#if UNDEF\na\n#else\nb\n#endif", "b", ""},
      {"#if defined UNDEF || 1\na\n#endif", "a", ""},
      {"#if defined(__STDC__) && !defined ( NOPE )\na\n#endif", "a", ""},
      {"#if (1,2)\na\n#endif", "a", "t.c:1: comma not allowed in constant expression\n"},
      {"#if (int)1\na\n#endif", "a", "t.c:1: cast not allowed in constant expression\n"},
      {"#if f(1)\na\n#endif", "", "t.c:1: function call not allowed in constant expression\n"},
      {"#if 1.5\na\n#endif", "", "t.c:1: illegal constant in constant expression\n"},
      {"#if sizeof(int)\na\n#endif", "", "t.c:1: unknown operation in constant expression\n"},
      {"#if defined\na\n#endif", "", "t.c:1: error in expression\n"},
      {"#if defined(X\na\n#endif", "", "t.c:1: error in expression\n"},
      {"#if 1 ? 2 : 0\na\n#endif", "a", ""},
      {"#if 0x10 == 16 && 010 == 8 && 10UL == 10\na\n#endif", "a", ""},
      // The two divisions that overflow in signed arithmetic do not trap.
      {"#if (-2147483647-1)/-1 == (-2147483647-1)\na\n#endif", "a", ""},
      {"#if (-2147483647-1)%-1 == 0\na\n#endif", "a", ""},
      {"#if 0\na\n#elif 1\nb\n#elif 1\nc\n#else\nd\n#endif", "b", ""},
      {"#if 1\na\n#elif 1/0\nb\n#else\nc\n#endif\nz", "a z", ""},
      {"#if 0\n#if 1\nx\n#else\ny\n#endif\nz\n#endif\nw", "w", ""},
      {"#if 0\n#ifdef A\n#elif 1\n#else\n#endif\n#else\nk\n#endif", "k", ""},
      {"#ifdef 3\na\n#endif", "", "t.c:1: warning: illegal #ifdef\n"},
      {"#ifndef X\n#define X\n#endif\n#ifdef X\nyes\n#endif", "yes", ""},
      {"#else\nx", "x", "t.c:1: #elif or #else outside an #if\n"},
      {"#endif\nx", "x", "t.c:1: #endif outside an #if\n"},
      {"#if 1\na", "a", "t.c:1: unterminated #if conditional\n"},
      {"#if 0\na\n", "", "t.c:1: unterminated #if conditional\n"},
      {"#ifdef X\na\n#else\nb\n", "b", "t.c:3: unterminated #else conditional\n"},
      {"#if 0\n#if 1\n#else\n#else\n#endif\n#endif\nq", "q", "t.c:4: #endif expected\nt.c:6: #endif outside an #if\n"},
      {"#define N 3\n#if N * 2 == 6\nsix\n#endif", "six", ""},
      {"#if 0\n'unterminated\n\"text\n#endif\nok", "ok", ""},
  };
  for (const Case& c : cases) {
    auto r = preprocess(c.input);
    // The input is printed on failure to tell which row it was; the remaining rows still run.
    EXPECT_EQ(r.text, c.text) << c.input;
    EXPECT_EQ(r.diag, c.diag) << c.input;
  }
}

TEST(Conditionals, ErrorDirectiveCountsTwice) {
  auto r = preprocess("#error stop here\n#warning careful\nx");
  EXPECT_EQ(r.text, "x");
  EXPECT_EQ(r.diag, "t.c:1: stop here\nt.c:2: warning: careful\n");
  // The count is 2 although only one of the two messages is not marked as a warning, so it cannot
  // be worked out from the number of error lines.
  EXPECT_EQ(r.errors, 2);
}

// U and V are undefined names, one tested by #ifdef and one by defined(), and both must be noted.
// G is undefined when its #ifndef is reached, so that arm is taken and its record must also hold
// the directive that closes it.
TEST(Conditionals, PrecompilingRecordsTestedNames) {
  kestrun::test::Options o;
  o.precompiling = true;
  std::ostringstream diag;
  auto lex = std::make_unique<Lex>(
      ZRNamedStream::fromText("p.h", "#ifndef G\n#define G\n#ifdef U\n#endif\n#if defined(V) || 0\n#endif\n#endif\n"),
      &diag, nullptr, 1);
  Cpp cpp(std::move(lex), &diag);
  cpp.setPrecompiling(true);
  cpp.initialize(nullptr, false, false, false);
  // The directives are handled as tokens are pulled, so the input is read to its end before the
  // records are examined.
  while (cpp.nextToken()->type() != eos) {
  }
  auto strings = cpp.sharedStringTable();
  // The records are keyed by string-table handles, so each name is looked up first.
  EXPECT_TRUE(cpp.ifdefsNotTaken().count(strings->lookup("U")));
  EXPECT_TRUE(cpp.ifdefsNotTaken().count(strings->lookup("V")));
  // An assertion that stops the test, since the at call below would throw if G were missing.
  ASSERT_TRUE(cpp.ifndefsTaken().count(strings->lookup("G")));
  auto rec = cpp.ifndefsTaken().at(strings->lookup("G"));
  EXPECT_TRUE(rec->closing.has_value());
  EXPECT_EQ(rec->closing->type(), unsigned(CPPendif));
  EXPECT_EQ(rec->closing->line(), 7u);
  EXPECT_EQ(diag.str(), "");
}

// Nests 14 #ifndef clauses with different names, G0 to G13, around a single token. All are open at
// once when x is read, and each must still be recorded and closed without a diagnostic.
TEST(Conditionals, ClausesDeeperThanTheTableAreSafe) {
  std::string text;
  for (int i = 0; i < 14; ++i) text += "#ifndef G" + std::to_string(i) + "\n";
  text += "x\n";
  for (int i = 0; i < 14; ++i) text += "#endif\n";
  std::ostringstream diag;
  Cpp cpp(std::make_unique<Lex>(ZRNamedStream::fromText("d.h", text), &diag, nullptr, 1), &diag);
  cpp.setPrecompiling(true);
  cpp.initialize(nullptr, false, false, false);
  int n = 0;
  while (cpp.nextToken()->type() != eos) ++n;
  EXPECT_EQ(diag.str(), "");
  // One record for each name, so the depth of nesting loses none.
  EXPECT_EQ(cpp.ifndefsTaken().size(), 14u);
}
