#include "kestrun/StringTable.h"
#include "kestrun/TokenBuffer.h"
#include "kestrun/TokenBufferStream.h"
#include "kestrun/TokenPrinter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using namespace kestrun;

TEST(Token, NamesSpellingsAndKeywords) {
  EXPECT_EQ(Token::name(140), nullptr);
  EXPECT_EQ(Token::symbol(140), nullptr);
  EXPECT_STREQ(Token::symbol(139), "#include_next");
  EXPECT_STREQ(Token::name(220), "spare1");
  EXPECT_STREQ(Token::symbol(138), "#pragma");
  EXPECT_STREQ(Token::name(105), "commaOp");
  EXPECT_STREQ(Token::symbol(120), "<?=");
  EXPECT_STREQ(Token::symbol(89), "|");
  EXPECT_STREQ(Token::name(64), "cplus_throwKey");
  EXPECT_STREQ(Token::symbol(46), "@encode");
  EXPECT_STREQ(Token::name(203), "fileLine");
  EXPECT_EQ(Token::string2keywordTokenType("class"), 52u);
  EXPECT_EQ(Token::string2keywordTokenType("__asm"), 0u);
  EXPECT_EQ(Token::string2keywordTokenType("__direct__"), 196u);
  EXPECT_TRUE(is_Key(unknown) && is_Key(eos) && is_Key(idKey));
  EXPECT_FALSE(is_Key(interfaceKey) || is_Key(cplus_classKey));
  EXPECT_TRUE(is_cppDirective(CPPimport));
  EXPECT_FALSE(is_cppDirective(pragma));
}

TEST(Token, WriteInOppositeByteOrder) {
  Token t{Token::makeWord(identifier, 7, 3), 0x01020304};
  std::ostringstream out;
  const ByteOrder other = hostByteOrder() == LittleEndian ? BigEndian : LittleEndian;
  t.write(out, other);
  const std::string bytes = out.str();
  ASSERT_EQ(bytes.size(), 8u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xd2);
  uint32_t v;
  std::memcpy(&v, bytes.data() + 4, 4);
  EXPECT_EQ(v, byteSwap32(0x01020304));
  Token small{Token::makeWord(commaOp, 1, 1), 99};
  std::ostringstream o2;
  small.write(o2, other);
  EXPECT_EQ(o2.str().size(), 4u);
  uint32_t w, val;
  small.swap(other, w, val);
  EXPECT_EQ(val, 0u);
  Token back = t;
  back.word = byteSwap32(back.word);
  back.value = byteSwap32(back.value);
  back.swapInPlace();
  EXPECT_EQ(back.word, t.word);
  EXPECT_EQ(back.value, t.value);
}

TEST(Token, PrintSourceForms) {
  struct {
    unsigned type;
    const char* text;
    const char* out;
  } cases[] = {
      {wideCharConstant, "a", "L'a'"},
      {stringConstant, "s", "\"s\""},
      {wideStringConstant, "w", "L\"w\""},
      {stringObject, "o", "@\"o\""},
      {charConstant, "c", "'c'"},
      {ansiComment, " x ", "/* x */"},
      {objcComment, " y", "// y"},
      {fileStart, "f.h", "#1 \"f.h\" 1"},
      {fileEnd, "g.c", "#5 \"g.c\" 2"},
      {fileLine, "h.c", "#5 \"h.c\""},
      {eos, "", ""},
      {spare2, "", ""},
      {identifier, "abc", "abc"},
      {plusAssignOp, "+=", "+="},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    Token t{Token::makeWord(c.type, 5, 1), 0};
    const size_t n = TokenPrinter::print(t, c.text, 5, out);
    EXPECT_EQ(out.str(), c.out) << c.type;
    EXPECT_EQ(n, std::strlen(c.out)) << c.type;
  }
}

TEST(StringTable, InterningAndOffsets) {
  StringTable st;
  const uint32_t a = st.lookup("alpha");
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(st.lookup("alpha"), a);
  const uint32_t e = st.lookup("");
  EXPECT_EQ(e, 6u);
  EXPECT_STREQ(st.text(e), "");
  EXPECT_EQ(st.string2offset(st.text(a) + 2), 2);
  const char outside[] = "alpha";
  EXPECT_EQ(st.string2offset(outside), -1);
  // Fill the first chunk, then see a text open the next one.
  std::string filler(7980, 'x');
  const uint32_t f = st.lookup(filler);
  EXPECT_EQ(f, 7u);
  const uint32_t used = st.usedBytes();
  const uint32_t n = st.lookup("this one does not fit");
  EXPECT_EQ(n, used);
  EXPECT_STREQ(st.text(n), "this one does not fit");
  EXPECT_EQ(st.sizeof_strings(), 2u * 8008);
  // A text of 8000 bytes or more gets a chunk of its own.
  std::string huge(20000, 'h');
  const uint32_t h = st.lookup(huge);
  EXPECT_EQ(std::string(st.text(h)), huge);
  EXPECT_EQ(st.lookup(huge), h);
  EXPECT_STREQ(st.text(st.lookup("after")), "after");
  std::ostringstream out;
  st.write(out);
  EXPECT_EQ(out.str().size(), st.usedBytes());
  EXPECT_EQ(out.str().compare(0, 6, std::string("alpha\0", 6)), 0);
}

