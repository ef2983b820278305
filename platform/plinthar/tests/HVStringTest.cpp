/*
 * Converts text between UTF-8, UTF-16 and an eight-bit form, decodes UTF-8 that arrives in pieces,
 * and compares and searches strings of both widths. Conversions are checked against tables with
 * the exact expected units, including how many replacement characters each kind of broken input
 * gives. The piecewise decoder is held to the result of the one-shot conversion, and each search
 * case runs on both widths with the same expected range.
 */
#include <gtest/gtest.h>

#include "plinthar/HVString.h"

TEST(HVString, UTF8AndUTF16Conversions) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"", u""},
      {"plain", u"plain"},
      {"caf\xC3\xA9", u"caf\u00e9"},
      {"\xE2\x82\xAC", u"\u20ac"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},  // outside the BMP: a surrogate pair
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HVUTF16FromUTF8(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(HVUTF8FromUTF16(c.utf16), c.utf8) << c.utf8;
    EXPECT_TRUE(HVIsValidUTF8(c.utf8));
  }
}

TEST(HVString, InvalidUTF8BecomesReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::u16string want;
  };
  // Bytes that cannot belong to a valid sequence are replaced one by one, so the three-byte
  // surrogate gives three marks. A correct but unfinished beginning such as E2 82 gives one mark
  // for both bytes, and the x behind it is kept. The literal "a\xFF" "b" is split because b would
  // otherwise be read as another hex digit.
  const Case cases[] = {
      {"a\xFF" "b", u"a\ufffdb"},
      {"\xC0\xAF", u"\ufffd\ufffd"},              // overlong slash
      {"\xED\xA0\x80", u"\ufffd\ufffd\ufffd"},    // encoded surrogate
      {"\xF4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // above U+10FFFF
      {"\xE2\x82", u"\ufffd"},                    // truncated at the end
      {"\xE2\x82x", u"\ufffdx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HVUTF16FromUTF8(c.bytes), c.want);
    EXPECT_FALSE(HVIsValidUTF8(c.bytes));
  }
  EXPECT_TRUE(HVIsValidUTF8("\xEF\xBF\xBD"));  // U+FFFD itself is valid
  // A lone surrogate becomes the replacement character, and the x after it is untouched.
  EXPECT_EQ(HVUTF8FromUTF16(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

TEST(HVString, EightBitFormKeepsPositions) {
  std::u16string text = u"a\u00e9\u20ac\U0001F600z";
  std::string form = HVEightBitForm(text);
  // The form has one byte for each UTF-16 unit. The text has six units, since the character
  // outside the BMP takes two, and units above U+00FF become 0x1a. An index found in the form is
  // therefore valid in the text.
  ASSERT_EQ(form.size(), text.size());
  EXPECT_EQ(form, std::string("a\xE9\x1a\x1a\x1az"));
  EXPECT_EQ(form.find('z'), text.find(u'z'));
}

TEST(HVString, DecoderCarriesSplitSequencesAcrossChunks) {
  const std::string whole = "x\xE2\x82\xAC\xF0\x9F\x98\x80y\xC3\xA9";
  // Every way of cutting the stream in two gives the same text.
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    HVUTF8Decoder d;
    std::u16string got = d.decode(whole.substr(0, cut));
    got += d.decode(whole.substr(cut));
    // Adds nothing if the whole stream was complete; bytes wrongly held back would show up here.
    got += d.finish();
    EXPECT_EQ(got, HVUTF16FromUTF8(whole)) << "cut at " << cut;
  }
  // One byte at a time, to UTF-8.
  HVUTF8Decoder d;
  std::string out;
  for (char c : whole) out += d.decodeToUTF8(std::string(1, c));
  EXPECT_EQ(out, whole);
  EXPECT_EQ(d.pendingBytes(), 0u);
  // A stream that ends inside a sequence ends with one replacement character.
  HVUTF8Decoder t;
  EXPECT_EQ(t.decode("ok\xE2\x82"), u"ok");
  EXPECT_EQ(t.pendingBytes(), 2u);
  EXPECT_EQ(t.finish(), u"\ufffd");
  // An invalid byte is not held back.
  HVUTF8Decoder bad;
  // FF cannot begin any sequence, so no later chunk could complete it.
  EXPECT_EQ(bad.decode("a\xFF"), u"a\ufffd");
}

TEST(HVString, CompareAndSearch) {
  EXPECT_EQ(HVCaseInsensitiveCompare("Makefile", "makefile"), 0);
  EXPECT_LT(HVCaseInsensitiveCompare("abc", "ABD"), 0);
  EXPECT_GT(HVCaseInsensitiveCompare("abcd", "ABC"), 0);
  // 'a' is 0x61 and 'B' is 0x42, so the lower-case letter sorts later.
  EXPECT_GT(HVCompare("a", "B"), 0);  // byte order without folding
  // Folding on UTF-16 goes beyond ASCII: accented Latin here, Greek and Cyrillic below.
  EXPECT_EQ(HVCaseInsensitiveCompare(u"\u00c9t\u00c9", u"\u00e9t\u00e9"), 0);
  EXPECT_EQ(HVCaseInsensitiveCompare(u"\u0394\u0416", u"\u03b4\u0436"), 0);
  EXPECT_TRUE(HVHasPrefix("Brimwork.app", "BRIM", HVCaseInsensitiveSearch));
  EXPECT_FALSE(HVHasPrefix("Brimwork.app", "BRIM"));
  EXPECT_TRUE(HVHasSuffix(u"file.C", u".c", HVCaseInsensitiveSearch));
  EXPECT_FALSE(HVHasSuffix("c", "abc"));

  struct Case {
    std::string s, needle;
    unsigned options;
    HVRange range, want;
  };
  // A length of HVNotFound reaches past the end of every string here and is cut to it; a failed
  // search has HVNotFound as its location.
  const HVRange all{0, HVNotFound}, none{HVNotFound, 0};
  // Anchored matches must start at the range's beginning or, when searching backwards, stop at its
  // end. In the {0, 7} case the range covers "one Two", so the last o is at 6.
  const Case cases[] = {
      {"one Two two", "two", 0, all, {8, 3}},
      {"one Two two", "two", HVCaseInsensitiveSearch, all, {4, 3}},
      {"one Two two", "TWO", HVCaseInsensitiveSearch | HVBackwardsSearch, all, {8, 3}},
      {"one Two two", "one", HVAnchoredSearch, all, {0, 3}},
      {"one Two two", "two", HVAnchoredSearch, all, none},
      {"one Two two", "two", HVAnchoredSearch | HVBackwardsSearch, all, {8, 3}},
      {"one Two two", "two", 0, {0, 10}, none},       // the match would end outside the range
      {"one Two two", "o", HVBackwardsSearch, {0, 7}, {6, 1}},
      {"abc", "", 0, all, none},
      {"abc", "abcd", 0, all, none},
      {"abc", "c", 0, {7, 2}, none},                  // range beyond the string
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HVRangeOfString(c.s, c.needle, c.options, c.range), c.want) << c.s << " / " << c.needle;
    // The cases are plain ASCII, so widening char by char keeps each position.
    std::u16string s16(c.s.begin(), c.s.end()), n16(c.needle.begin(), c.needle.end());
    EXPECT_EQ(HVRangeOfString(s16, n16, c.options, c.range), c.want) << c.s << " / " << c.needle;
  }
}
