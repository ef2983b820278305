/*
 * Runs small sources through the whole preprocessor and checks the expanded text, the reports and,
 * where text alone can't show it, the tokens. The preprocess() helper returns all three for one
 * input: text is the output tokens joined by blanks, diag the reports in order, and tokens starts
 * with a file marker that the text leaves out. Most tests are tables of input, text and reports;
 * the later ones look at token types, line numbers and columns, or pass command line definitions
 * through Options.
 */
#include "CppTestSupport.h"

#include <gtest/gtest.h>

using namespace kestrun;
using kestrun::test::preprocess;

using Case = kestrun::test::TextCase;

// A name isn't expanded again within its own expansion: with a defined as b and b as a, "a" goes
// to b, back to a and stops. Yet an argument is expanded on its own first, so f(f(1)) does become
// "[ [ 1 ] ]". The operand of "#" is taken unexpanded, hence str(V) gives "V" while xstr(V), one
// level further out, gives "4".
TEST(Macros, ExpansionTable) {
  const Case cases[] = {
      {"#define foo foo + 1\nfoo", "foo + 1", ""},
      {"#define a b\n#define b a\na b", "a b", ""},
      {"#define s(x) #x\ns(\"a\\n\" 'b')", "\"\\\"a\\\\n\\\" 'b'\"", ""},
      {"#define s(x) #x\ns( a  +b )", "\"a +b\"", ""},
      {"#define s(x) #x\ns('\"')", "\"'\\\"'\"", ""},
      {"#define f(x,y) [x|y]\nf((a,b),c)", "[ ( a , b ) | c ]", ""},
      {"#define f(x) x\nf + 1", "f + 1", ""},
      {"#define g() G\ng g()", "g G", ""},
      {"#define h (x)\nh", "( x )", ""},
      {"#define c(a,b) a##b\nc(x,1) c(1,2)", "x1 12", ""},
      {"#define c(a,b) a ## b ## a\nc(p,q)", "pqp", ""},
      {"#define f(x,y) x y\nf(1,\n2) z", "1 2 z", ""},
      {"#define f(x) g(x)\n#define g(x) [x]\nf(f(1))", "[ [ 1 ] ]", ""},
      {"#define x 3\n#define f(a) f(x * (a))\n#undef x\n#define x 2\n#define z z[0]\nf(y+1) + f(f(z))",
       "f ( 2 * ( y + 1 ) ) + f ( 2 * ( f ( 2 * ( z [ 0 ] ) ) ) )", ""},
      {"#define f(a,b) a\nf(1)", "f", "t.c:2: only 1 arg to macro 'f' (2 expected)\n"},
      {"#define f(a,b) a\nf(1,2,3)", "f", "t.c:2: too many args (3) to macro 'f' (2 expected)\n"},
      {"#define f(a,b) a\nf()", "f", "t.c:2: only 1 arg to macro 'f' (2 expected)\n"},
      {"#define f(a) a\nf(1", "f", "t.c:2: unterminated macro invocation\n"},
      {"#define A 1\n#define A 1\nA", "1", ""},
      {"#define A 1\n#define A 2\nA", "2",
       "t.c:2: warning: redefinition of macro A\nt.c:1: warning: this is the location of the previous definition\n"},
      {"#define A(x) x\n#define A x\nA", "x",
       "t.c:2: warning: redefinition of macro A\nt.c:1: warning: this is the location of the previous definition\n"},
      {"a\n__LINE__ __FILE__", "a 2 \"t.c\"", ""},
      {"__STDC__ __VERSION__", "1 \"Zarvo Toolvane-based CPP 4.0\"", ""},
      {"#define int long\nint x;", "long x ;", ""},
      {"#define f(x) #y\nf(1)", "", "t.c:2: '#' operator is not followed by a macro argument name\n"},
      {"#define f(x) ## x\nf(1)", "1", "t.c:1: '##' at beginning of macro definition\n"},
      {"#define f(x) x ##\nf(1)", "1", "t.c:1: '##' at end of macro definition\n"},
      {"#define f(x) (x) ## y\nf(1)", "( 1 ) y",
       "t.c:2: warning: cannot merge ) with y, result is not a valid token\n"},
      {"#define A 1\n#undef A\nA", "A", ""},
      {"#undef NEVER\nNEVER", "NEVER", ""},
      {"#define EMPTY\nEMPTY x EMPTY", "x", ""},
      {"#define f(x, y) bad\nf(1,2)", "bad", ""},
      {"#define f(x y) bad\nf(1)", "f ( 1 )", "t.c:1: bad macro argument list\n"},
      {"#define f(x, ...) x\nf(1)", "1", ""},
      {"#define f(x, ...) x\nf(1", "f", "t.c:2: unterminated macro invocation\n"},
      {"#define f(x, ...y) x\nf(1)", "f ( 1 )", "t.c:1: bad macro argument list\n"},
      {"#define f(..., x) x\nf(1)", "f ( 1 )", "t.c:1: bad macro argument list\n"},
      {"#define f(x...,y) x\nf(1)", "f ( 1 )", "t.c:1: bad macro argument list\n"},
      {"#define\n#define 3\nx", "x", "t.c:1: illegal #define\nt.c:2: illegal #define\n"},
      {"#define f(x) x\n#define g f(\ng 1)", "1", ""},
      {"#define q(x) x\nq(q)(2)", "q ( 2 )", ""},
      {"#define str(x) #x\n#define xstr(x) str(x)\n#define V 4\nxstr(V) str(V)", "\"4\" \"V\"", ""},
      {"#define p(a) a ## _t\np(size)", "size_t", ""},
      {"#define OBJ x ## y\nOBJ", "xy", ""},
      {"#define L(x) x\nL(\n#define INSIDE 1\n)INSIDE", "1", ""},
  };
  for (const Case& c : cases) {
    auto r = preprocess(c.input);
    EXPECT_EQ(r.text, c.text) << c.input;
    EXPECT_EQ(r.diag, c.diag) << c.input;
  }
}

