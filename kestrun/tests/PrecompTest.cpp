/*
 * Builds precompiled images in memory from small headers, then checks them both as raw 32-bit
 * words at fixed offsets and through the lookups of a loaded Precomp. image() compiles a header to
 * bytes in a chosen byte order and read() hands bytes to the loader, so many of the tests are a
 * round trip through the two. Damaged and wrapped inputs are made by editing the bytes of a good
 * image; the loader must answer the bad ones with null and a reason. The last tests go on to the
 * system's own stdio.h and to deeply nested clauses.
 */
#include "CppTestSupport.h"

#include "kestrun/Precomp.h"
#include "kestrun/PrecompCompiler.h"
#include "kestrun/PrecompWriter.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kestrun;
using kestrun::test::Files;

namespace {

// Default directories are off, so an include is found only through dirs and the result doesn't
// depend on the machine. A failed build is recorded by EXPECT_TRUE but doesn't stop the test; the
// caller still gets whatever out holds.
std::string image(const std::string& header, ByteOrder order, std::vector<std::string> dirs = {},
                  std::string* diag = nullptr) {
  PrecompCompiler c;
  c.header = header;
  c.headerDirs = std::move(dirs);
  c.defaultDirs = false;
  c.order = order;
  std::ostringstream d;
  std::string out;
  EXPECT_TRUE(c.build(out, d)) << d.str();
  if (diag) *diag = d.str();
  return out;
}

// Several tests pass a temporary string and use the result afterwards, so they rely on the Precomp
// staying valid once the caller's bytes are gone. Null means refused, with the cause in reason if
// one was given.
std::unique_ptr<Precomp> read(const std::string& bytes, std::string* reason = nullptr) {
  return Precomp::selectBestPrecomp(bytes.data(), bytes.size(), "x.p", nullptr, reason);
}

// Joins single bytes, so neither the host's order nor the alignment of off matters: 00 00 00 8c
// read as BigEndian is 140. The top byte is widened first because shifting it by 24 as an int
// could reach the sign bit. off + 4 must not pass the end of b.
uint32_t wordAt(const std::string& b, size_t off, ByteOrder order) {
  const auto* p = reinterpret_cast<const uint8_t*>(b.data() + off);
  return order == BigEndian ? (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]
                            : (uint32_t(p[3]) << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
}

ByteOrder other() { return hostByteOrder() == LittleEndian ? BigEndian : LittleEndian; }

// Two headers whose text fills many of the image's tables: include guards, a macro with a
// parameter, an #ifdef that isn't taken, and a macro expanded in a declaration. Tests look for
// these names, so a change to the text changes what they must expect.
struct Sample {
  Files f;
  std::string main;
  Sample() {
    f.add("inc/sub.h", "#ifndef SUB_H\n#define SUB_H\n#define TWICE(x) ((x)+(x))\nint sub(int);\n#endif\n");
    main = f.add("top.h",
                 "#ifndef TOP_H\n#define TOP_H\n#include <sub.h>\n#ifdef MISSING\nint no;\n#endif\n"
                 "#define LIMIT 10\nint top[LIMIT];\n#endif\n");
  }
  // Compiles afresh on each call. inc has to be passed because it is the one place where <sub.h>
  // can be found.
  std::string bytes(ByteOrder o) { return image(main, o, {f.path("inc")}); }
};

}  // namespace

TEST(PrecompImage, TinyImageBytesInBothOrders) {
  Files f;
  const std::string h = f.add("t.h", "int x;\n");
  for (ByteOrder o : {LittleEndian, BigEndian}) {
    const std::string b = image(h, o);
    SCOPED_TRACE(o);
    // 140 is the size of the fixed header. ASSERT stops here if it isn't there, before the
    // header's words are read.
    ASSERT_GE(b.size(), 140u);
    // Both rows are the word 0xdeaddeaf, laid out little-endian in row 0 and big-endian in row 1;
    // the comparison with BigEndian picks the row.
    const unsigned char magic[2][4] = {{0xaf, 0xde, 0xad, 0xde}, {0xde, 0xad, 0xde, 0xaf}};
    EXPECT_EQ(std::memcmp(b.data(), magic[o == BigEndian], 4), 0);
    EXPECT_EQ(wordAt(b, 4, o), 11u);
    EXPECT_EQ(wordAt(b, 8, o), 1u);  // "x" is defined here: a compiler must keep it
    // The writer's order: entry macro tokens right after the header,
    // headers last, ending the file.
    EXPECT_EQ(wordAt(b, 52, o), 140u);
    EXPECT_EQ(wordAt(b, 104, o), b.size());
    // tokens: the line marker, "int", "x", ";", eos.
    const uint32_t t = wordAt(b, 36, o), tEnd = wordAt(b, 40, o);
    // A token with a text takes 8 bytes, its word and a string offset; one without takes only the
    // 4-byte word. The marker and "x" are the two long ones here, 28 bytes in total.
    EXPECT_EQ(tEnd - t, 8u + 4 + 8 + 4 + 4);
    EXPECT_EQ(wordAt(b, t, o) >> 24, unsigned(fileLine));
    EXPECT_EQ(wordAt(b, t + 8, o), Token::makeWord(intKey, 1, 1));
    EXPECT_EQ(wordAt(b, t + 12, o) >> 24, unsigned(identifier));
    EXPECT_EQ(wordAt(b, t + 20, o), Token::makeWord(semiPunc, 1, 6));
    EXPECT_EQ(wordAt(b, t + 24, o) >> 24, unsigned(eos));
    // "x" is the text at the identifier's string offset.
    const uint32_t s = wordAt(b, 20, o), sEnd = wordAt(b, 24, o);
    // The identifier begins at t + 12, so its second word is at t + 16. That offset counts from
    // the start of the strings section, not of the image, hence the added s.
    EXPECT_STREQ(b.data() + s + wordAt(b, t + 16, o), "x");
    EXPECT_EQ(sEnd % 4, 0u);
    EXPECT_EQ(b[sEnd - 1], 0);
    // One header record: its own file, level 0.
    const uint32_t hd = wordAt(b, 100, o);
    // A header record takes 48 bytes, so a section of just that length holds one record.
    EXPECT_EQ(wordAt(b, 104, o) - hd, 48u);
    EXPECT_STREQ(b.data() + s + wordAt(b, hd, o), h.c_str());
    // Words 12 and 16 of the record bound the header's tokens as offsets from the start of the
    // image. With a single header they are the bounds of the whole tokens section.
    EXPECT_EQ(wordAt(b, hd + 12, o), t);
    EXPECT_EQ(wordAt(b, hd + 16, o), tEnd);
  }
}

TEST(PrecompImage, StringsAlwaysEndWithPadding) {
  // Whatever the length of the strings, 1 to 4 zero bytes follow them.
  Files f;
  // The path keeps its length while the name grows from one to four letters, so the strings end at
  // each remainder modulo 4 once, including the one that would need no padding for alignment
  // alone.
  for (int n = 0; n < 4; ++n) {
    const std::string h = f.add("p" + std::to_string(n) + ".h", "int " + std::string(size_t(n + 1), 'q') + ";\n");
    auto p = read(image(h, hostByteOrder()));
    ASSERT_TRUE(p);
    const auto& s = p->header().strings;
    const char* bytes = p->strings_first();
    EXPECT_EQ(s.size() % 4, 0u);
    EXPECT_EQ(bytes[s.size() - 1], 0);
    EXPECT_EQ(bytes[s.size() - 2], 0) << "the last string's NUL and at least one pad byte";
  }
}

TEST(PrecompImage, RoundTripReadsWhatWasWritten) {
  Sample s;
  auto p = read(s.bytes(hostByteOrder()));
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->wasSwapped());
  EXPECT_EQ(p->headers_count(), 2u);
  EXPECT_STREQ(p->mainName(), s.main.c_str());
  EXPECT_STREQ(p->ifndef(), "TOP_H");
  // Records come in the order of inclusion, so the main header is first and sub.h, which it
  // includes, second.
  const HDef* top = p->headers_first();
  const HDef* sub = p->headers_next(top);
  ASSERT_TRUE(sub);
  // The user path is the name as written in the #include, not the path where the file was found.
  // The angle brackets also make it a system header.
  EXPECT_STREQ(p->userPath(sub), "sub.h");
  EXPECT_EQ(p->level(sub), 1);
  EXPECT_TRUE(p->sys(sub));
  EXPECT_EQ(p->parent(sub), top);
  EXPECT_STREQ(p->ifndef(sub), "SUB_H");
  EXPECT_EQ(p->headers_next(sub), nullptr);

