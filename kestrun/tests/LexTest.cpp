/*
 * Drives the lexer, the literal converters, the rich text reader and the named streams with short
 * texts and compares the results with exact expected values. Most lexer tests go through lex(),
 * which runs one Lex over a text to its end and flattens the tokens into a string, so that a table
 * row can state input, tokens and reports side by side. Tests that need rewinding, peeking or a
 * bounded buffer build a Lex themselves and read its diagnostics from a string stream. Numbers in
 * the expected strings are token types, so renumbering the token enumeration breaks the tables
 * even when scanning is unchanged.
 */
#include "kestrun/Lex.h"
#include "kestrun/Literals.h"
#include "kestrun/RichText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

using namespace kestrun;

namespace {

// What one run of lex() leaves behind. Plain values are kept here because the Lex that made them
// is destroyed when lex() returns.
struct Lexed {
  // The text part is present only for types that hasText() accepts: "a.b" becomes "210:a 70
  // 210:b", where the dot is a bare number.
  std::string tokens;  // "type:text" separated by blanks
  std::string diag;
  // Copies of the tokens in order, without the closing eos. They serve for types and positions;
  // their text can't be looked up here, since that needs the Lex.
  std::vector<Token> raw;
};

Lexed lex(const std::string& text, int language = 0, bool keepComments = false, bool positions = false) {
  std::ostringstream diag;
  Lex l(ZRNamedStream::fromText("t.c", text), &diag, nullptr, language);
  l.setKeepComment(keepComments);
  Lexed out;
  // The eos token ends the loop before it is recorded, so an empty text gives an empty string and
  // an empty raw.
  for (Token* t = l.nextToken(); t->type() != eos; t = l.nextToken()) {
    if (!out.tokens.empty()) out.tokens += ' ';
    out.tokens += std::to_string(t->type());
    if (hasText(t->type())) out.tokens += std::string(":") + l.tokenText(t);
    if (positions) out.tokens += "@" + std::to_string(t->line()) + "." + std::to_string(t->column());
    out.raw.push_back(*t);
  }
  out.diag = diag.str();
  return out;
}

// One table row. The diag string is compared whole, so each report needs its trailing newline and
// "" demands silence.
struct Case {
  const char* input;
  const char* tokens;
  const char* diag;
};

}  // namespace