// Pasting 1 and 2 gives a token spelled 12 that is an identifier, not a number, which the text
// can't show.
TEST(Macros, PasteGivesAnIdentifier) {
  auto r = preprocess("#define c(a,b) a##b\nc(1,2)");
  // Makes sure that back() is the pasted token and not the file marker.
  ASSERT_GE(r.tokens.size(), 2u);
  EXPECT_EQ(r.tokens.back().type(), unsigned(identifier));
}

// The last parameter of "f(a, ...)" or "f(a, rest...)" takes the remaining
// arguments, commas and all; it may be left out; ", ## rest" drops the comma
// when it is.
// An argument may be empty: "()" is one empty argument to a macro with a
// parameter, none to "f()", and an empty argument after the last comma
// counts; so does one that expands to nothing.
TEST(Macros, EmptyArguments) {
  // P(1,) passes two arguments and P(1,2,) three, which is one too many. In the long row the label
  // prefix expands to nothing, so __ASMNAME2 gets an empty argument, __STRING turns it into "" and
  // the quoted alias follows.
  const Case cases[] = {
      {"#define S(x) #x\nS()", "\"\"", ""},
      {"#define I(x) [x]\nI() I( )", "[ ] [ ]", ""},
      {"#define Z() z\nZ() Z(1)", "z Z", "t.c:2: too many args (1) to macro 'Z' (0 expected)\n"},
      {"#define P(a,b) [a|b]\nP(1,) P(,2) P(,)", "[ 1 | ] [ | 2 ] [ | ]", ""},
      {"#define T(a,b,c) c\nT(1,2)", "T", "t.c:2: only 2 args to macro 'T' (3 expected)\n"},
      {"#define P(a,b) [a|b]\nP(1,2,)", "P", "t.c:2: too many args (3) to macro 'P' (2 expected)\n"},
      // the library's symbol-name macros with an empty label prefix
      {"#define __USER_LABEL_PREFIX__\n#define __STRING(x) #x\n#define __ASMNAME2(prefix, cname) __STRING (prefix) "
       "cname\n"
       "#define __ASMNAME(cname) __ASMNAME2 (__USER_LABEL_PREFIX__, cname)\n"
       "#define __REDIRECT(name, proto, alias) name proto __asm__ (__ASMNAME (#alias))\n"
       "extern int __REDIRECT (fscanf, (int), __isoc99_fscanf);",
       "extern int fscanf ( int ) asm ( \"\" \"__isoc99_fscanf\" ) ;", ""},
      {"#define V(x, ...) x\nV()", "", ""},
  };
  for (const Case& c : cases) {
    auto r = preprocess(c.input);
    EXPECT_EQ(r.text, c.text) << c.input;
    EXPECT_EQ(r.diag, c.diag) << c.input;
  }
}

TEST(Macros, VariadicParameters) {
  // The variadic parameter counts in the "expected" number but may be missing: W(1) lacks y, so it
  // fails with 3 expected. G(t) and G(t,) give the same text. Remaining arguments are expanded
  // like others, V(O, O) giving "7 , 7", while "#" quotes them unexpanded and squeezes runs of
  // blanks to one. Changing the parameter list counts as a redefinition even when the body stays
  // the same.
  const Case cases[] = {
      {"#define F(...) [__VA_ARGS__]\nF(1, (2, 3), 4) F()", "[ 1 , ( 2 , 3 ) , 4 ] [ ]", ""},
      {"#define G(TAG, MEMBERS...) struct TAG { MEMBERS }\nG(t, int a, b;)", "struct t { int a , b ; }", ""},
      {"#define G(TAG, MEMBERS...) <TAG|MEMBERS>\nG(t) G(t,)", "< t | > < t | >", ""},
      {"#define E(fmt, ...) f(fmt, ## __VA_ARGS__)\nE(a) E(a, 1, 2)", "f ( a ) f ( a , 1 , 2 )", ""},
      {"#define N(fmt, args...) g(fmt , ##args)\nN(b) N(b, x)", "g ( b ) g ( b , x )", ""},
      {"#define S(fmt, ...) #__VA_ARGS__\nS(a, 1,  2)", "\"1, 2\"", ""},
      {"#define O 7\n#define V(...) __VA_ARGS__\nV(O, O)", "7 , 7", ""},
      {"#define W(x, y, ...) x\nW(1)", "W", "t.c:2: only 1 arg to macro 'W' (3 expected)\n"},
      {"#define H(a, ...) a\n#define H(a, ...) a\n#define H(a, b) a\n", "",
       "t.c:3: warning: redefinition of macro H\nt.c:2: warning: this is the location of the previous definition\n"},
  };
  for (const Case& c : cases) {
    auto r = preprocess(c.input);
    EXPECT_EQ(r.text, c.text) << c.input;
    EXPECT_EQ(r.diag, c.diag) << c.input;
  }
}