  // Exit macros: each macro named by a gen, sorted, with bodies.
  const PDef* twice = p->exit_macros_find("TWICE");
  ASSERT_TRUE(twice);
  EXPECT_EQ(p->nParams(twice), 1);
  auto body = p->buffer(twice);
  ASSERT_TRUE(body);
  std::string spelled;
  for (Token* t = body->firstToken(); t; t = body->nextToken(t)) spelled += p->tokenString(t);
  // The parameter's own name isn't kept: the first parameter is stored as a spare1 token, so both
  // uses of x in the body of TWICE come out as spare1.
  EXPECT_EQ(spelled, "((spare1)+(spare1))");
  const PDef* limit = p->exit_macros_find("LIMIT");
  ASSERT_TRUE(limit);
  // -1 marks a macro defined without a parameter list.
  EXPECT_EQ(p->nParams(limit), -1);
  // The array bound in top.h expands LIMIT, which makes it referenced.
  EXPECT_TRUE(p->referenced(limit));
  EXPECT_EQ(p->defType(limit), 12);
  const HDef* where = p->header_find(limit);
  EXPECT_EQ(where, top);
  // A macro belongs to the header that defines it, so TWICE leads to sub.h although it reached the
  // image through top.h.
  EXPECT_EQ(p->header_find(twice), sub);
  EXPECT_EQ(p->exit_macros_find("NOPE"), nullptr);
  std::vector<std::string> names;
  for (const PDef* d = p->exit_macros_first(); d; d = p->exit_macros_next(d)) names.push_back(p->name(d));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

