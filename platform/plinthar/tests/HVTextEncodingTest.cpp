/*
 * Sends byte strings through HVDecodeText and back through HVEncodeText, checking the encoding
 * chosen, the mark found and that the same bytes return. Latin-1 is the fallback for bytes that
 * fit no other encoding, and the last test asks it for a character beyond its range.
 */
#include <gtest/gtest.h>

#include "plinthar/HVException.h"
#include "plinthar/HVTextEncoding.h"

TEST(HVTextEncoding, DecodesAndWritesBackTheSameBytes) {
  struct Case {
    std::string bytes;
    HVTextEncoding encoding;
    bool bom;
    std::u16string text;
  };
  const Case cases[] = {
      {"", HVTextEncoding::UTF8, false, u""},
      {"int x;\n", HVTextEncoding::UTF8, false, u"int x;\n"},
      {"caf\xC3\xA9", HVTextEncoding::UTF8, false, u"caf\u00e9"},
      {"\xEF\xBB\xBFok", HVTextEncoding::UTF8, true, u"ok"},
      {std::string("\xFF\xFEh\0\xAC\x20", 6), HVTextEncoding::UTF16LE, true, u"h\u20ac"},
      {std::string("\xFE\xFF\0h\x20\xAC", 6), HVTextEncoding::UTF16BE, true, u"h\u20ac"},
      // A lone surrogate in a UTF-16 file survives the round trip.
      {std::string("\xFF\xFE\x00\xD8", 4), HVTextEncoding::UTF16LE, true, std::u16string(1, char16_t(0xD800))},
      // Not UTF-8: one character per byte.
      {"caf\xE9 \x80\xFF", HVTextEncoding::Latin1, false, u"caf\u00e9 \u0080\u00ff"},
      {"\xC3", HVTextEncoding::Latin1, false, u"\u00c3"},
      // A mark with an odd byte count is not UTF-16.
      {"\xFF\xFEx", HVTextEncoding::Latin1, false, u"\u00ff\u00fex"},
  };
  for (const auto& c : cases) {
    HVDecodedText d = HVDecodeText(c.bytes);
    EXPECT_EQ(d.encoding, c.encoding) << HVTextEncodingName(d.encoding);
    EXPECT_EQ(d.byteOrderMark, c.bom);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(HVEncodeText(d), c.bytes);
  }
}

TEST(HVTextEncoding, EveryByteValueSurvivesTheLatin1Fallback) {
  std::string bytes;
  // The run is not valid UTF-8, since 0x80 follows 0x7F with no lead byte before it, and it starts
  // with 0x00 0x01, so no mark is seen either.
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  HVDecodedText d = HVDecodeText(bytes);
  EXPECT_EQ(d.encoding, HVTextEncoding::Latin1);
  EXPECT_EQ(d.text.size(), 256u);
  EXPECT_EQ(HVEncodeText(d), bytes);
}

TEST(HVTextEncoding, Latin1RefusesCharactersItCannotHold) {
  std::u16string text = u"ok \u20ac";
  EXPECT_FALSE(HVCanEncodeText(text, HVTextEncoding::Latin1));
  EXPECT_TRUE(HVCanEncodeText(text, HVTextEncoding::UTF8));
  try {
    HVEncodeText(text, HVTextEncoding::Latin1);
    FAIL() << "no exception";
  } catch (const HVException& e) {
    EXPECT_EQ(e.name(), HVCharacterConversionException);
    // The position counts from zero: "ok " fills 0 to 2, so the euro sign is at 3.
    EXPECT_EQ(e.userInfo().at("position").integerValue(), 3);
  }
  EXPECT_EQ(HVEncodeText(text, HVTextEncoding::UTF8), "ok \xE2\x82\xAC");
}
