/*
 * Writes precompiled header images from small header trees in a test directory, changes the files
 * or the command-line macros, and checks whether PrecompCheck still accepts the image and which
 * reasons it gives. Two entry points are covered: isPrecompStillCurrent takes a path and looks at
 * the included headers, while checkPrecomp takes a loaded image and the date of its own header and
 * also compares macros. Cases use a new Engine each, because the check must start from a
 * preprocessor that has read nothing and from an empty list of reasons.
 */
#include "CppTestSupport.h"

#include "kestrun/PrecompCheck.h"
#include "kestrun/PrecompCompiler.h"
#include "kestrun/TokenBufferStream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <chrono>
#include <filesystem>

using namespace kestrun;
using kestrun::test::Files;
namespace fs = std::filesystem;

namespace {

// Moves the time five seconds on from its present value rather than setting it to now, so it
// differs from the recorded one even when the image was written within the same second.
void touch(const std::string& path) { fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5)); }

// Answers true when the compiler returns 0; its diagnostics are dropped. Frameworks come before
// defines here, whereas Engine's constructor takes defines first.
bool writeImage(const std::string& header, const std::string& out, std::vector<std::string> dirs,
                std::vector<std::string> frameworks = {}, std::vector<std::string> defines = {}) {
  PrecompCompiler c;
  c.header = header;
  c.output = out;
  c.headerDirs = std::move(dirs);
  c.frameworkDirs = std::move(frameworks);
  c.defines = std::move(defines);
  // Keeps the machine's own header directories out, so the result depends only on the directories
  // passed in.
  c.defaultDirs = false;
  std::ostringstream d;
  return c.run(d) == 0;
}

// An engine that has read nothing, as the checker and a compiler have
// before an include.
struct Engine {
  std::ostringstream diag;
  // Stays empty and is read by cpp through a pointer, so it is declared before cpp and thereby
  // destroyed after it. check likewise refers to cpp and follows it.
  TokenBuffer input{10};
  std::unique_ptr<Cpp> cpp;
  std::unique_ptr<PrecompCheck> check;
  Engine(std::vector<std::string> dirs, std::vector<std::string> defines = {},
         std::vector<std::string> frameworks = {}) {
    cpp = std::make_unique<Cpp>(std::make_unique<TokenBufferStream>(&input), &diag, nullptr, "cc");
    for (const auto& d : dirs) cpp->addSysPath(d);
    for (const auto& f : frameworks) cpp->addFrameworkPath(f);
    cpp->initialize(nullptr, false, false, true);
    for (const auto& d : defines) cpp->registerPredefinedMacro(d);
    check = std::make_unique<PrecompCheck>(*cpp, &diag);
  }
  std::unique_ptr<Precomp> load(const std::string& path) {
    // Kept in a member so the stream is still there while the caller works with the image. A
    // second load() replaces it, so an Engine serves one image at a time.
    stream = std::make_unique<ZRNamedStream>(ZRNamedStream::fromPath(path));
    return Precomp::selectBestPrecomp(*stream);
  }
  std::unique_ptr<ZRNamedStream> stream;
};

struct Tree {
  Files f;
  std::string top, image;
  Tree() {
    f.add("inc/sub.h", "#ifndef SUB_H\n#define SUB_H\nextern int sub;\n#endif\n");
    f.add("local.h", "extern int local;\n");
    top = f.add("top.h",
                "#include <sub.h>\n#include \"local.h\"\n#ifdef MISSING\nint no;\n#endif\n"
                "#define LIMIT 10\nextern int top[LIMIT];\nextern int FOO;\nextern int index;\n");
    image = f.path("top.p");
    EXPECT_TRUE(writeImage(top, image, {f.path("inc")}));
  }
};

}  // namespace