  EXPECT_TRUE(p->identifiers_find("sub"));
  EXPECT_TRUE(p->identifiers_find("LIMIT")) << "a referenced macro";
  EXPECT_FALSE(p->identifiers_find("TOP_H")) << "guards are no unique identifiers";
  ASSERT_TRUE(p->ifdefNotTaken_first());
  // MISSING was undefined at the build, so "int no;" was left out. The name is recorded because
  // the image's tokens depend on that choice.
  EXPECT_STREQ(p->name(p->ifdefNotTaken_first()), "MISSING");
  ASSERT_TRUE(p->paths_first());
  EXPECT_STREQ(p->name(p->paths_first()), s.f.path("inc").c_str());
  EXPECT_TRUE(p->is_string("sub"));
  EXPECT_FALSE(p->is_string("not there"));

  // The token stream reads the output back.
  std::string text;
  // The tokens are those left after preprocessing, so LIMIT reads as 10. The filter drops types
  // from 200 up to identifier, such as the fileLine markers, which aren't source text.
  for (Token* t = p->nextToken(); t && t->type() != eos; t = p->nextToken())
    if (t->type() < 200 || t->type() >= identifier) text += std::string(p->tokenString(t)) + " ";
  EXPECT_EQ(text, "int sub ( int ) ; int top [ 10 ] ; ");
}

TEST(PrecompImage, ForeignOrderReadsLikeHostOrder) {
  Sample s;
  const std::string host = s.bytes(hostByteOrder());
  std::string foreign = s.bytes(other());
  const std::string untouched = foreign;
  auto a = read(host);
  auto b = read(foreign);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(b->wasSwapped());
  EXPECT_EQ(foreign, untouched) << "the caller's bytes are never converted in place";
  // Same content once converted (build times may differ by a second).
  const auto& ha = a->header();
  const auto& hb = b->header();
  // Matching ends are asserted before the contents are compared, since memcmp takes its length
  // from x and would otherwise run over a shorter section in b.
  for (int i = 0; i < PrecompHeader::SectionCount; ++i) {
    const auto& x = ha.sections()[i];
    const auto& y = hb.sections()[i];
    EXPECT_EQ(x.start, y.start);
    ASSERT_EQ(x.end, y.end);
    // x refers to an element of ha itself, so its address tells which section it is. For decls and
    // tags only the bounds are compared, not the bytes.
    if (&x != &ha.decls && &x != &ha.tags) {
      // Section bounds count from the start of the image while strings_first() points at
      // strings.start; taking the one from the other gives the image's first byte.
      EXPECT_EQ(std::memcmp(a->strings_first() - ha.strings.start + x.start,
                            b->strings_first() - hb.strings.start + y.start, x.size()),
                0)
          << "section " << i;
    }
  }
}