// Malformed input still yields a token, and the report comes beside it: "12abc" stays one number
// and is warned about three times, once for each letter. Longest matches are taken where they
// exist: "..." is one 113, but "..a" is two single dots. Context matters too: "::" is 116 between
// names but two 111 inside "@selector(...)", and a "#" starts a directive only at the start of a
// line, so in "#if #ifdef" the second one is a plain 106 followed by an identifier.
TEST(Lex, TokensTable) {
  const Case cases[] = {
      {"0x", "211:0x", "t.c:1: warning: numeric constant with no digits\n"},
      {"08", "211:08", "t.c:1: warning: numeric constant contains digits beyond the radix\n"},
      {"1e ", "212:1e", "t.c:1: warning: floating constant exponent has no digits\n"},
      {"...", "113", ""},
      {"..a", "70 70 210:a", ""},
      {".5", "212:.5", ""},
      {"a.b", "210:a 70 210:b", ""},
      {"4294967296", "211:4294967296", "t.c:1: warning: integer constant out of range\n"},
      {"4294967296LL", "211:4294967296LL", ""},
      {"4294967295", "211:4294967295", ""},
      {"a<?=b", "210:a 120 210:b", ""},
      {"a<?b", "210:a 118 210:b", ""},
      {"@selector(a::)", "44 65 210:a 111 111 66", ""},
      {"a::b", "210:a 116 210:b", ""},
      {"__asm id class", "122 35 210:class", ""},
      {"1uu", "211:1uu", "t.c:1: two `u's in integer constant\n"},
      {"1lll", "211:1lll", "t.c:1: three `l's in integer constant\n"},
      {"1.5ff", "212:1.5ff", "t.c:1: two `f's in floating constant\n"},
      {"12abc", "211:12abc",
       "t.c:1: warning: nondigits in number and not hexadecimal\n"
       "t.c:1: warning: nondigits in number and not hexadecimal\n"
       "t.c:1: warning: nondigits in number and not hexadecimal\n"},
      {"12uz", "211:12uz", "t.c:1: warning: garbage at end of number\n"},
      {"1.2.3", "212:1.2.3", "t.c:1: warning: malformed floating constant\n"},
      {"0x1.2", "212:0x1.2", "t.c:1: warning: floating constant may not be in radix 16\n"},
      {"'a' L'b' \"s\\\"t\" L\"w\" @\"o\"", "216:a 217:b 213:s\\\"t 214:w 215:o", ""},
      {"''", "216:", "t.c:1: warning: empty character constant\n"},
      {"'ab", "216:ab", "t.c:1: unterminated character constant\n"},
      {"\"ab", "213:ab", "t.c:1: unterminated string constant\n"},
      {"\"a\nb\"", "213:a\nb", "t.c:1: warning: ANSI C forbids newline in string constant\n"},
      {"a /* x */ b // y\nc", "210:a 210:b 210:c", ""},
      {"a /* x", "210:a", "t.c:1: unterminated comment\n"},
      {"a\\\nb", "210:a 210:b", ""},
      {"\\ x", "210:x", "t.c:1: stray '\\' in program\n"},
      {"\\#", "210:#", ""},
      {"x ` y", "210:x 0 210:y", ""},
      {"->* .* ... :: !! != <<= >>= << >> -> ++ -- && || ^= |= %= ==",
       "69 75 70 75 113 116 71 71 87 100 101 80 81 69 73 74 91 92 104 103 97 86", ""},
      {"#  define X", "126 210:X", ""},
      {"#defined", "", "t.c:1: undefined or invalid # directive\n"},
      {"#\n##\n", "112 107", ""},
      {"# 12 \"f.h\"\nx", "203:f.h 210:x", ""},
      {"# 12 \"f.h\" 1\n", "201:f.h", ""},
      {"# 12 \"f.h\" 2\n", "202:f.h", ""},
      {"# 12 f.h\n", "", "t.c:1: bad string constant\n"},
      {"#if #ifdef #ifndef #else #elif #endif #include #import #error #warning #pragma #undef",
       "128 106 210:ifdef 106 210:ifndef 106 25 106 210:elif 106 210:endif 106 210:include 106 "
       "210:import 106 210:error 106 210:warning 106 210:pragma 106 210:undef",
       ""},
      {"__inline__ __const __signed__ __volatile __attribute__ __typeof__ __extension__ "
       "__alignof__ __private_extern__ __direct__",
       "4 33 15 34 123 125 124 121 195 196", ""},
  };
  // The input is streamed into each check so that a failure names its row. EXPECT rather than
  // ASSERT lets the remaining rows run.
  for (const Case& c : cases) {
    Lexed l = lex(c.input);
    EXPECT_EQ(l.tokens, c.tokens) << c.input;
    EXPECT_EQ(l.diag, c.diag) << c.input;
  }
}