TEST(PrecompCheck, CheckerModeSeesTouchedAndMissingHeaders) {
  // The blocks share this tree and build on each other's changes, so their order matters.
  Tree t;
  {
    Engine e({t.f.path("inc")});
    EXPECT_TRUE(e.check->isPrecompStillCurrent(t.image));
    EXPECT_TRUE(e.check->reasons().empty());
  }
  {
    // The image's own header is not examined by the checker.
    touch(t.top);
    Engine e({t.f.path("inc")});
    EXPECT_TRUE(e.check->isPrecompStillCurrent(t.image));
  }
  {
    touch(t.f.path("inc/sub.h"));
    Engine e({t.f.path("inc")});
    EXPECT_FALSE(e.check->isPrecompStillCurrent(t.image));
    ASSERT_EQ(e.check->reasons().size(), 1u);
    EXPECT_EQ(e.check->reasons()[0], "  header file '" + t.f.path("inc/sub.h") + "' has been touched");
    EXPECT_NE(e.diag.str().find("warning: could not use precompiled header '" + t.image + "', because:"),
              std::string::npos)
        << e.diag.str();
  }
  {
    fs::remove(t.f.path("local.h"));
    Engine e({t.f.path("inc")});
    EXPECT_FALSE(e.check->isPrecompStillCurrent(t.image));
    // Two reasons, because sub.h is still touched from the block before; the missing local.h comes
    // second, in the order of the includes.
    ASSERT_EQ(e.check->reasons().size(), 2u);
    EXPECT_EQ(e.check->reasons()[1], "  could not find '" + t.f.path("local.h") + "'");
  }
  {
    Engine e({t.f.path("inc")});
    EXPECT_FALSE(e.check->isPrecompStillCurrent(t.f.path("nothing.p")));
    std::ofstream(t.f.path("junk.p")) << "not an image";
    EXPECT_FALSE(e.check->isPrecompStillCurrent(t.f.path("junk.p")));
  }
}

TEST(PrecompCheck, FullCheckReasons) {
  Tree t;
  struct stat st;
  // The date passed to checkPrecomp must be the header's real one, or every case would fail on the
  // date before its macros mattered.
  ASSERT_EQ(::stat(t.top.c_str(), &st), 0);
  struct Case {
    std::vector<std::string> defines;
    std::vector<std::string> reasons;
  } cases[] = {
      {{}, {}},
      {{"index=1"}, {}},  // exempt by name
      {{"MISSING"}, {"#ifdef 'MISSING' not defined when precompiled, but now defined:", "  on the command line"}},
      {{"FOO=bar"}, {"macro 'FOO' defined on command line conflicts with precomp"}},
      {{"LIMIT=20"},
       {"macro 'LIMIT' redefined, locations of the conflict are:", "  " + t.top + ":6 (within this precompiled header)",
        "  the command line"}},
      {{"LIMIT=10"}, {}},  // the same definition
  };
  // The whole list is compared, and locations are entries of their own: MISSING gives two strings
  // and LIMIT=20 gives three for a single conflict.
  for (const auto& c : cases) {
    Engine e({t.f.path("inc")}, c.defines);
    auto image = e.load(t.image);
    ASSERT_TRUE(image);
    EXPECT_EQ(e.check->checkPrecomp(*image, st.st_mtime), c.reasons.empty()) << testing::PrintToString(c.defines);
    EXPECT_EQ(e.check->reasons(), c.reasons) << testing::PrintToString(c.defines);
  }
  Engine e({t.f.path("inc")});
  auto image = e.load(t.image);
  // One second of difference in the header's own date is enough to refuse the image, although the
  // macros agree.
  EXPECT_FALSE(e.check->checkPrecomp(*image, st.st_mtime + 1));
  EXPECT_EQ(e.check->reasons(), std::vector<std::string>{"'" + t.top + "' has different date than in precomp"});
}