TEST(PrecompImage, FatWrapperIsFollowedToTheLocalSlice) {
  Files f;
  const std::string slice = image(f.add("t.h", "int x;\n"), hostByteOrder());
  // Fat headers are big-endian whatever the host, so v is written from its top byte down: 2
  // becomes 00 00 00 02.
  auto be32 = [](uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char(v >> (24 - 8 * i));
    return s;
  };
  // Writes a magic and a count, 8 bytes, then two entries of 20 bytes. The inner bytes therefore
  // begin at 48, the offset given in the second entry.
  auto wrap = [&](const std::string& inner, int cputype) {
    std::string w = be32(0xcafebabe) + be32(2);
    w += be32(99) + be32(0) + be32(1000) + be32(4) + be32(0);  // another processor, outside: unused
    w += be32(uint32_t(cputype)) + be32(0) + be32(48) + be32(uint32_t(inner.size())) + be32(2);
    return w + inner;
  };
  const int local = Precomp::cpuTypeForArch(Precomp::localArchName());
  ASSERT_NE(local, -1);
  EXPECT_TRUE(read(wrap(slice, local)));
  EXPECT_TRUE(read(wrap(wrap(slice, local), local))) << "a nested wrapper";
  std::string reason;
  // With 99 in both entries none matches the local processor, so the wrapper is well formed but
  // has nothing to load.
  EXPECT_FALSE(read(wrap(slice, 99), &reason));
  EXPECT_NE(reason.find("no image for"), std::string::npos);
}

TEST(PrecompImage, CraftedImagesAreRejectedWithAReason) {
  Sample s;
  const std::string good = s.bytes(hostByteOrder());
  // Proves that the unpatched image loads, so that a refusal below comes from the one change made
  // to it.
  ASSERT_TRUE(read(good));
  // Returns a changed copy and leaves good alone. v is stored in host order, which is also the
  // order good was built in.
  auto patched = [&](size_t off, uint32_t v) {
    std::string b = good;
    std::memcpy(b.data() + off, &v, 4);
    return b;
  };
  // Supplies the section offsets for the patches below, and must stay alive because h refers into
  // it. The name hides the image() helper for the rest of this test.
  const auto image = read(good);
  const auto& h = image->header();
  // Header offsets 36 and 40 hold the start and end of the tokens section, and 100 the start of
  // the headers section. The headers come last in the image, so cutting off 20 bytes damages that
  // section first.
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"empty", "", "file too short"},
      {"magic only", good.substr(0, 8), "image shorter than its header"},
      {"truncated header", good.substr(0, 100), "image shorter than its header"},
      {"truncated body", good.substr(0, good.size() - 20), "headers section lies outside the image"},
      {"section past the end", patched(40, uint32_t(good.size() + 4)), "tokens section lies outside the image"},
      {"section start after end", patched(36, h.tokens.end + 4), "tokens section lies outside the image"},
      {"unaligned section", patched(100, h.headers.start + 2), "headers section is malformed"},
      {"token text outside the strings", patched(h.tokens.start + 4, 0x7fffffff),
       "token text lies outside the strings"},
      {"header name outside the strings", patched(h.headers.start, 0x7fffffff),
       "header record refers outside the image"},
      {"header tokens outside", patched(h.headers.start + 12, uint32_t(good.size())),
       "header record refers outside the image"},
      {"header token inside a token", patched(h.headers.start + 12, h.tokens.start + 4),
       "header record refers outside the image"},
      {"macro body outside", patched(h.exitMacros.start + 8, h.exitMacroTokens.end + 4),
       "macro record refers outside the image"},
      {"gens outside", patched(h.headers.start + 24, h.gens.end + 8), "header record refers outside the image"},
      {"strings not terminated", patched(h.strings.end - 4, 0x41414141), "strings section is not terminated"},
      {"huge fat count", std::string("\xca\xfe\xba\xbe\x7f\xff\xff\xff", 8) + std::string(40, '\0'),
       "fat header counts more architectures than the file holds"},
  };
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_FALSE(read(c.bytes, &reason)) << c.what;
    // The whole reason must match, which ties each case to the check that is meant to catch it; a
    // refusal by some other check fails the test.
    EXPECT_EQ(reason, c.reason) << c.what;
  }
}

TEST(PrecompImage, WriterRefusesAHeaderWithErrors) {
  Files f;
  const std::string h = f.add("bad.h", "#include \"nowhere.h\"\nint x;\n");
  PrecompCompiler c;
  c.header = h;
  c.defaultDirs = false;
  std::ostringstream d;
  std::string out;
  EXPECT_FALSE(c.build(out, d));
  EXPECT_FALSE(read(out)) << "the header stays unwritten";
}

TEST(PrecompImage, RewindKeepsTossedMacrosHidden) {
  Sample s;
  auto p = read(s.bytes(hostByteOrder()));
  ASSERT_TRUE(p);
  const PDef* limit = p->exit_macros_find("LIMIT");
  ASSERT_TRUE(limit);
  // The range runs from the macro's first token to its last, so it hides LIMIT and leaves TWICE to
  // be found. rewind() restarts the reading but must not undo this.
  p->setTossMacros(p->firstToken(limit), p->lastToken(limit));
  EXPECT_EQ(p->exit_macros_find("LIMIT"), nullptr);
  p->rewind();
  EXPECT_EQ(p->exit_macros_find("LIMIT"), nullptr);
  EXPECT_TRUE(p->exit_macros_find("TWICE"));
}