// Where one kind of token ends and the next begins, with each token's line
// and column: integers on both sides of the size that can be out of range,
// every suffix, each operator with and without a second character, wide
// constants against words that begin with "L", a NUL in the text, comments
// longer than the runs they are searched in, splices inside them.
TEST(Lex, TokensPositionsAndReportsAtTheirEdges) {
  using namespace std::string_literals;
  const struct {
    // A std::string, not a const char*, because one row holds a NUL: "a\0b" would otherwise end
    // after "a" and its last two tokens would go untested.
    std::string input;
    const char* tokens;
    const char* diag;
  } cases[] = {
      {"999999999 1000000000 4294967295 4294967296 0xffffffff 0x100000000 0xFfFfFfFf",
       "211:999999999@1.1 211:1000000000@1.11 211:4294967295@1.22 211:4294967296@1.33 211:0xffffffff@1.44 "
       "211:0x100000000@1.55 211:0xFfFfFfFf@1.67",
       "t.c:1: warning: integer constant out of range\nt.c:1: warning: integer constant out of range\n"},
      {"07777777777 077777777777 0400000000000 08 0x 0xg 0x1p",
       "211:07777777777@1.1 211:077777777777@1.13 211:0400000000000@1.26 211:08@1.40 211:0x@1.43 211:0xg@1.46 "
       "211:0x1p@1.50",
       "t.c:1: warning: integer constant out of range\nt.c:1: warning: integer constant out of range\nt.c:1: warning: "
       "numeric constant contains digits beyond the radix\nt.c:1: warning: numeric constant with no digits\nt.c:1: "
       "warning: numeric constant contains digits beyond the radix\nt.c:1: warning: numeric constant contains digits "
       "beyond the radix\n"},
      {"1u 1U 1ul 1LU 1ll 1ULL 1llu 0x1fu 1ul. 1u_ 1l$",
       "211:1u@1.1 211:1U@1.4 211:1ul@1.7 211:1LU@1.11 211:1ll@1.15 211:1ULL@1.19 211:1llu@1.24 211:0x1fu@1.29 "
       "211:1ul@1.35 70@1.38 211:1u@1.40 210:_@1.42 211:1l@1.44 210:$@1.46",
       ""},
      {"a=b a==b a-=b a->b a-b a*b a**b a&b a&&b !a a!=b a%b a^b a|b a||b a<b a<=b a<<b a>b a>=b a>>b a<?b a>?=b a/b "
       "a/=b",
       "210:a@1.1 94@1.2 210:b@1.3 210:a@1.5 86@1.6 210:b@1.8 210:a@1.10 99@1.11 210:b@1.13 210:a@1.15 69@1.16 "
       "210:b@1.18 210:a@1.20 79@1.21 210:b@1.22 210:a@1.24 75@1.25 210:b@1.26 210:a@1.28 75@1.29 75@1.30 210:b@1.31 "
       "210:a@1.33 88@1.34 210:b@1.35 210:a@1.37 91@1.38 210:b@1.40 71@1.42 210:a@1.43 210:a@1.45 87@1.46 210:b@1.48 "
       "210:a@1.50 77@1.51 210:b@1.52 210:a@1.54 90@1.55 210:b@1.56 210:a@1.58 89@1.59 210:b@1.60 210:a@1.62 92@1.63 "
       "210:b@1.65 210:a@1.67 82@1.68 210:b@1.69 210:a@1.71 84@1.72 210:b@1.74 210:a@1.76 80@1.77 210:b@1.79 "
       "210:a@1.81 83@1.82 210:b@1.83 210:a@1.85 85@1.86 210:b@1.88 210:a@1.90 81@1.91 210:b@1.93 210:a@1.95 118@1.96 "
       "210:b@1.98 210:a@1.100 119@1.101 210:b@1.104 210:a@1.106 76@1.107 210:b@1.108 210:a@1.110 96@1.111 210:b@1.113",
       ""},
      {"L'x' L\"y\" Lx L LL'z'", "217:x@1.1 214:y@1.6 210:Lx@1.11 210:L@1.14 210:LL@1.16 216:z@1.18", ""},
      {"a\0b"s, "210:a@1.1 0@1.2 210:b@1.3", ""},
      {"/* 0123456789abcde\n0123456789abcdef*\n*/x\ny", "210:x@3.3 210:y@4.1", ""},
      {"/* a\\\nb */ c\nd", "210:c@1.10 210:d@3.1", ""},
      {"/*0123456789abcdef0123456789*/z /**/w /***/v", "210:z@1.31 210:w@1.37 210:v@1.44", ""},
      {"/* ends in a star *", "", "t.c:1: unterminated comment\n"},
      {"x\n\n  #define X 1\n\t# if 0\nb", "210:x@1.1 126@3.3 210:X@3.11 211:1@3.13 128@4.2 211:0@4.7 210:b@5.1", ""},
      {"@selector(a:b::) x::y (p)::q",
       "44@1.1 65@1.10 210:a@1.11 111@1.12 210:b@1.13 111@1.14 111@1.15 66@1.16 210:x@1.18 116@1.19 210:y@1.21 65@1.23 "
       "210:p@1.24 66@1.25 116@1.26 210:q@1.28",
       ""},
      {"a //x\n/*\n*/ //y\nb", "210:a@1.1 210:b@4.1", ""},
  };
  for (const auto& c : cases) {
    Lexed l = lex(c.input, 0, false, true);
    EXPECT_EQ(l.tokens, c.tokens) << c.input;
    EXPECT_EQ(l.diag, c.diag) << c.input;
  }
}