// The lexer hashes a word from the 16-byte blocks it scans it in, and a
// number in place in its padded text; the table must find either by that
// hash as by its own. The lengths are those on both sides of a block's
// edge, and the text is followed by other bytes that must not count.
TEST(StringTable, HashOfScannedBlocksIsTheTablesHash) {
  const std::string source = std::string(100, 'q') + "\xc3\xa9t\xe9" + std::string(70, 'z') + std::string(16, '#');
  for (size_t length : {0, 1, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 100, 103, 104, 174}) {
    const std::string_view s(source.data(), length);
    StringTable::HashBlocks h;
    size_t n = 0;
    for (; n + 16 < length; n += 16) h.add(StringTable::load8(s.data() + n), StringTable::load8(s.data() + n + 8));
    char last[16] = {};
    std::memcpy(last, s.data() + n, length - n);
    EXPECT_EQ(h.last(StringTable::load8(last), StringTable::load8(last + 8), length), StringTable::hash(s)) << length;
    EXPECT_EQ(StringTable::hashPadded(s), StringTable::hash(s)) << length;
  }
  // Texts that differ only in their length (a NUL is a byte like any other).
  EXPECT_NE(StringTable::hash(std::string_view("a\0", 1)), StringTable::hash(std::string_view("a\0", 2)));
}

// Handles far into the table (past many chunks, and past a text with a
// chunk of its own) still give their texts; a table sized for its texts
// at once gives the same handles as one that grows.
TEST(StringTable, TextsOfManyChunks) {
  StringTable st, presized(30000);
  std::vector<std::pair<uint32_t, std::string>> made;
  for (int i = 0; i < 20000; ++i) {
    std::string s = "w" + std::to_string(i) + std::string(size_t(i % 37), 'k');
    if (i == 7000) s = std::string(12000, 'H');
    made.emplace_back(st.lookup(s), s);
    ASSERT_EQ(presized.lookup(s), made.back().first);
  }
  EXPECT_GT(st.sizeof_strings(), 40u * 8008);
  for (const auto& [h, s] : made) {
    ASSERT_EQ(st.text(h), s) << h;
    ASSERT_EQ(st.lookup(s), h);
    ASSERT_EQ(presized.lookup(s), h);
  }
  EXPECT_EQ(presized.count(), st.count());
}

TEST(StringTable, EqualHashesAreBothFound) {
  const std::string s1 = "tmqkevwo", s2 = "ahelscun";
  ASSERT_EQ(StringTable::hash(s1), StringTable::hash(s2));
  StringTable st;
  const uint32_t h1 = st.lookup(s1), h2 = st.lookup(s2);
  EXPECT_NE(h1, h2);
  EXPECT_EQ(st.lookup(s1), h1);
  EXPECT_EQ(st.lookup(s2), h2);
}

// The lexer's lookups of short texts (by block, with a new text copied as
// one block) and of padded long ones give the handles the plain lookup
// gives, in a table that has both kinds and that fills several chunks:
// texts that are prefixes of each other, texts with a NUL inside, and
// texts of every length up to 40 stay apart.
TEST(StringTable, ShortAndPaddedLookupsAreThePlainOnes) {
  std::vector<std::string> texts;
  for (size_t n = 1; n <= 40; ++n)
    for (char c : {'a', 'Q', '_'}) texts.push_back(std::string(n, c) + char('0' + n % 10));
  texts.push_back(std::string("a\0", 2));
  texts.push_back("a");
  texts.push_back(std::string("ab\0c", 4));
  texts.push_back("ab");
  for (int i = 0; i < 3000; ++i) texts.push_back("w" + std::to_string(i * 7919));
  StringTable lexed(64), plain;
  for (int round = 0; round < 2; ++round) {
    for (const std::string& t : texts) {
      std::string padded = t + std::string(16, '\x7f');  // bytes past the text that must not count
      const std::string_view text(padded.data(), t.size());
      uint32_t h;
      if (t.size() <= 16) {
        uint64_t lo, hi;
        StringTable::paddedBlock(text, lo, hi);
        h = lexed.lookupShort(text, StringTable::hash(t), lo, hi);
      } else {
        h = lexed.lookupPadded(text, StringTable::hashPadded(text));
      }
      ASSERT_EQ(h, plain.lookup(t)) << t.size() << " " << round;
      ASSERT_EQ(std::string_view(lexed.text(h), t.size()), t);
      ASSERT_EQ(lexed.text(h)[t.size()], '\0');
    }
  }
  EXPECT_EQ(lexed.count(), plain.count());
  EXPECT_EQ(lexed.usedBytes(), plain.usedBytes());
}

