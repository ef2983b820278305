// The kcpp driver's outputs: tokens, macros, dependencies and text.
#include "CppTestSupport.h"

#include <gtest/gtest.h>

#include "tools/testkit/ToolRun.h"

using toolkit::runTool;

TEST(KcppDriver, Outputs) {
  kestrun::test::Files f;
  f.add("inc/h.h", "#define H(a, b) a + b\n");
  // The string written to the file is "s\n" with a backslash and an n, not a newline, which lets
  // the listing's escaping be seen.
  const std::string main = f.add("m.c", "#include \"inc/h.h\"\n#define ONE 1\nint x = H(ONE, \"s\\n\");\n");
  auto r = runTool("kcpp", {"--tokens", "-UZarvo", main}, f.root);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // A token row holds type, text, line and column. The string appears without its quotes and with
  // its backslash doubled. The last row, the semicolon, keeps column 22 of the source line
  // although a macro was replaced before it.
  EXPECT_EQ(r.out, "fileLine\t" + main +
                       "\t1\t0\n"
                       "fileStart\t" +
                       f.path("inc/h.h") +
                       "\t1\t0\n"
                       "fileEnd\t" +
                       main +
                       "\t1\t0\n"
                       "intKey\tint\t3\t1\n"
                       "identifier\tx\t3\t5\n"
                       "assignOp\t=\t3\t7\n"
                       "intConstant\t1\t3\t9\n"
                       "plusOp\t+\t3\t11\n"
                       "stringConstant\ts\\\\n\t3\t17\n"
                       "semiPunc\t;\t3\t22\n");
  const std::string macros = runTool("kcpp", {"--macros", "-DEXTRA=2", main}, f.root).out;
  // Definitions are printed in a normal form: the blank after the comma in the parameter list is
  // gone.
  EXPECT_NE(macros.find("#define H(a,b) a + b\n"), std::string::npos);
  EXPECT_NE(macros.find("#define ONE 1\n"), std::string::npos);
  EXPECT_NE(macros.find("#define EXTRA 2\n"), std::string::npos);
  // The target is the bare name m.o, without the directory of the input.
  EXPECT_EQ(runTool("kcpp", {"-MM", main}, f.root).out, "m.o: " + main + " " + f.path("inc/h.h") + " \n");
  r = runTool("kcpp", {main}, f.root);
  EXPECT_EQ(r.err, "");
  // The number after the file name is 1 on entering a header and 2 on coming back to the includer.
  EXPECT_EQ(r.out, "#1 \"" + main + "\"\n#1 \"" + f.path("inc/h.h") + "\" 1\n#1 \"" + main +
                       "\" 2\n"
                       "int x = 1 + \"s\\n\" ;\n");
  r = runTool("kcpp", {f.path("nope.c")}, f.root);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kcpp: cannot read " + f.path("nope.c") + ": No such file or directory\n");
}

// Text keeps a keyword as written, so that a strict compiler reads the same
// program; the token listing gives it its keyword type.
TEST(KcppDriver, KeywordsAsWritten) {
  kestrun::test::Files f;
  // The empty macro __inline is a different name from __inline__ and inline, so neither of those
  // may vanish from the output.
  const std::string main = f.add("k.c",
                                 "static __inline__ int f(void);\n__asm__ __volatile__(\"x\");\n"
                                 "__signed__ char c;\n#define __inline\ninline int g;\n");
  auto r = runTool("kcpp", {main}, f.root);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "#1 \"" + main +
                       "\"\nstatic __inline__ int f ( void ) ;\n__asm__ __volatile__ ( \"x\" ) ;\n"
                       "__signed__ char c ;\ninline int g ;\n");
  r = runTool("kcpp", {"--tokens", main}, f.root);
  // Here __inline__ is listed by its keyword type and as "inline", still at column 8 where it was
  // written.
  EXPECT_NE(r.out.find("staticKey\tstatic\t1\t1\ninlineKey\tinline\t1\t8\n"), std::string::npos) << r.out;
}
