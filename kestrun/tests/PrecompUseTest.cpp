// Reading a file whose headers have precompiled images beside them: an
// accepted image stands in for the header's text and gives the same tokens,
// macros and header records; a stale or damaged one is refused and the
// text is read.
#include "CppTestSupport.h"

#include "kestrun/Precomp.h"
#include "kestrun/PrecompCompiler.h"
#include "kestrun/TokenPrinter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

using namespace kestrun;
using kestrun::test::Files;
namespace fs = std::filesystem;

namespace {

// Swaps the last letter of the path, so inc/h.h gets inc/h.p beside it, where the engine looks for
// an image. The header's name must therefore end in a one-letter extension. Callers assert the
// result, as a test without its image would prove nothing.
bool writeImage(const std::string& header, std::vector<std::string> dirs) {
  PrecompCompiler c;
  c.header = header;
  c.output = header.substr(0, header.size() - 1) + "p";
  c.headerDirs = std::move(dirs);
  c.defaultDirs = false;
  std::ostringstream d;
  const bool ok = c.run(d) == 0;
  EXPECT_TRUE(ok) << d.str();
  return ok;
}

// What one run produced, in a form that can be compared between a run that read the header's text
// and one that used its image.
struct Result {
  std::string text;  // every token's text, an image's tokens in place of its reference
  std::string diag;
  int references = 0;
  std::vector<std::string> headers;  // paths of the engine's header records
};

// Puts a single space between tokens whatever the source had, so that tokens from the lexer and
// from an image give the same string. File markers, line tokens and eos are dropped, as they tell
// of positions and not of program text.
void append(std::string& text, const Token& t, const char* s) {
  const unsigned ty = t.type();
  if ((ty >= fileReference && ty <= fileLine) || ty == line || ty == eos) return;
  std::ostringstream o;
  TokenPrinter::print(t, s, t.line(), o);
  if (!text.empty()) text += ' ';
  text += o.str();
}

// Reads the output as a compiler front end would: a reference token stands
// for its image's tokens, less the ranges the engine tossed.
Result run(const std::string& mainPath, std::vector<std::string> dirs, bool usePrecomps = true,
           std::vector<std::string> precompDirs = {}) {
  std::ostringstream diag;
  auto lex = std::make_unique<Lex>(ZRNamedStream::fromPath(mainPath), &diag, nullptr, 1);
  Cpp cpp(std::move(lex), &diag, nullptr, "test");
  cpp.setDontUsePrecomps(!usePrecomps);
  for (const auto& d : dirs) cpp.addSysPath(d);
  for (const auto& d : precompDirs) cpp.addPrecompPath(d);
  cpp.initialize(nullptr, false, false, true);
  Result r;
  for (Token* t = cpp.nextToken(); t->type() != eos; t = cpp.nextToken()) {
    if (t->type() != fileReference) {
      std::ostringstream o;
      cpp.tokenPrint(t, o);
      append(r.text, *t, o.str().c_str());
      continue;
    }
    ++r.references;
    // A reference token carries no text; its value is the index of the accepted image in
    // precomps().
    EXPECT_LT(t->value, cpp.precomps().size());
    Precomp& image = *cpp.precomps().at(t->value);
    TokenBuffer* b = image.tokenBuffer();
    // An image holds tokens for the case in which nothing was defined before it. If the main file
    // has already defined LIMIT, the clause with "int limitDefault ;" is tossed and must be
    // skipped here, or the result would differ from reading the text.
    for (Token* u = b->firstToken(); u; u = b->nextToken(u))
      if (!image.isTossed(u)) append(r.text, *u, image.tokenString(u));
  }
  r.diag = diag.str();
  for (const auto& h : cpp.headers()) r.headers.push_back(cpp.text(h->path));
  // Sorting leaves only the set of headers to be compared, not the order in which the engine came
  // to record them.
  std::sort(r.headers.begin(), r.headers.end());
  return r;
}

}  // namespace