TEST(TokenBuffer, BlocksPrevAndOffsets) {
  StringTable st;
  TokenBuffer b(10, &st);
  Token* a = b.addToken({Token::makeWord(identifier, 1, 1), st.lookup("a")});
  Token* c = b.addToken({Token::makeWord(commaOp, 1, 2), 0});
  Token* d = b.addToken({Token::makeWord(semiPunc, 1, 3), 0});
  EXPECT_EQ(b.blockCount(), 3u);  // fewer than 8 free bytes starts a block
  EXPECT_EQ(b.nextToken(a), c);
  EXPECT_EQ(b.prevToken(c), a);
  EXPECT_EQ(b.prevToken(d), c);
  EXPECT_EQ(b.token2offset(c), 8);
  EXPECT_EQ(b.token2offset(d), 12);
  EXPECT_EQ(b.tokenCmp(a, d), -1);
  b.rewind(c);
  EXPECT_EQ(b.lastToken(), a);
  b.rewind(nullptr);
  EXPECT_EQ(b.firstToken(), nullptr);

  TokenBuffer one(4096, &st);
  Token* big = one.addToken({Token::makeWord(intConstant, 2, 1), st.lookup("1")});
  Token* small = one.addToken({Token::makeWord(plusOp, 2, 3), 0});
  EXPECT_EQ(one.prevToken(small), big);
  EXPECT_EQ(one.token2offset(reinterpret_cast<Token*>(reinterpret_cast<char*>(small) + 4)), 12);
  std::ostringstream out;
  one.printTokens(out);
  EXPECT_EQ(out.str(), "1 + ");
}

TEST(TokenBuffer, SourceFromMarkers) {
  StringTable st;
  TokenBuffer b(64, &st);
  Token* x = b.addToken({Token::makeWord(identifier, 1, 1), st.lookup("x")});
  b.addToken({Token::makeWord(fileStart, 1, 0), st.lookup("a.h")});
  Token* y = b.addToken({Token::makeWord(identifier, 1, 1), st.lookup("y")});
  for (int i = 0; i < 20; ++i) b.addToken({Token::makeWord(semiPunc, 2, 1), 0});
  Token* z = b.addToken({Token::makeWord(identifier, 3, 1), st.lookup("z")});
  EXPECT_EQ(b.tokenSource(x), nullptr);
  EXPECT_STREQ(b.tokenSource(y), "a.h");
  EXPECT_STREQ(b.tokenSource(z), "a.h");  // found in an earlier block
}

TEST(TokenBufferStream, RangeEndsWithLineOfLastToken) {
  StringTable st;
  TokenBuffer b(256, &st);
  Token* a = b.addToken({Token::makeWord(identifier, 4, 1), st.lookup("a")});
  b.addToken({Token::makeWord(identifier, 9, 1), st.lookup("b")});
  Token* c = b.addToken({Token::makeWord(identifier, 12, 1), st.lookup("c")});
  TokenBufferStream s(&b, nullptr, a, c);
  EXPECT_EQ(s.peekToken(), a);
  EXPECT_EQ(s.nextToken(), a);
  EXPECT_STREQ(s.tokenText(s.nextToken()), "b");
  Token* e = s.nextToken();
  EXPECT_EQ(e, &Token_eos);
  EXPECT_EQ(e->line(), 9u);
  EXPECT_EQ(s.nextToken(), &Token_eos);
  EXPECT_STREQ(s.tokenText(s.prevToken()), "b");
  s.rewind();
  EXPECT_EQ(s.nextToken(), a);
  TokenBuffer empty(64, &st);
  TokenBufferStream es(&empty);
  EXPECT_EQ(es.nextToken(), &Token_eos);
  EXPECT_EQ(Token_eos.line(), 0u);
}