TEST(PrecompImage, StatsListEverySection) {
  Sample s;
  auto p = read(s.bytes(hostByteOrder()));
  ASSERT_TRUE(p);
  std::ostringstream o;
  p->stats(o);
  // rfind with position 0 can match only at the start, so this is a prefix test on the first two
  // rows.
  EXPECT_EQ(o.str().rfind("header                140\nstrings            ", 0), 0u) << o.str();
  // Two records of 48 bytes each, with the count in parentheses.
  EXPECT_NE(o.str().find("headers                96 (2)\n"), std::string::npos) << o.str();
  EXPECT_NE(o.str().find("total bytes        "), std::string::npos);
}

namespace {

// Gives an empty string if the command can't be started or prints nothing, which the caller takes
// as a reason to skip. The exit status isn't looked at, and a line over 511 characters is cut.
std::string firstLine(const char* command) {
  std::string out;
  if (FILE* p = ::popen(command, "r")) {
    char b[512];
    if (std::fgets(b, sizeof b, p)) out = b;
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace

TEST(PrecompImage, SystemHeadersRecordTheirDeclarations) {
  const std::string gccInclude = firstLine("gcc -print-file-name=include 2>/dev/null");
  const std::string multiarch = firstLine("gcc -print-multiarch 2>/dev/null");
  if (gccInclude.empty() || multiarch.empty() || !std::filesystem::exists("/usr/include/stdio.h"))
    GTEST_SKIP() << "no gcc or C library headers";
  for (ByteOrder order : {hostByteOrder(), other()}) {
    PrecompCompiler c;
    c.header = "/usr/include/stdio.h";
    // The compiler's own directory goes first, because stdio.h takes headers such as stddef.h from
    // there.
    c.headerDirs = {gccInclude, "/usr/include/" + multiarch, "/usr/include"};
    c.defines = {"__x86_64__=1", "__GNUC__=4", "__GNUC_MINOR__=2", "__STDC_VERSION__=199901L"};
    c.defaultDirs = false;
    c.order = order;
    std::ostringstream d;
    std::string bytes;
    ASSERT_TRUE(c.build(bytes, d)) << d.str();
    EXPECT_EQ(d.str().find("cannot preparse"), std::string::npos) << d.str().substr(0, 2000);
    std::string reason;
    auto p = read(bytes, &reason);
    ASSERT_TRUE(p) << reason;
    EXPECT_GT(p->headers_count(), 5u);
    const PDef* printf = p->decls_find("printf");
    ASSERT_TRUE(printf);
    EXPECT_EQ(p->defType(printf), 7);
    // printf is only declared here, so nothing obliges a compiler to keep it, unlike the defined
    // "x" of the tiny image.
    EXPECT_EQ(p->mustKeep(printf), 0);
    const PDef* file = p->decls_find("FILE");
    ASSERT_TRUE(file);
    EXPECT_EQ(p->defType(file), 0);
    // FILE is a typedef and is found among the declarations; the struct tag behind it lives in a
    // table of its own.
    EXPECT_TRUE(p->tags_find("_IO_FILE"));
    // A record's tokens begin its declaration.
    auto body = p->buffer(printf);
    ASSERT_TRUE(body);
    EXPECT_STREQ(p->tokenString(body->firstToken()), "extern");
  }
}

TEST(PrecompImage, DeeplyNestedIfndefClausesAreWrittenSafely) {
  // Twelve nested clauses in one header: only ten levels are tracked, the
  // rest must not disturb the table or the image.
  Files f;
  std::string text;
  for (int i = 0; i < 12; ++i) text += "#ifndef N" + std::to_string(i) + "\n";
  // Both macros are defined inside the innermost clause. N0 belongs to the outermost level and N11
  // to the twelfth, past the tracked ten, yet N11 must still be among the exit macros.
  text += "extern int deep;\n#define N11 1\n#define N0 1\n";
  for (int i = 0; i < 12; ++i) text += "#endif\n";
  auto p = read(image(f.add("deep.h", text), hostByteOrder()));
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->exit_macros_find("N11"));
  // With one header in the image, each record of a taken clause must lead back to it.
  for (const IDef* d = p->ifndefTaken_first(); d; d = p->ifndefTaken_next(d))
    EXPECT_EQ(p->header(d), p->headers_first());
}
