/*
 * Checks the RTF and RTFD reader and writer of HVRichText against text built in memory, sample
 * files and strings given inline. The central check is a round trip: attributed text is written,
 * read back and compared, attributes as well as characters. Hand-written samples pin down what
 * particular control words mean, and malformed or cut-off input has to give either text or an
 * error message. The tests that write packages work in temporary directories named by process id,
 * cleared before use and removed at the end. Offsets are UTF-16 units into the sample strings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <fstream>

#include "dps/HVFont.h"
#include "dps/HVFontManager.h"
#include "panelor/text/HVParagraphStyle.h"
#include "panelor/text/HVHelpAttachment.h"
#include "panelor/text/HVRichText.h"
#include "panelor/text/HVTextAttachment.h"
#include "plinthar/HVString.h"
#include "testsupport/HVTestFiles.h"

namespace {
HVRef<HVFont> font(const char* name, double size) { return HVFont::fontWithName(name, size); }

// A document with every kind of attribute the rich text carries.
HVRef<HVMutableAttributedString> richSample() {
  auto helv = font("Helvetica", 12);
  // The ranges below are counted by hand into this string, so changing the text means recounting
  // them. Its lines start at 0, 11, 28 and 49, and the emoji at 60 takes two units, which makes
  // the length 68.
  auto s = HVMake<HVMutableAttributedString>(
      std::u16string(u"Title line\nbold italic both\nred on yellow, under\ncode\ttab \u00e9\u20ac\U0001F600 {x}\\\n"),
      HVTextAttributes{{HVFontAttributeName, helv}});
  auto& fm = HVFontManager::sharedFontManager();
  s->addAttribute(HVFontAttributeName, font("Helvetica", 24), {0, 5});
  s->addAttribute(HVFontAttributeName, fm.convertFontToHaveTrait(helv, HVBoldFontMask), {11, 4});
  s->addAttribute(HVFontAttributeName, fm.convertFontToHaveTrait(helv, HVItalicFontMask), {16, 6});
  s->addAttribute(HVFontAttributeName, fm.convertFontToHaveTrait(helv, HVBoldFontMask | HVItalicFontMask), {23, 4});
  s->addAttribute(HVForegroundColorAttributeName, HVColor::redColor(), {28, 3});
  s->addAttribute(HVBackgroundColorAttributeName, HVColor::yellowColor(), {35, 6});
  // Black is set outright here, while other text has no colour attribute at all; the round trip
  // has to bring it back as an attribute.
  s->addAttribute(HVForegroundColorAttributeName, HVColor::blackColor(), {43, 5});
  s->addAttribute(HVUnderlineStyleAttributeName, HVUnderlineStyleSingle, {43, 5});
  // RTF gives font sizes in half points, so 10.5 becomes 21 and nothing is rounded.
  s->addAttribute(HVFontAttributeName, font("Courier", 10.5), {49, 4});
  auto centred = HVMake<HVMutableParagraphStyle>();
  centred->setAlignment(HVTextAlignment::Center);
  // The range takes in the newline at 10, so the whole paragraph has one style up to and including
  // its terminator.
  s->addAttribute(HVParagraphStyleAttributeName, centred, {0, 11});
  auto tabs = HVMake<HVMutableParagraphStyle>();
  // RTF measures in twips, twenty to the point: 144.5 points is 2890 of them, so the half point
  // survives.
  tabs->setTabStops({HVTextTab(HVTabType::Left, 36), HVTextTab(HVTabType::Right, 144.5)});
  tabs->setHeadIndent(18);
  tabs->setFirstLineHeadIndent(9);
  tabs->setTailIndent(-36);
  tabs->setParagraphSpacing(6);
  tabs->setAlignment(HVTextAlignment::Right);
  s->addAttribute(HVParagraphStyleAttributeName, tabs, {49, s->length() - 49});
  return s;
}
}  // namespace

TEST(HVRichText, OurOwnRTFReadsBackEqual) {
  auto s = richSample();
  std::string rtf = HVRichText::writeRTF(*s);
  std::string error;
  auto back = HVRichText::readRTF(rtf, &error);
  ASSERT_TRUE(back) << error;
  // Comparing the characters as UTF-8 first makes a wrong one show up as readable text, apart from
  // any difference in attributes.
  EXPECT_EQ(HVUTF8FromUTF16(back->string()), HVUTF8FromUTF16(s->string()));
  EXPECT_TRUE(back->isEqualToAttributedString(*s)) << rtf << "\n" << back->description();
  // Writing again gives the same bytes.
  EXPECT_EQ(HVRichText::writeRTF(*back), rtf);
  EXPECT_EQ(rtf.find_first_of("\x80\xff"), std::string::npos);  // seven-bit output
}

TEST(HVRichText, HandWrittenLetter) {
  std::string error;
  auto s = HVRichText::readRTF(HVTestReadFile(BW_TEST_DATA "/letter.rtf"), &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(HVUTF8FromUTF16(s->string()),
            "Dear reader,\nBold and italic and both\nred small code under\ncaf\u00e9 \u20ac na\u00efve\ttab\u2028next\nbig");
  // Gives the first place the words occur, so " and" means the one at 17, right after "Bold".
  // Words that are absent give npos cut down to unsigned, an index far outside the text.
  auto at = [&](const char* what) {
    auto pos = HVUTF16FromUTF8(what);
    return static_cast<unsigned>(s->string().find(pos));
  };
  auto fontAt = [&](unsigned i) { return s->attributeAtIndex(HVFontAttributeName, i, nullptr).object<HVFont>(); };
  auto styleAt = [&](unsigned i) {
    return s->attributeAtIndex(HVParagraphStyleAttributeName, i, nullptr).object<HVParagraphStyle>();
  };
  EXPECT_EQ(fontAt(0)->familyName(), "Helvetica");
  EXPECT_EQ(fontAt(0)->pointSize(), 12);
  EXPECT_FALSE(fontAt(0)->isBold());
  EXPECT_TRUE(fontAt(at("Bold"))->isBold());
  EXPECT_FALSE(fontAt(at("Bold"))->isItalic());
  EXPECT_TRUE(fontAt(at("italic"))->isItalic());
  EXPECT_TRUE(fontAt(at("both"))->isBold() && fontAt(at("both"))->isItalic());
  EXPECT_FALSE(fontAt(at(" and"))->isBold());  // the group ended
  EXPECT_EQ(fontAt(at("small"))->familyName(), "Courier");
  EXPECT_EQ(fontAt(at("small"))->pointSize(), 10);
  EXPECT_EQ(fontAt(at("big"))->pointSize(), 18);
  EXPECT_EQ(*s->attributeAtIndex(HVForegroundColorAttributeName, at("red"), nullptr).color(), HVColor::redColor());
  // The space right after "red" has no colour, so the colour stops exactly where its word does.
  EXPECT_TRUE(s->attributeAtIndex(HVForegroundColorAttributeName, at(" small"), nullptr).isNone());
  EXPECT_EQ(s->attributeAtIndex(HVUnderlineStyleAttributeName, at("under"), nullptr).integerValue(), 1);
  EXPECT_TRUE(s->attributeAtIndex(HVUnderlineStyleAttributeName, at("caf"), nullptr).isNone());
  // A null style stops the test here, before the lines that would dereference it.
  ASSERT_TRUE(styleAt(0));
  EXPECT_EQ(styleAt(0)->alignment(), HVTextAlignment::Left);
  EXPECT_EQ(styleAt(0)->tabStops(), (std::vector<HVTextTab>{{HVTabType::Left, 72}, {HVTabType::Left, 144}}));
  auto* centred = styleAt(at("Bold"));
  EXPECT_EQ(centred->alignment(), HVTextAlignment::Center);
  EXPECT_EQ(centred->headIndent(), 36);
  EXPECT_EQ(centred->firstLineHeadIndent(), 18);
  // The tab stops of the first paragraph do not carry over into this one.
  EXPECT_TRUE(centred->tabStops().empty());
  EXPECT_EQ(styleAt(at("caf"))->alignment(), HVTextAlignment::Right);  // \par keeps the paragraph's format
  EXPECT_EQ(HVUTF8FromUTF16(HVRichText::plainText(*s)), HVUTF8FromUTF16(s->string()));
}

TEST(HVRichText, TabKindsColoursFieldsAndEscapes) {
  std::string error;
  auto s = HVRichText::readRTF(HVTestReadFile(BW_TEST_DATA "/tabs.rtf"), &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(HVUTF8FromUTF16(s->string()), "a\tb\tc\td\nlink {braces} \\ back\n");
  auto* style = s->attributeAtIndex(HVParagraphStyleAttributeName, 0, nullptr).object<HVParagraphStyle>();
  ASSERT_TRUE(style);
  EXPECT_EQ(style->tabStops(), (std::vector<HVTextTab>{
                                   {HVTabType::Left, 36}, {HVTabType::Right, 216}, {HVTabType::Center, 252}}));
  // This table has no "auto" entry: \cf0 is its black, \cf1 its green.
  EXPECT_EQ(*s->attributeAtIndex(HVForegroundColorAttributeName, 0, nullptr).color(),
            HVColor::colorWithCalibratedRed(0, 128 / 255.0, 0));
  // Index 9 is the "i" of "link", on the second line.
  EXPECT_EQ(*s->attributeAtIndex(HVForegroundColorAttributeName, 9, nullptr).color(), HVColor::blackColor());
  EXPECT_EQ(s->attributeAtIndex(HVFontAttributeName, 0, nullptr).object<HVFont>()->pointSize(), 14);
}

TEST(HVRichText, BadInputIsRefusedOrReadAsFarAsItGoes) {
  std::string error;
  // Input that does not start as RTF gives null and a message; it is not taken for plain text.
  EXPECT_FALSE(HVRichText::readRTF("plain text", &error));
  EXPECT_NE(error.find("not rich text"), std::string::npos);
  EXPECT_FALSE(HVRichText::plainTextFromRTF("", &error));
  // A missing closing brace loses nothing already read.
  auto s = HVRichText::readRTF("{\\rtf1 unfinished {\\b bold");
  ASSERT_TRUE(s);
  EXPECT_EQ(HVUTF8FromUTF16(s->string()), "unfinished bold");
  // Deep nesting and stray input do not bring the reader down.
  std::string deep = "{\\rtf1 " + std::string(100000, '{') + "x" + std::string(100000, '}') + "}";
  // A reader that called itself for every brace could run out of stack at a depth of 100000, so
  // nesting must not cost stack without bound.
  EXPECT_EQ(HVUTF8FromUTF16(HVRichText::readRTF(deep)->string()), "x");
  EXPECT_EQ(HVUTF8FromUTF16(*HVRichText::plainTextFromRTF("{\\rtf1 a\\u-4064? b\\'}")), "a\uf020 b");
  // The brace after "a" closes the document, and what follows it is ignored.
  EXPECT_EQ(HVUTF8FromUTF16(*HVRichText::plainTextFromRTF("{\\rtf1 a}trailing}")), "a");
  // Binary data may hold braces; it is passed over whole.
  EXPECT_EQ(HVUTF8FromUTF16(*HVRichText::plainTextFromRTF("{\\rtf1 a{\\*\\pict\\bin4 }{\\}b}c}")), "ac");
  // Above, \bin4 takes the four bytes }{\} and the "b" still belongs to the skipped picture group.
  // Here the count runs past the end of the input, so reading stops there and keeps the "x".
  EXPECT_EQ(HVUTF8FromUTF16(*HVRichText::plainTextFromRTF("{\\rtf1 x\\bin99999}")), "x");
}

TEST(HVRichText, RTFDKeepsAttachmentsAsFiles) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("hvrichtext-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  std::string png = HVTestReadFile(BW_SOURCE_DIR "/platform/panelor/text/tests/data/dot.png");
  // The attachment characters stand at 4, 10 and 16, where the attachments are put below.
  auto s = HVMake<HVMutableAttributedString>(std::u16string(u"see \uFFFC and \uFFFC and \uFFFC\n"),
                                             HVTextAttributes{{HVFontAttributeName, font("Helvetica", 12)}});
  s->addAttribute(HVAttachmentAttributeName, HVMake<HVTextAttachment>("dot.png", HVData(png.data(), png.size())),
                  {4, 1});
  // This name and the next share their last component but not their contents, so the second file
  // needs another name or it would overwrite the first.
  s->addAttribute(HVAttachmentAttributeName, HVMake<HVTextAttachment>("../../notes.txt", HVData("abc", 3)), {10, 1});
  s->addAttribute(HVAttachmentAttributeName, HVMake<HVTextAttachment>("notes.txt", HVData("xyz", 3)), {16, 1});
  std::string error;
  // Neither dir nor doc.rtfd exists at this point, so the writer has to create the parent
  // directory as well.
  ASSERT_TRUE(HVRichText::writeRTFD(*s, (dir / "doc.rtfd").string(), &error)) << error;
  EXPECT_TRUE(fs::exists(dir / "doc.rtfd" / "TXT.rtf"));
  EXPECT_EQ(HVTestReadFile((dir / "doc.rtfd" / "notes.txt").string()), "abc");    // directory part dropped
  EXPECT_EQ(HVTestReadFile((dir / "doc.rtfd" / "notes 2.txt").string()), "xyz");  // name made unique
  EXPECT_FALSE(fs::exists(dir / "notes.txt"));

  auto back = HVRichText::readRTFD((dir / "doc.rtfd").string(), &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->string(), s->string());
  auto att = [&](unsigned i) { return back->attributeAtIndex(HVAttachmentAttributeName, i, nullptr).object<HVTextAttachment>(); };
  ASSERT_TRUE(att(4) && att(10) && att(16));
  EXPECT_EQ(att(4)->contents().size(), png.size());
  EXPECT_TRUE(att(4)->image());
  EXPECT_EQ(att(4)->cellSize(), (HVSize{4, 3}));
  EXPECT_EQ(att(10)->fileName(), "notes.txt");
  // These bytes lie in "notes 2.txt", so the written text must refer to the name the file was
  // given, not to the one set on the attachment.
  EXPECT_EQ(std::string(att(16)->contents().bytes.begin(), att(16)->contents().bytes.end()), "xyz");
  // Plain text drops the attachment characters but keeps the spaces on both sides, hence the
  // double gaps.
  EXPECT_EQ(HVUTF8FromUTF16(HVRichText::plainText(*back)), "see  and  and \n");

  // A hand-made RTFD whose attachment names point outside loads nothing from there.
  fs::create_directories(dir / "evil.rtfd");
  // The temporary stream is destroyed at the end of the statement, which closes and flushes the
  // file before anything reads it. The next line relies on the same.
  std::ofstream(dir / "secret") << "secret";
  std::ofstream(dir / "evil.rtfd" / "TXT.rtf") << "{\\rtf1 x{\\*\\hvattachment ../secret}y}";
  auto evil = HVRichText::readRTFD((dir / "evil.rtfd").string(), &error);
  ASSERT_TRUE(evil);
  // The reference still takes one character, so the text around it keeps its offsets; the
  // attachment there is empty.
  EXPECT_EQ(evil->string(), u"x\uFFFCy");
  EXPECT_EQ(evil->attributeAtIndex(HVAttachmentAttributeName, 1, nullptr).object<HVTextAttachment>()->contents().size(),
            0u);
  EXPECT_FALSE(HVRichText::readRTFD((dir / "missing.rtfd").string(), &error));
  EXPECT_NE(error.find("TXT.rtf"), std::string::npos);
  fs::remove_all(dir);
}

// Random documents (fixed seed) of awkward characters and overlapping
// attributes must come back equal; cut-off and garbled copies of their RTF
// must read without harm.
TEST(HVRichText, RandomDocumentsRoundTripAndDamagedOnesStillRead) {
  // The standard fixes the sequence mt19937 gives for a seed, so a failing round can be repeated.
  std::mt19937 rng(20261221);
  // The newline is listed twice, which makes it 2 of the 17 characters and breaks the texts into
  // more paragraphs.
  const std::u16string alphabet = u"ab {}\\\t\n\n\u00e9\u20ac\uFFFC\u2028;*'x";
  auto& fm = HVFontManager::sharedFontManager();
  std::vector<HVRef<HVFont>> fonts = {font("Helvetica", 12), font("Courier", 9), font("Times-Roman", 14),
                                      fm.convertFontToHaveTrait(font("Helvetica", 12), HVBoldFontMask),
                                      fm.convertFontToHaveTrait(font("Courier", 9), HVItalicFontMask)};
  // The components 0.2, 0.4 and 0.6 are 51, 102 and 153 of 255, so they pass through RTF's
  // eight-bit colour table without rounding.
  std::vector<HVColor> colors = {HVColor::redColor(), HVColor::colorWithCalibratedRed(0, 0.2, 0.6),
                                 HVColor::blackColor(), HVColor::colorWithCalibratedWhite(0.4)};
  // Gives 0 to n - 1. A plain remainder gives the same draws with any library, which the standard
  // distributions do not promise. n must be above 0.
  auto pick = [&](std::size_t n) { return static_cast<unsigned>(rng() % n); };
  for (int round = 0; round < 60; ++round) {
    std::u16string text;
    // From 0 to 79, so a text may be empty; the loop of attributes is then skipped, as pick(0)
    // would divide by zero.
    unsigned n = pick(80);
    for (unsigned i = 0; i < n; ++i) {
      char16_t c = alphabet[pick(alphabet.size())];
      if (c == HVAttachmentCharacter) c = u'+';  // plain RTF carries attachments by name only
      text += c;
    }
    auto s = HVMake<HVMutableAttributedString>(text, HVTextAttributes{{HVFontAttributeName, fonts[0]}});
    for (int k = 0; k < 6 && n > 0; ++k) {
      // The start lies inside the text and the length is between 1 and what is left: with n = 10
      // and a = 7 it is 1 to 3. The range therefore stays within the text.
      unsigned a = pick(n), len = pick(n - a) + 1;
      switch (pick(4)) {
        case 0: s->addAttribute(HVFontAttributeName, fonts[pick(fonts.size())], {a, len}); break;
        case 1: s->addAttribute(HVForegroundColorAttributeName, colors[pick(colors.size())], {a, len}); break;
        case 2: s->addAttribute(HVBackgroundColorAttributeName, colors[pick(colors.size())], {a, len}); break;
        case 3: s->addAttribute(HVUnderlineStyleAttributeName, HVUnderlineStyleSingle, {a, len}); break;
      }
    }
    // Paragraph styles cover whole paragraphs, as a text storage keeps them.
    unsigned p = 0;
    while (p < n) {
      HVRange para = s->paragraphRangeForRange({p, 0});
      if (pick(2)) {
        auto st = HVMake<HVMutableParagraphStyle>();
        st->setAlignment(static_cast<HVTextAlignment>(pick(5)));
        st->setHeadIndent(pick(5) * 9);
        // Stops at 36, 54, 72 or 90 points, like the indents above, are whole twips and read back
        // exactly.
        st->setTabStops({HVTextTab(HVTabType::Left, 36 + pick(4) * 18)});
        s->addAttribute(HVParagraphStyleAttributeName, st, para);
      }
      // The paragraph at p holds at least one character, so p moves forward and the loop ends.
      p = HVMaxRange(para);
    }
    std::string rtf = HVRichText::writeRTF(*s);
    auto back = HVRichText::readRTF(rtf);
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->isEqualToAttributedString(*s)) << round << "\n" << rtf << "\n" << s->description() << "\n" << back->description();
    for (int cut = 0; cut < 5; ++cut) {
      // The cut may fall anywhere, from nothing kept to everything kept, and so also in the middle
      // of a control word.
      std::string damaged = rtf.substr(0, pick(rtf.size() + 1));
      // About half of the copies also get one character replaced by a brace, backslash, semicolon
      // or x. An empty copy has no character to replace.
      if (!damaged.empty() && pick(2)) damaged[pick(damaged.size())] = "{}\\;x"[pick(5)];
      std::string error;
      auto r = HVRichText::readRTF(damaged, &error);
      // Text or a message will do; what fails is null with nothing said.
      EXPECT_TRUE(r || !error.empty());
    }
  }
}

TEST(HVRichText, HelpMarkersBecomeNamedMarkersAndAreWrittenBack) {
  const std::string rtf =
      "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;\\f1\\fmodern Courier;}\\f0\\fs24 "
      "Intro\\par {\\ZarvoHelpMarker0 \\markername HV_DEV_DOCFOR:NSObject;}\\f1 class NSObject\\f0 \\par "
      "{\\ZarvoHelpMarker \\markername   HV_DEV_DOCFOR:-init; }init\\par}";
  auto text = HVRichText::readRTF(rtf);
  ASSERT_TRUE(text);
  std::vector<std::string> markers;
  const std::u16string& s = text->string();
  for (unsigned i = 0; i < s.size(); ++i)
    if (auto* m = text->attributeAtIndex(HVAttachmentAttributeName, i, nullptr).object<HVHelpAttachment>()) {
      EXPECT_EQ(s[i], HVAttachmentCharacter);
      EXPECT_TRUE(m->fileName().empty());
      // With no width, a marker names a place in the text without moving what follows it.
      EXPECT_EQ(m->cellSize().width, 0);
      markers.push_back(m->markerName());
    }
  // The spaces before the name and everything from the semicolon on are left out, and the control
  // word is accepted with and without its trailing 0.
  EXPECT_EQ(markers, (std::vector<std::string>{"HV_DEV_DOCFOR:NSObject", "HV_DEV_DOCFOR:-init"}));
  EXPECT_EQ(HVUTF8FromUTF16(HVRichText::plainText(*text)), "Intro\nclass NSObject\ninit\n");
  // Written and read again, the markers stay markers (no files in a package).
  auto again = HVRichText::readRTF(HVRichText::writeRTF(*text));
  ASSERT_TRUE(again);
  // The first marker comes after "Intro" and its newline, at index 6.
  unsigned at = static_cast<unsigned>(again->string().find(HVAttachmentCharacter));
  auto* m = again->attributeAtIndex(HVAttachmentAttributeName, at, nullptr).object<HVHelpAttachment>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->markerName(), "HV_DEV_DOCFOR:NSObject");
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("hvhelpmarker-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  ASSERT_TRUE(HVRichText::writeRTFD(*text, dir.string()));
  // A default-built directory_iterator is the end, so the distance is the number of entries.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // the text alone
  fs::remove_all(dir);
}
