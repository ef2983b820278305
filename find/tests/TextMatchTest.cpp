/*
 * Checks the text matcher and its helpers on text held in memory. A pattern and its settings are
 * compiled first, which can fail with a message; the compiled matcher then hands its matches to a
 * handler one by one, or finds a single range through searchOnce. Offsets count bytes from the
 * start of the searched text, which for rich text is the plain form and not the source. Helpers
 * for rich text, 16-bit text and globs have tables of their own.
 */
#include "find/TextMatch.h"

#include <gtest/gtest.h>

namespace {

struct Collect : FindMatchHandler {
  std::vector<FindMatch> results;
  void addResult(FindMatch r) override { results.push_back(std::move(r)); }
};

// Compiles, matches and returns the start offsets. The count that match() returns is checked
// against the handler's calls on the way.
std::vector<long> offsets(const MatchSettings& s, std::string_view text) {
  std::string error;
  auto m = TextMatcher::compile(s, &error);
  EXPECT_TRUE(m) << error;
  // The function returns a value, so ASSERT_TRUE cannot be used here; this return keeps a failed
  // compile from being dereferenced.
  if (!m) return {};
  Collect c;
  int n = m->match(c, "/p/a.m", text, 7, 100);
  EXPECT_EQ(n, static_cast<int>(c.results.size()));
  std::vector<long> out;
  for (auto& r : c.results) out.push_back(r.startPosition);
  return out;
}

struct Case {
  const char* name;
  // Filled by position in the table: pattern, ignore case, whole word, regular expression.
  MatchSettings settings;
  std::string text;
  std::vector<long> expected;
};

// An underscore belongs to a word, so "val" is missed in "my_val" and "val_". In regular
// expressions groups and alternation take a backslash, "+" repeats without one and braces are
// plain. An empty match has to move the search on by one or it would not end: "x*" on "ab" gives
// 0, 1 and 2, the last at the end of the text.
TEST(TextMatch, FindsTheExpectedOffsets) {
  const Case cases[] = {
      {"plain matches do not overlap", {"aa"}, "aaaa", {0, 2}},
      {"one byte at the last byte", {"x"}, "abcx", {3}},
      {"case matters by default", {"Foo"}, "foo Foo FOO", {4}},
      {"ignore case folds both sides", {"Foo", true}, "foo Foo FOO", {0, 4, 8}},
      {"whole word between blanks and parentheses", {"val", false, true}, "val (val) value my_val val_ val", {0, 5, 28}},
      {"whole word at the end of the text", {"end", false, true}, "the end", {4}},
      {"bytes above 127 are delimiters", {"caf", false, true}, "caf\xe9 caf", {0, 5}},
      {"regex: adjacent matches all found", {"a", false, false, true}, "aa", {0, 1}},
      {"regex: caret only at line starts", {"^a", false, false, true}, "aaa\naa", {0, 4}},
      {"regex: dollar before a newline", {"b$", false, false, true}, "ab\nb b", {1, 5}},
      {"regex: groups and alternation", {"\\(foo\\|bar\\)+", false, false, true}, "foo+ bar+ baz", {0, 5}},
      {"regex: bracket set and star", {"[0-9][0-9]*", false, false, true}, "a12 b3", {1, 5}},
      {"regex: ignore case", {"FO+", true, false, true}, "foo xfOo", {0, 5}},
      {"regex: whole word drops inner hits", {"in", false, true, true}, "int in pin", {4}},
      {"regex: braces are plain characters", {"a{2}", false, false, true}, "aa a{2}", {3}},
      {"regex: empty match moves on", {"x*", false, false, true}, "ab", {0, 1, 2}},
      {"non-ASCII byte matched as itself", {"\xe9t\xe9"}, "\xe9t\xe9 ete", {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(offsets(c.settings, c.text), c.expected) << c.name;
}

TEST(TextMatch, ResultsCarryLineColumnTextTimesAndGroups) {
  std::string error;
  auto m = TextMatcher::compile({"\\([a-z]+\\) \\([a-z]+\\)", false, false, true}, &error);
  ASSERT_TRUE(m);
  Collect c;
  m->match(c, "/p/a.m", "first\n  hello world\nthird", 3, 99);
  ASSERT_EQ(c.results.size(), 1u);
  const FindMatch& r = c.results[0];
  // "first" and its newline take 6 bytes and the blanks 2 more, hence 8 in the text but 2 in the
  // line.
  EXPECT_EQ(r.startPosition, 8);
  EXPECT_EQ(r.line, 2);
  EXPECT_EQ(r.startPositionInLine, 2);
  EXPECT_EQ(r.length, 11);
  // The whole line without its newline, not just the matched part.
  EXPECT_EQ(r.text, "  hello world");
  EXPECT_EQ(r.internalFileTime, 3);
  EXPECT_EQ(r.externalFileTime, 99);
  EXPECT_EQ(r.fileDisplayName(), "a.m");
  // Register 0 is the whole match, and the offsets count from its start: "world" is at 14 in the
  // text but 6 here. A plain search leaves the registers empty.
  std::vector<std::pair<long, long>> groups{{0, 11}, {0, 5}, {6, 11}};
  EXPECT_EQ(r.registers, groups);

  Collect p;
  TextMatcher::compile({"x"}, &error)->match(p, "f", "x\nab\nx", 0, 0);
  ASSERT_EQ(p.results.size(), 2u);
  EXPECT_EQ(p.results[0].line, 1);
  EXPECT_EQ(p.results[0].startPositionInLine, 0);
  EXPECT_EQ(p.results[1].line, 3);
  EXPECT_EQ(p.results[1].startPositionInLine, 0);
  EXPECT_TRUE(p.results[1].registers.empty());
}

TEST(TextMatch, RefusesEmptyAndInvalidPatternsWithAMessage) {
  std::string error;
  EXPECT_FALSE(TextMatcher::compile({""}, &error));
  EXPECT_EQ(error, "Nothing to find");
  EXPECT_FALSE(TextMatcher::compile({"", false, false, true}, &error));
  // Cleared so that the message checked below must come from this compile and not from the one
  // before.
  error.clear();
  EXPECT_FALSE(TextMatcher::compile({"\\(open", false, false, true}, &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(TextMatcher::compile({"[a-", false, false, true}, &error));
  EXPECT_FALSE(error.empty());
}

TEST(TextMatch, RichTextIsSearchedInItsPlainForm) {
  std::string rtf = "{\\rtf0\\ansi{\\fonttbl\\f0 Helvetica;}\\f0 hello\\par world \\{x\\}}";
  EXPECT_EQ(rtfToAscii(rtf), "hello\nworld {x}");
  // Offset 6 in the plain form, after "hello" and the newline that \par became.
  EXPECT_EQ(offsets({"world"}, rtf), std::vector<long>{6});
  // Another version number is searched as it stands.
  std::string other = "{\\rtf1\\ansi world}";
  EXPECT_EQ(offsets({"world"}, other), std::vector<long>{12});
  EXPECT_EQ(offsets({"fonttbl"}, rtf), std::vector<long>{});
}

TEST(TextMatch, EightBitFormKeepsCharacterOffsets) {
  std::u16string text = u"\u4e2d x \u00e9x";
  std::string b = eightBitForm(text);
  // One byte for each 16-bit unit, so an offset found in the bytes is also valid in the original
  // text.
  ASSERT_EQ(b.size(), text.size());
  // Both x: the one after the accented letter too, as bytes above 127 delimit words.
  EXPECT_EQ(offsets({"x", false, true}, b), (std::vector<long>{2, 5}));
  EXPECT_EQ(static_cast<unsigned char>(b[4]), 0xe9);
}

// The name comes first and the pattern second, the reverse of SymbolFind::globMatch. "*" runs
// across slashes, folding does not reach into a bracket set, and a set without its closing bracket
// matches nothing.
TEST(TextMatch, GlobMatch) {
  struct G {
    const char* s;
    const char* p;
    bool fold, prefix, expected;
  } cases[] = {
      {"main.c", "*.c", false, false, true},   {"Main.c", "m*", false, false, false},
      {"Main.c", "m*", true, false, true},     {"b.c", "[a-z].c", false, false, true},
      {"B.c", "[a-z].c", true, false, false},  {"src/a.c", "*.c", false, false, true},
      {"abcdef", "abc", false, false, false},  {"abcdef", "abc", false, true, true},
      {"a", "?", false, false, true},          {"", "?", false, false, false},
      {"-", "[-a]", false, false, true},       {"a", "[ab", false, false, false},
  };
  for (const G& g : cases) EXPECT_EQ(globMatch(g.s, g.p, g.fold, g.prefix), g.expected) << g.s << " " << g.p;
}

TEST(TextMatch, SearchOnceForwardAndBackward) {
  std::string error;
  auto m = TextMatcher::compile({"ab", false, false, true}, &error);
  std::vector<std::pair<long, long>> g;
  std::string t = "ab ab ab";
  ASSERT_TRUE(m->searchOnce(t, 1, 8, false, &g));
  EXPECT_EQ(g[0], (std::pair<long, long>{3, 5}));
  // Backward the start is the upper end and the limit the lower one. From 5 this gives the match
  // at 3; the last search, from 7, has just "b" ahead of it and fails.
  ASSERT_TRUE(m->searchOnce(t, 5, 0, true, &g));
  EXPECT_EQ(g[0], (std::pair<long, long>{3, 5}));
  EXPECT_FALSE(m->searchOnce(t, 7, 8, false, &g));
}

}  // namespace
