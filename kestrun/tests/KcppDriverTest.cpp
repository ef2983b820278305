// The kcpp driver's outputs: tokens, macros, dependencies and text.
#include "CppTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

std::string run(const std::string& command)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    char buf[4096];
    size_t n;
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (p)
        ::pclose(p);
    return out;
}

const std::string kcpp = std::string(BW_BIN_DIR) + "/kcpp";

} // namespace

TEST(KcppDriver, Outputs)
{
    kestrun::test::Files f;
    f.add("inc/h.h", "#define H(a, b) a + b\n");
    const std::string main = f.add("m.c", "#include \"inc/h.h\"\n#define ONE 1\nint x = H(ONE, \"s\\n\");\n");
    EXPECT_EQ(run(kcpp + " --tokens -UZarvo " + main + " 2>&1"),
              "fileLine\t" + main + "\t1\t0\n"
              "fileStart\t" + f.path("inc/h.h") + "\t1\t0\n"
              "fileEnd\t" + main + "\t1\t0\n"
              "intKey\tint\t3\t1\n"
              "identifier\tx\t3\t5\n"
              "assignOp\t=\t3\t7\n"
              "intConstant\t1\t3\t9\n"
              "plusOp\t+\t3\t11\n"
              "stringConstant\ts\\\\n\t3\t17\n"
              "semiPunc\t;\t3\t22\n");
    const std::string macros = run(kcpp + " --macros -DEXTRA=2 " + main);
    EXPECT_NE(macros.find("#define H(a,b) a + b\n"), std::string::npos);
    EXPECT_NE(macros.find("#define ONE 1\n"), std::string::npos);
    EXPECT_NE(macros.find("#define EXTRA 2\n"), std::string::npos);
    EXPECT_EQ(run(kcpp + " -MM " + main), "m.o: " + main + " " + f.path("inc/h.h") + " \n");
    EXPECT_EQ(run(kcpp + " " + main + " 2>&1"),
              "#1 \"" + main + "\"\n#1 \"" + f.path("inc/h.h") + "\" 1\n#1 \"" + main + "\" 2\n"
              "int x = 1 + \"s\\n\" ;\n");
    EXPECT_EQ(run(kcpp + " " + f.path("nope.c") + " >/dev/null 2>&1; echo $?"), "1\n");
}