TEST(PrecompUse, SameTokensWithAndWithoutImage) {
  const char* guarded = "#ifndef SUB_H\n#define SUB_H\nstruct sub { int a; };\n#endif\n";
  // One set of files that must give the expected text twice, once read as text and once through
  // the image.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;  // inc/ relative; main.c last
    const char* image;                                       // the header given an image
    const char* expected;
  } cases[] = {
      {"plain",
       {{"h.h", "int plain(void);\n"}, {"main.c", "#include <h.h>\nint x;\n"}},
       "h.h",
       "int plain ( void ) ; int x ;"},
      {"guarded twice",
       {{"sub.h", guarded}, {"main.c", "#include <sub.h>\n#include <sub.h>\nstruct sub s;\n"}},
       "sub.h",
       "struct sub { int a ; } ; struct sub s ;"},
      {"macros used after",
       {{"h.h",
         "#define N 4\n#define SQ(x) ((x)*(x))\n#define CAT(a,b) a##b\n#define T 1\n#undef T\n"
         "#define SELF SELF+1\nint h[N];\n"},
        {"main.c", "#include <h.h>\nint v[N] = { SQ(2) }; int CAT(fo,o); int T; int SELF;\n"}},
       "h.h",
       "int h [ 4 ] ; int v [ 4 ] = { ( ( 2 ) * ( 2 ) ) } ; int foo ; int T ; int SELF + 1 ;"},
      {"nested guard read before",
       {{"sub.h", guarded},
        {"top.h", "#include <sub.h>\nint top;\n"},
        {"main.c", "#include <sub.h>\n#include <top.h>\nstruct sub s;\n"}},
       "top.h",
       "struct sub { int a ; } ; int top ; struct sub s ;"},
      {"nested guard read after",
       {{"sub.h", guarded},
        {"top.h", "#include <sub.h>\nint top;\n"},
        {"main.c", "#include <top.h>\n#include <sub.h>\n#ifdef SUB_H\nint seen;\n#endif\n"}},
       "top.h",
       "struct sub { int a ; } ; int top ; int seen ;"},
      {"ifndef clause already defined",
       {{"h.h", "#ifndef LIMIT\n#define LIMIT 10\nint limitDefault;\n#endif\nint lim[LIMIT];\n"},
        {"main.c", "#define LIMIT 10\n#include <h.h>\nint m[LIMIT];\n"}},
       "h.h",
       "int lim [ 10 ] ; int m [ 10 ] ;"},
      {"ifndef clause not defined",
       {{"h.h", "#ifndef LIMIT\n#define LIMIT 10\nint limitDefault;\n#endif\nint lim[LIMIT];\n"},
        {"main.c", "#include <h.h>\nint m[LIMIT];\n"}},
       "h.h",
       "int limitDefault ; int lim [ 10 ] ; int m [ 10 ] ;"},
      {"variadic macros used after",
       {{"h.h",
         "#define GROUP(TAG, MEMBERS...) struct TAG { MEMBERS }\n"
         "#define CALL(f, ...) f(0, ## __VA_ARGS__)\nGROUP(in, int a, b;);\n"},
        {"main.c", "#include <h.h>\nGROUP(out, int c; int d;); CALL(g); CALL(g, 1, 2);\n"}},
       "h.h",
       "struct in { int a , b ; } ; struct out { int c ; int d ; } ; g ( 0 ) ; g ( 0 , 1 , 2 ) ;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Files f;
    std::string main;
    // Each turn overwrites main, so the path that remains is the last file's. That is why main.c
    // has to stand last in the list.
    for (const auto& [rel, text] : c.files) main = f.add(std::string("inc/") + rel, text);
    // Only this header gets an image. In the nested cases sub.h has none of its own, and its
    // tokens and guard reach the main file through the image of top.h.
    ASSERT_TRUE(writeImage(f.path(std::string("inc/") + c.image), {f.path("inc")}));
    // The image is already on disk here, so it is the false flag alone that makes this run read
    // the text.
    const Result text = run(main, {f.path("inc")}, false);
    const Result image = run(main, {f.path("inc")});
    EXPECT_EQ(text.text, c.expected);
    EXPECT_EQ(text.references, 0);
    EXPECT_EQ(image.text, c.expected);
    // One reference is right even where the main file includes the header twice: the guard macro
    // supplied by the image makes the second include yield nothing.
    EXPECT_EQ(image.references, 1);
    EXPECT_EQ(image.diag, "");
    // The image's headers are known as if their text had been read.
    EXPECT_EQ(image.headers, text.headers);
  }
}