// Words are scanned 16 bytes at a time: words of every length up to 40
// end where their bytes do, whatever follows them (the end of the text, a
// punctuator, a byte above 127), and equal words share one handle while
// words that differ in their last byte do not. Keywords are found at every
// length, the 18-byte one included, and a word one byte off is none.
TEST(Lex, WordsOfEveryLengthAtBlockEdges) {
  // Letters of both cases, "_", "$" and digits can all continue a word. The word itself starts
  // with "w", so a digit from this set can't turn it into a number.
  const std::string chars = "abcXYZ_$019";
  for (size_t n = 1; n <= 40; ++n) {
    std::string w(1, 'w');
    while (w.size() < n) w += chars[w.size() % chars.size()];
    // Same length and same bytes up to the last one, so a comparison that stops one byte early
    // would give both words the same handle. At n = 1 the pair is "w" and "q".
    std::string other = w;
    other.back() = other.back() == 'q' ? 'r' : 'q';
    // Four ways for the last word to end: the end of the text, a punctuator, a UTF-8 letter whose
    // bytes are above 127, and a blank.
    for (const std::string& after : {std::string(""), std::string("("), std::string("\xc3\xa9"), std::string(" ")}) {
      const std::string text = w + " " + other + "\t" + w + after;
      std::ostringstream diag;
      Lex l(ZRNamedStream::fromText("t.c", text), &diag, nullptr, 1);
      Token* a = l.nextToken();
      ASSERT_EQ(a->type(), unsigned(identifier)) << n;
      // Copied out before more tokens are read, so the later comparisons don't depend on what
      // happens to this token.
      const uint32_t va = a->value;
      EXPECT_EQ(l.tokenText(a), w);
      Token* b = l.nextToken();
      EXPECT_EQ(l.tokenText(b), other);
      EXPECT_NE(b->value, va);
      Token* c = l.nextToken();
      EXPECT_EQ(l.tokenText(c), w);
      EXPECT_EQ(c->value, va) << n;
      // The 3 stands for the blank, the tab and the count from 1; a tab is one column wide. For n
      // = 5 the third word is at 5 + 5 + 3 = 13.
      EXPECT_EQ(c->column(), w.size() + other.size() + 3) << n;
      if (after == "(") {
        // The parenthesis must come out as its own token, neither swallowed by the word nor
        // skipped.
        EXPECT_EQ(l.nextToken()->type(), unsigned(lparenOp)) << n;
      }
    }
  }
  // Keywords appear in the string as bare type numbers, so equal strings mean that the underscored
  // spellings have the same types as the plain ones.
  EXPECT_EQ(lex("if int __asm__ __volatile__ __attribute__ __extension__ __private_extern__", 1).tokens,
            lex("if int asm volatile __attribute__ __extension__ __private_extern__", 1).tokens);
  // Each of these is a prefix of a keyword or has one changed or added byte, and must come back as
  // an identifier with its full text.
  for (const char* near : {"i", "ifx", "inte", "__asm_", "__attribute_", "__attribute__x", "__private_externX",
                           "__private_extern", "__private_extern___"})
    EXPECT_EQ(lex(near, 1).tokens, std::string("210:") + near);
  // An "@" word that isn't a keyword becomes an identifier whose text keeps the "@".
  EXPECT_EQ(lex("@interface @interfacex", 0).tokens, lex("@interface", 0).tokens + " 210:@interfacex");
}

// Language 0 reserves "id", 2 reserves "class", 3 reserves both and 1 neither. A word that isn't
// reserved comes back as an ordinary identifier, 210.
TEST(Lex, LanguagesChangeReservedWords) {
  EXPECT_EQ(lex("id class", 1).tokens, "210:id 210:class");
  EXPECT_EQ(lex("id class", 0).tokens, "35 210:class");
  EXPECT_EQ(lex("id class", 2).tokens, "210:id 52");
  EXPECT_EQ(lex("id class", 3).tokens, "35 52");
}