TEST(PrecompCheck, MacrosOfTheEntryMustStillBeDefinedAlike) {
  Files f;
  const std::string h = f.add("m.h", "extern int v[SIZE];\n");
  const std::string p = f.path("m.p");
  // SIZE is used by m.h but defined only on the command line, so the image depends on it from
  // outside: v[SIZE] was compiled as v[4], and a missing or different SIZE makes it stale.
  ASSERT_TRUE(writeImage(h, p, {}, {}, {"SIZE=4"}));
  struct stat st;
  ASSERT_EQ(::stat(h.c_str(), &st), 0);
  struct Case {
    std::vector<std::string> defines;
    std::string reason;
  } cases[] = {
      {{"SIZE=4"}, ""},
      {{}, "macro 'SIZE' previously defined on command line for precomp not defined"},
      {{"SIZE=5"},
       "macro 'SIZE' previously defined on command line for precomp does not match current command line definition"},
  };
  for (const auto& c : cases) {
    Engine e({}, c.defines);
    auto image = e.load(p);
    ASSERT_TRUE(image);
    EXPECT_EQ(e.check->checkPrecomp(*image, st.st_mtime), c.reason.empty());
    EXPECT_EQ(e.check->reasons().empty() ? "" : e.check->reasons()[0], c.reason);
  }
}

TEST(PrecompCheck, FiveReasonsAndOthers) {
  Files f;
  std::string text;
  for (int i = 0; i < 6; ++i) {
    text += "#include \"h" + std::to_string(i) + ".h\"\n";
    f.add("h" + std::to_string(i) + ".h", "extern int x;\n");
  }
  const std::string top = f.add("t.h", text);
  ASSERT_TRUE(writeImage(top, f.path("t.p"), {}));
  for (int i = 0; i < 6; ++i) fs::remove(f.path("h" + std::to_string(i) + ".h"));
  {
    Engine e({});
    EXPECT_FALSE(e.check->isPrecompStillCurrent(f.path("t.p")));
    // All six reasons are collected whatever is printed. The output names h3.h but not h4.h and
    // closes with the line about others.
    EXPECT_EQ(e.check->reasons().size(), 6u);
    const std::string d = e.diag.str();
    EXPECT_NE(d.find("could not find '" + f.path("h3.h") + "'"), std::string::npos);
    EXPECT_EQ(d.find("could not find '" + f.path("h4.h") + "'"), std::string::npos);
    EXPECT_NE(d.find("warning:   and others...\n"), std::string::npos) << d;
    // The first and last occurrence being the same place means the line is printed once, not once
    // for each reason left out.
    EXPECT_EQ(d.find("and others"), d.rfind("and others"));
  }
  {
    Engine e({});
    e.check->setVerbosePrecompWarnings(true);
    EXPECT_FALSE(e.check->isPrecompStillCurrent(f.path("t.p")));
    EXPECT_NE(e.diag.str().find("could not find '" + f.path("h5.h") + "'"), std::string::npos);
    EXPECT_EQ(e.diag.str().find("and others"), std::string::npos);
  }
  {
    Engine e({});
    e.check->setNoPrecompWarnings(true);
    // Suppressing warnings affects only the output; the answer is still false.
    EXPECT_FALSE(e.check->isPrecompStillCurrent(f.path("t.p")));
    EXPECT_EQ(e.diag.str(), "");
  }
}

TEST(PrecompCheck, HeadersAreLookedUpAsAnIncludeFindsThem) {
  // A bracketed name with two '/' found in a framework, and a quoted name
  // found beside its includer in another directory: an include finds
  // both, so the check must too.
  Files f;
  f.add("fw/Kit.framework/Headers/deep/k.h", "extern int k;\n");
  f.add("lib/q.h", "#include \"near.h\"\n");
  // Lies beside q.h and not beside top.h, so a lookup relative to the image's own header would
  // miss it.
  f.add("lib/near.h", "extern int n;\n");
  const std::string top = f.add("top.h", "#include <Kit/deep/k.h>\n#include <q.h>\n");
  ASSERT_TRUE(writeImage(top, f.path("top.p"), {f.path("lib")}, {f.path("fw")}));
  Engine e({f.path("lib")}, {}, {f.path("fw")});
  EXPECT_TRUE(e.check->isPrecompStillCurrent(f.path("top.p")));
  EXPECT_EQ(e.check->reasons(), std::vector<std::string>{});
  auto image = e.load(f.path("top.p"));
  ASSERT_TRUE(image);
  // The entry after the first is k.h, the first header that top.h includes.
  const HDef* h = image->headers_next(image->headers_first());
  EXPECT_EQ(e.check->findHeader(*image, h, false), f.path("fw/Kit.framework/Headers/deep/k.h"));
}