// A keyword's GNU spelling names a macro of its own: defining "__inline"
// leaves "inline" alone, and the reverse.
TEST(Macros, KeywordSpellingsAreSeparateMacroNames) {
  // A spelling with no macro of its own is printed as the plain keyword, so "__inline__" appears
  // as "inline" although "inline" is defined as empty. #ifdef and defined() go by the exact
  // spelling as well.
  const Case cases[] = {
      {"#define __inline\nstatic inline int f(void);", "static inline int f ( void ) ;", ""},
      {"#define inline\nstatic __inline__ int f(void);", "static inline int f ( void ) ;", ""},
      {"#define __asm__(x)\n__asm__(\"a\") asm(\"b\");", "asm ( \"b\" ) ;", ""},
      {"#define __signed__ signed\n__signed__ char c;", "signed char c ;", ""},
      {"#ifdef __signed\nyes\n#else\nno\n#endif\n#if defined(__const__)\nyes\n#endif", "no", ""},
      {"#define __const\n#ifdef __const\nyes\n#endif\n__const int k;", "yes int k ;", ""},
      {"#define F(x) x\nF(__inline__) F(__volatile)", "inline volatile", ""},
  };
  for (const Case& c : cases) {
    auto r = preprocess(c.input);
    EXPECT_EQ(r.text, c.text) << c.input;
    EXPECT_EQ(r.diag, c.diag) << c.input;
  }
}

// The parser sees a GNU spelling with the keyword's type.
TEST(Macros, KeywordSpellingsKeepTheirType) {
  auto r = preprocess("__inline__ __asm__ __signed __attribute inline");
  const unsigned want[] = {inlineKey, asmKey, signedKey, attributeKey, inlineKey};
  // Guards the indexing below, which skips the marker by adding 1.
  ASSERT_EQ(r.tokens.size(), std::size(want) + 1);  // after the file marker
  for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(r.tokens[i + 1].type(), want[i]) << i;
}

TEST(Macros, CommandLineDefinitions) {
  kestrun::test::Options o;
  // A name without "=" is defined as 1, and one with nothing after "=" as empty. The parentheses
  // in "PAREN=(1)" are part of the body, not a parameter list.
  o.defines = {"ONE", "TWO=2", "PAREN=(1)", "EMPTY="};
  auto r = preprocess("ONE TWO PAREN EMPTY.", o);
  EXPECT_EQ(r.text, "1 2 ( 1 ) .");
  EXPECT_EQ(r.diag, "");
}

// With no architecture in the options the m68k set of names is predefined: the architecture name
// is a string and the six others are 1.
TEST(Macros, PredefinedWithoutArchitecture) {
  auto r = preprocess("__ARCHITECTURE__ m68k mc68000 Zarvo unix __MACH__ __BIG_ENDIAN__");
  EXPECT_EQ(r.text, "\"m68k\" 1 1 1 1 1 1");
}

TEST(Macros, LineNumbersPastTheWrap) {
  std::string text(69999, '\n');
  text += "__LINE__\n#error here\n";
  auto r = preprocess(text);
  // __LINE__ gives the wrapped number, 70000 - 65536 = 4464, whereas the report below shows the
  // full line.
  EXPECT_EQ(r.text, std::to_string(70000 % 65536));
  EXPECT_EQ(r.diag, "t.c:70001: here\n");
  // The output keeps the lexer's line escape so that its lines can be mapped back.
  bool escape = false;
  // The escape is told from other tokens by its type; column 1 stands for one wrap, as 1 * 65536 +
  // 4464 = 70000.
  for (const Token& t : r.tokens)
    if (t.type() == line && t.column() == 1) escape = true;
  EXPECT_TRUE(escape);
}

TEST(Macros, PlacementOnTheInvocationLine) {
  auto r = preprocess("#define f(x) x + y\n\n  f(ab)");
  ASSERT_EQ(r.tokens.size(), 4u);  // marker, ab, +, y
  EXPECT_EQ(r.tokens[1].line(), 3u);
  // The column of "f", where the invocation starts, rather than 5, where "ab" is written.
  EXPECT_EQ(r.tokens[1].column(), 3u);
  // One blank after "ab" placed at column 3: 3 + 2 + 1 = 6. Going on like this would put "y" at 8,
  // past the ")" at column 7.
  EXPECT_EQ(r.tokens[2].column(), 6u);
  // The last token ends where the invocation's ")" ends.
  EXPECT_EQ(r.tokens[3].column(), 7u);
}