// A kept comment is a token of type 218 or 219, for the block and the line form, whose text is
// what lies between the delimiters, blanks and newlines included. That is why two blanks stand
// before "210:b".
TEST(Lex, CommentsKeptAsTokens) {
  Lexed l = lex("a /* x\ny */ b // z\nc", 0, true);
  EXPECT_EQ(l.tokens, "210:a 218: x\ny  210:b 219: z 210:c");
  ASSERT_EQ(l.raw.size(), 5u);
  EXPECT_EQ(l.raw[1].line(), 1u);
  EXPECT_EQ(l.raw[1].column(), 5u);  // two past the "/"
  // The newline inside the comment has been counted by the time "b" is reached.
  EXPECT_EQ(l.raw[2].line(), 2u);
  EXPECT_EQ(l.raw[4].line(), 3u);
}

// The eight tokens are a, bc, d, e, the string, z, the file line marker and w. A splice joins
// lines without moving the line number at once; the number catches up at the next real newline.
TEST(Lex, LinesAndColumns) {
  Lexed l = lex("a\n  bc d\\\ne\n\"x\\\ny\" z\n# 40 \"g.h\"\nw");
  ASSERT_EQ(l.raw.size(), 8u);
  EXPECT_EQ(l.raw[0].line(), 1u);
  EXPECT_EQ(l.raw[1].line(), 2u);
  EXPECT_EQ(l.raw[1].column(), 3u);
  EXPECT_EQ(l.raw[2].column(), 6u);
  EXPECT_EQ(l.raw[3].line(), 2u);  // spliced onto line 2
  EXPECT_EQ(l.raw[3].column(), 7u);
  EXPECT_EQ(l.raw[4].line(), 4u);  // the splice's line is counted at the next newline
  EXPECT_EQ(l.raw[5].line(), 4u);
  EXPECT_EQ(l.raw[6].type(), unsigned(fileLine));
  EXPECT_EQ(l.raw[7].line(), 40u);
}

TEST(Lex, LineEscapeAfter65535Lines) {
  std::string text(65535, '\n');
  text += "x\ny\n";
  std::ostringstream diag;
  Lex l(ZRNamedStream::fromText("big.c", text), &diag, nullptr, 0);
  Token* t = l.nextToken();
  ASSERT_EQ(t->type(), unsigned(line));
  EXPECT_EQ(t->line(), 0u);
  EXPECT_EQ(t->column(), 1u);
  t = l.nextToken();
  EXPECT_EQ(t->type(), unsigned(identifier));
  EXPECT_EQ(t->line(), 0u);
  // Reports use the full line number, not the wrapped one stored in the token.
  l.warning("here");
  EXPECT_EQ(diag.str(), "big.c:65536: warning: here\n");
  EXPECT_EQ(l.nextToken()->line(), 1u);
}

// Rewinding in the middle of use must give back the whole sequence, directive tokens included,
// from the first token on.
TEST(Lex, RewindReplaysSameTokens) {
  std::ostringstream diag;
  Lex l(ZRNamedStream::fromText("r.c", "#define A 1\nint a;\n\"s\"\n"), &diag, nullptr, 0);
  std::vector<uint32_t> first, second;
  for (Token* t = l.nextToken(); t->type() != eos; t = l.nextToken()) first.push_back(t->word);
  l.rewind();
  for (Token* t = l.nextToken(); t->type() != eos; t = l.nextToken()) second.push_back(t->word);
  EXPECT_EQ(first, second);
  // Without this check a lexer that delivered nothing would pass, since two empty lists are equal.
  EXPECT_FALSE(first.empty());
}

// Pointers are compared, not contents: peeking and stepping back must hand out the same buffered
// tokens instead of lexing new ones. Peeking leaves the current token where it was.
TEST(Lex, PeekAndPrevReplayFromBuffer) {
  std::ostringstream diag;
  Lex l(ZRNamedStream::fromText("p.c", "a b c"), &diag, nullptr, 0);
  Token* a = l.nextToken();
  Token* b = l.peekToken();
  EXPECT_EQ(l.currToken(), a);
  EXPECT_EQ(l.nextToken(), b);
  EXPECT_EQ(l.prevToken(), a);
  EXPECT_EQ(l.nextToken(), b);
  EXPECT_STREQ(l.tokenText(l.nextToken()), "c");
}