// In each case the image is built from a good header and then made unusable, by a change on disk
// or by what the main file defines. The run must end with the tokens of the current text and no
// reference.
TEST(PrecompUse, RefusedImageMeansTheTextIsRead) {
  struct Case {
    const char* name;
    std::function<void(Files&)> spoil;
    const char* mainText;
    std::string expected;
    std::vector<std::string> diag;  // lines the warnings must hold ("" for none at all)
  } cases[] = {
      {"edited header",
       [](Files& f) {
         // N changes from 4 to 5, so tokens taken from the old image would show in the result.
         f.add("inc/h.h", "#define N 5\nint edited;\n");
         // The rewrite can fall within the same second as the first version, which a date in whole
         // seconds couldn't tell apart. Moving the time on by five seconds makes the difference
         // certain.
         fs::last_write_time(f.path("inc/h.h"), fs::last_write_time(f.path("inc/h.h")) + std::chrono::seconds(5));
       },
       "#include <h.h>\nint v[N];\n",
       "int edited ; int v [ 5 ] ;",
       {"could not use precompiled header '", "has different date than in precomp"}},
      {"conflicting macro",
       [](Files&) {},
       "#define WIDTH 2\n#include <h.h>\nint v[N];\n",
       "int h [ 2 ] ; int v [ 4 ] ;",
       {"macro 'WIDTH' defined by", "conflicts with precomp"}},
      {"truncated image",
       [](Files& f) { fs::resize_file(f.path("inc/h.p"), fs::file_size(f.path("inc/h.p")) / 2); },
       "#include <h.h>\nint v[N];\n",
       "int h [ WIDTH ] ; int v [ 4 ] ;",
       {"could not use precompiled header '", "section lies outside the image"}},
      {"not an image",
       [](Files& f) { f.add("inc/h.p", "Pascal, perhaps\n"); },
       "#include <h.h>\nint v[N];\n",
       "int h [ WIDTH ] ; int v [ 4 ] ;",
       {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Files f;
    // WIDTH is used but not defined, so the image keeps it as a plain identifier. A main file that
    // defines WIDTH as 2 needs "int h [ 2 ]", which the stored tokens can't give; that is the
    // conflict the second case expects to be reported.
    f.add("inc/h.h", "#define N 4\nint h[WIDTH];\n");
    ASSERT_TRUE(writeImage(f.path("inc/h.h"), {f.path("inc")}));
    // Has to follow writeImage, since it alters the header or the image that call left behind.
    c.spoil(f);
    const std::string main = f.add("main.c", c.mainText);
    const Result r = run(main, {f.path("inc")});
    EXPECT_EQ(r.text, c.expected);
    EXPECT_EQ(r.references, 0);
    for (const std::string& line : c.diag) {
      // An empty entry needs its own branch: searching for an empty string succeeds in whatever
      // text there is, so the check below would pass even with warnings present. The file that
      // isn't an image uses this, as it must be passed over silently.
      if (line.empty())
        EXPECT_EQ(r.diag, "");
      else
        EXPECT_NE(r.diag.find(line), std::string::npos) << r.diag;
    }
  }
}

TEST(PrecompUse, PrecompDirectoryDecidesBeforeTheHeadersOwn) {
  Files f;
  f.add("inc/h.h", "#define N 4\n");
  const std::string main = f.add("main.c", "#include <h.h>\nint v[N];\n");
  ASSERT_TRUE(writeImage(f.path("inc/h.h"), {f.path("inc")}));
  // copy_file doesn't create missing directories, so this one has to exist first.
  fs::create_directories(f.path("pc"));
  fs::copy_file(f.path("inc/h.p"), f.path("pc/h.p"));
  // Ten bytes are too few for an image's header. If the engine turned to this file, it couldn't
  // serve as the one reference expected below.
  fs::resize_file(f.path("inc/h.p"), 10);
  // The image in the directory is used; the damaged one beside the header
  // is never looked at.
  Result r = run(main, {f.path("inc")}, true, {f.path("pc")});
  // The header holds nothing but a macro, so its image adds no text of its own; the 4 shows that N
  // came from the image.
  EXPECT_EQ(r.text, "int v [ 4 ] ;");
  EXPECT_EQ(r.references, 1);
  EXPECT_EQ(r.diag, "");
  // A directory's file decides even when it is refused.
  f.add("pc/h.p", "no image");
  r = run(main, {f.path("inc")}, true, {f.path("pc")});
  EXPECT_EQ(r.text, "int v [ 4 ] ;");
  // The array bound is still 4, now from the header's text. The file in pc was refused and the
  // empty diagnostics show no complaint about the cut image in inc.
  EXPECT_EQ(r.references, 0);
  EXPECT_EQ(r.diag, "");
}