TEST(Lex, RestOfLineAndDirectiveScan) {
  std::ostringstream diag;
  Lex l(ZRNamedStream::fromText("d.c", "#define X a /* c\n d */ \\\n b \"/*\" // e\nq\nint\n  # endif\n"), &diag,
        nullptr, 0);
  EXPECT_EQ(l.nextToken()->type(), unsigned(CPPdefine));
  EXPECT_EQ(l.tokenText(l.nextToken()), std::string("X"));
  EXPECT_EQ(l.getRestOfLine(), " a   b \"/*\" // e\n");
  Token* t = l.nextToken();
  EXPECT_STREQ(l.tokenText(t), "q");
  EXPECT_EQ(t->line(), 4u);
  t = l.nextCppToken();
  EXPECT_EQ(t->type(), unsigned(CPPendif));
  EXPECT_EQ(t->line(), 6u);
  EXPECT_EQ(t->column(), 3u);
}

// A lexer that keeps no tokens gives the same tokens as one that keeps
// them all, while its buffer stays a few blocks long; the current token and
// the one before it stay readable, and rewinding lexes the text again.
TEST(Lex, TokensNotKeptAreTheSameInBoundedMemory) {
  std::string text = "#define A 1\n";
  // Each pass adds eight tokens and two comments, so the run has about 320,000 tokens. The words
  // and numbers change from line to line, while the strings and wide characters repeat.
  for (int i = 0; i < 40000; ++i)
    text += "x" + std::to_string(i) + " += 0x" + std::to_string(i) + "; /* c */ s = \"t\\\"\" L'w' // end\n";
  // Lexes the whole text in one of the two modes and returns copies of the tokens, since in the
  // bounded mode older ones leave the buffer.
  auto tokensOf = [&](bool kept, size_t* blocks) {
    std::ostringstream diag;
    Lex l(ZRNamedStream::fromText("t.c", text), &diag, nullptr, 1);
    l.setTokensKept(kept);
    EXPECT_EQ(l.tokensKept(), kept);
    std::vector<Token> out;
    Token previous{};
    for (Token* t = l.nextToken(); t->type() != eos; t = l.nextToken()) {
      // Steps back one token and forward again at each position, to show that the previous token
      // is still readable, also where the two lie in different blocks. The first token has none
      // before it.
      if (!out.empty()) {
        Token* back = l.prevToken();
        EXPECT_NE(back, nullptr);
        // EXPECT_NE lets the test go on after a failure, so a null pointer has to be kept from the
        // next check.
        if (back) {
          EXPECT_EQ(back->word, previous.word);
        }
        EXPECT_EQ(l.nextToken(), t);
      }
      previous = *t;
      out.push_back(*t);
    }
    *blocks = l.tokenBuffer()->blockCount();
    // The block count was taken just before this, as lexing again may change the buffer.
    l.rewind();
    EXPECT_EQ(l.nextToken()->word, out.front().word);
    return out;
  };
  size_t keptBlocks = 0, windowBlocks = 0;
  const std::vector<Token> kept = tokensOf(true, &keptBlocks);
  const std::vector<Token> windowed = tokensOf(false, &windowBlocks);
  // An ASSERT, because the loop below indexes both lists by the length of one.
  ASSERT_EQ(windowed.size(), kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    ASSERT_EQ(windowed[i].word, kept[i].word) << i;
    // Other types have no value word, so their value field is left out of the comparison.
    if (hasValueWord(kept[i].type())) {
      ASSERT_EQ(windowed[i].value, kept[i].value) << i;
    }
  }
  EXPECT_LE(windowBlocks, 3u) << "the first block and the two newest";
}

// Integers are reduced modulo 2^32, so 4294967297 gives 1, and a suffix is ignored. The digit 9 in
// an octal number is still added in: "09" is 0 * 8 + 9 = 9.
TEST(Literals, Conversions) {
  EXPECT_EQ(convert_long("0x1F"), 31u);
  EXPECT_EQ(convert_long("017"), 15u);
  EXPECT_EQ(convert_long("4294967297"), 1u);
  EXPECT_EQ(convert_long("10UL"), 10u);
  EXPECT_EQ(convert_long("09"), 9u);
  EXPECT_EQ(readescape("\\101"), 65);
  // A hex escape takes all its digits and isn't cut to a byte: 0x4142 is 16706.
  EXPECT_EQ(readescape("\\x4142"), 16706);
  EXPECT_EQ(readescape("\\e"), 'e');
  EXPECT_EQ(readescape("\\E"), 27);
  // An escaped newline stands for no character, which -1 tells apart from every character code.
  EXPECT_EQ(readescape("\\\n"), -1);
  // A constant of several characters gives its first one. The next check shows that a code above
  // 127 comes back positive, 255 rather than -1.
  EXPECT_EQ(convert_char("ab"), 'a');
  EXPECT_EQ(convert_char("\\377"), 255);
  EXPECT_DOUBLE_EQ(convert_double("1.5"), 1.5);
  // The "f" suffix rounds the value to float first, so the result differs from the double 0.1.
  EXPECT_DOUBLE_EQ(convert_double("0.1f"), double(0.1f));
}

// The font table group and raw newlines are dropped, and a control word eats one blank after it:
// of the two blanks after "\b0" one survives. An escaped brace becomes a plain one.
TEST(RichText, PlainTextOfAnsiRichText) {
  const std::string rtf = "{\\rtf0\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\n\\f0\\b int\\b0  a\\{;\n}\n";
  auto plain = rtfToAsciiText(rtf);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(*plain, "int a{;");
  EXPECT_FALSE(rtfToAsciiText("{\\rtf1\\ansi int a;").has_value());
  // A trailing "\'" stays inside the buffer.
  EXPECT_EQ(rtfToAscii("x\\'"), "x");
  // With one hex digit there is no character code, so the digit stays as text; with two, 0x41
  // gives "A".
  EXPECT_EQ(rtfToAscii("x\\'4"), "x4");
  EXPECT_EQ(rtfToAscii("\\'41"), "A");
}

// Every stream is followed by NUL bytes that a scanner may read a block
// of 16 bytes into: read from a file, given as text, made of rich text,
// and emptied.
TEST(ZRNamedStream, TextIsFollowedByItsPadding) {
  const std::string path = ::testing::TempDir() + "padded.h";
  {
    // The inner block closes the file, which flushes the text before fromPath() reads it.
    std::ofstream out(path, std::ios::binary);
    out << "int x;";
  }
  // The checks at the end address streams by index: 0 is the file, 3 the rich text and 5 the
  // released one. New streams belong at the end.
  std::vector<ZRNamedStream> streams;
  streams.push_back(ZRNamedStream::fromPath(path));
  streams.push_back(ZRNamedStream::fromText("t.h", "int y;"));
  streams.push_back(ZRNamedStream::fromText("e.h", ""));
  streams.push_back(ZRNamedStream::fromText("r.h", "{\\rtf0\\ansi plain}"));
  streams.push_back(ZRNamedStream::fromMemory(std::string(100, 'm')));
  streams.push_back(ZRNamedStream::fromText("gone.h", "text"));
  streams.back().releaseText();
  ZRNamedStream moved = ZRNamedStream::fromText("m.h", "short");
  streams.push_back(std::move(moved));
  streams.push_back(std::move(moved));  // what a moved-from stream has
  // Reads Padding bytes beyond size(), so the rule is checked against the size the stream has now:
  // after translation "r.h" has 5 characters, and its NULs must follow those.
  for (const ZRNamedStream& s : streams)
    EXPECT_EQ(std::string(s.data() + s.size(), ZRNamedStream::Padding), std::string(ZRNamedStream::Padding, '\0'))
        << s.name() << " " << s.size();
  EXPECT_EQ(std::string(streams[0].data(), streams[0].size()), "int x;");
  EXPECT_EQ(std::string(streams[3].data(), streams[3].size()), "plain");
  EXPECT_EQ(streams[5].size(), 0u);
  std::remove(path.c_str());
}

// Rich text is translated when the stream is made, so data() and size() already describe the plain
// text. A stream made from memory takes the fixed name Memory.
TEST(ZRNamedStream, DescriptorStreamsAreNamedAndNotTranslated) {
  ZRNamedStream s = ZRNamedStream::fromText("h.h", "{\\rtf0\\ansi x}");
  EXPECT_TRUE(s.translated());
  EXPECT_EQ(std::string(s.data(), s.size()), "x");
  ZRNamedStream m = ZRNamedStream::fromMemory("abc");
  EXPECT_EQ(m.name(), ZRNamedStream::Memory);
}
