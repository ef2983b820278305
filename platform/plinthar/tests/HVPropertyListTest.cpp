/*
 * Reads old-style property list text into HVValue trees, writes such trees back out, and compares
 * the two directions with each other. Round trips use both the pretty and the compact style, so
 * each string the writer leaves bare or quotes must mean the same to the parser. Malformed text
 * goes through the throwing and the non-throwing entry point, which must agree on the line. The
 * last tests start from raw file bytes and from strings files, where the outer braces may be
 * absent.
 */
#include <gtest/gtest.h>

#include "plinthar/HVException.h"
#include "plinthar/HVPropertyList.h"

namespace {
// Takes a view, so a std::string with a zero byte inside reaches the parser at its full length.
HVValue parse(std::string_view text) { return HVPropertyListFromString(text); }
}  // namespace

TEST(HVPropertyList, ParsesTheOldStyleForms) {
  // In a raw literal the backslashes reach the parser as written, so \", \101 and \U00e9 below are
  // its escapes and not the compiler's.
  const char* text = R"(// factory defaults
{
    IndentSpacesPerLevel = 4;   /* a comment
                                   over two lines */
    Host = "";
    "Key with blanks" = "a \"quoted\"\tvalue\\";
    Path = /usr/lib/a-b_c.d:$X+1;
    List = (one, "two", (nested), {}, ());
    Trailing = (a, b, );
    Bytes = <0fa1 B2
             c3>;
    Escapes = "\n\101\U00e9\u20AC\UD83D\UDE00\q";
    Flag = YES;
}
)";
  HVValue v = parse(text);
  EXPECT_EQ(v.get("IndentSpacesPerLevel"), HVValue("4"));  // numbers stay strings
  EXPECT_EQ(v.get("IndentSpacesPerLevel").integerValue(), 4);
  EXPECT_EQ(v.get("Host"), HVValue(""));
  EXPECT_EQ(v.get("Key with blanks"), HVValue("a \"quoted\"\tvalue\\"));
  EXPECT_EQ(v.get("Path"), HVValue("/usr/lib/a-b_c.d:$X+1"));
  // Bare and quoted words give equal strings, and empty brackets give an empty container of their
  // own kind, not a null.
  EXPECT_EQ(v.get("List"), HVValue::makeArray({"one", "two", HVValue::makeArray({"nested"}),
                                               HVValue(HVDictionary()), HVValue(HVArray())}));
  // The comma before the closing bracket adds no third, empty element.
  EXPECT_EQ(v.get("Trailing").count(), 2u);
  // Digits pair up across blanks and line breaks, in either case: 0fa1 B2 c3 gives four bytes.
  EXPECT_EQ(v.get("Bytes"), HVValue(HVData(std::vector<std::uint8_t>{0x0f, 0xa1, 0xb2, 0xc3})));
  // Octal 101 is 65, the letter A. The two \U escapes D83D and DE00 form one surrogate pair and
  // must join into a single four-byte character, and an unknown escape such as \q yields just the
  // letter.
  EXPECT_EQ(v.get("Escapes"), HVValue("\nA\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80q"));
  // The text has no boolean type, so YES stays a string and only boolValue() reads a truth value
  // from it.
  EXPECT_TRUE(v.get("Flag").isString());
  EXPECT_TRUE(v.get("Flag").boolValue());
}

TEST(HVPropertyList, WriterIsStableAndReadsBack) {
  // The keys are given as b, a, c, d and expected as a, b, c, d, so the output doesn't depend on
  // the order of insertion.
  HVValue v = HVValue::makeDictionary({
      {"b", HVValue::makeArray({"x", "y z", HVValue(HVArray())})},
      {"a", "plain"},
      {"c", HVValue::makeDictionary({{"inner", ""}})},
      {"d", HVValue(HVData(std::vector<std::uint8_t>{1, 2, 3, 4, 5}))},
  });
  // Array elements are separated by commas with none after the last, while dictionary entries each
  // end in a semicolon. Empty arrays stay on one line, data is grouped by four bytes, and no
  // newline follows the last brace.
  EXPECT_EQ(HVPropertyListToString(v),
            "{\n"
            "    a = plain;\n"
            "    b = (\n"
            "        x,\n"
            "        \"y z\",\n"
            "        ()\n"
            "    );\n"
            "    c = {\n"
            "        inner = \"\";\n"
            "    };\n"
            "    d = <01020304 05>;\n"
            "}");
  EXPECT_EQ(HVPropertyListToString(v, HVPropertyListStyle::Compact),
            "{a = plain; b = (x, \"y z\", ()); c = {inner = \"\"; }; d = <01020304 05>; }");
  EXPECT_EQ(v.description(), HVPropertyListToString(v, HVPropertyListStyle::Compact));
  EXPECT_EQ(parse(HVPropertyListToString(v)), v);
}

TEST(HVPropertyList, EveryStringSurvivesARoundTrip) {
  // Bytes 1 to 255 in a row are not valid UTF-8, so the writer has to carry such bytes through
  // without replacing them.
  std::string allBytes;
  for (int i = 1; i < 256; ++i) allBytes += static_cast<char>(i);
  // Many of these would be read as something else if written bare: a comment, a container, data or
  // nothing at all. The last one passes its length, 6, because construction from the literal alone
  // would stop at the zero byte.
  const std::string strings[] = {
      "",       "YES",   "-12",        "3.5e+2",   "a b",   "//not a comment", "x/*y",  "/usr/bin",
      "tab\t",  "q\"\\", "line\nnext", "\x01\x7f", "caf\xC3\xA9", "\xF0\x9F\x98\x80", "7bit;", "(paren)",
      "a=b",    "<hex>", "{}",         allBytes,   std::string("nul\0in", 6),
  };
  for (const auto& s : strings) {
    // Puts the string in four places, as outer key, array element, inner key and inner value,
    // since it must survive in each.
    HVValue v = HVValue::makeDictionary({{s, HVValue::makeArray({s, HVValue::makeDictionary({{"k", s}})})}});
    for (auto style : {HVPropertyListStyle::Pretty, HVPropertyListStyle::Compact}) {
      std::string text = HVPropertyListToString(v, style);
      EXPECT_EQ(parse(text), v) << text;
    }
  }
}

TEST(HVPropertyList, OtherValueKindsAreWrittenAsTheirText) {
  HVValue v = HVValue::makeArray({true, false, 42, -7, 2.5, HVValue()});
  // Null is written as an empty string, so it does not come back as null. The other kinds come
  // back as strings whose conversions give the first value again.
  EXPECT_EQ(v.description(), "(YES, NO, 42, -7, 2.5, \"\")");
  HVValue back = parse(v.description());
  EXPECT_TRUE(back.at(0).boolValue());
  EXPECT_FALSE(back.at(1).boolValue());
  EXPECT_EQ(back.at(2).integerValue(), 42);
  EXPECT_EQ(back.at(3).integerValue(), -7);
  EXPECT_EQ(back.at(4).doubleValue(), 2.5);
}

TEST(HVPropertyList, MalformedInputGivesAnErrorWithItsLine) {
  // The line is the one the error must report, counted from 1, and the fragment is a piece of its
  // reason.
  struct Case {
    std::string text;
    int line;
    std::string fragment;
  };
  const Case cases[] = {
      {"", 1, "empty"},
      {"  // only a comment\n", 2, "empty"},
      {"{ a = b }", 1, "missing ';'"},
      {"{\n a = b;\n c d; }", 3, "missing '='"},
      {"{\n a = ;\n}", 2, "unexpected ';'"},
      {"{\n a = b;\n\n", 1, "unterminated dictionary"},
      {"(a,\n b\n c)", 3, "missing ','"},
      {"(a,\n b,", 1, "unterminated array"},
      {"(a, , b)", 1, "unexpected ','"},
      {"\n\"abc", 2, "unterminated quoted string"},
      {"\"ab\\", 1, "unterminated quoted string"},
      {"<0fa>", 1, "odd number"},
      {"<0fz1>", 1, "hexadecimal"},
      {"\n<0f", 2, "unterminated data"},
      {"/* open\n\n", 1, "unterminated comment"},
      {"a b", 1, "after the end"},
      {"{a = b;}\n}", 2, "after the end"},
      {"{ = b; }", 1, "dictionary key"},
      {"{ (a) = b; }", 1, "dictionary key"},
      {"\"\\U\"", 1, "\\U without"},
      {"#", 1, "unexpected '#'"},
      {std::string("\0", 1), 1, "byte 0x00"},
      {"{\n\"multi\nline\" = x\n}", 4, "missing ';'"},
      {std::string(100000, '('), 1, "nested too deeply"},
  };
  for (const auto& c : cases) {
    try {
      parse(c.text);
      // Reached only if parse() returned normally; the cut to 40 characters keeps the huge nested
      // case out of the message.
      ADD_FAILURE() << "no error for: " << c.text.substr(0, 40);
    } catch (const HVException& e) {
      EXPECT_EQ(e.name(), HVParseErrorException);
      EXPECT_EQ(e.userInfo().at("line").integerValue(), c.line) << c.text.substr(0, 40) << " -> " << e.reason();
      EXPECT_NE(e.reason().find(c.fragment), std::string::npos) << e.reason();
      EXPECT_EQ(e.reason().rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << e.reason();
    }
    HVPropertyListError err;
    // The non-throwing form gets the same text and must return empty with the same line in err.
    EXPECT_FALSE(HVPropertyListTryFromString(c.text, &err).has_value());
    EXPECT_EQ(err.line, c.line);
  }
}

TEST(HVPropertyList, FileBytesInAnyEncoding) {
  // The byte order mark is consumed and does not become part of the first token.
  EXPECT_EQ(HVPropertyListFromData("\xEF\xBB\xBF{a = b;}"), HVValue::makeDictionary({{"a", "b"}}));
  std::string utf16le("\xFF\xFE", 2);
  for (char c : std::string("(\"\xE9\")")) {
    utf16le += c == '\xE9' ? '\xE9' : c;
    // In little-endian UTF-16 the low byte comes first. Every character here is below 256, so its
    // high byte is zero.
    utf16le += '\0';
  }
  EXPECT_EQ(HVPropertyListFromData(utf16le), HVValue::makeArray({"\xC3\xA9"}));
  EXPECT_EQ(HVPropertyListFromData("(\"caf\xE9\")"), HVValue::makeArray({"caf\xC3\xA9"}));  // Latin-1 file
}

TEST(HVPropertyList, StringsFiles) {
  const char* text =
      "/* Localised titles */\n"
      "\"Add\" = \"Hinzuf\xC3\xBCgen\";\n"
      "\"Delete\";\n"
      "Bare = value;\n"
      "\"List\" = (a, b);\n";
  // Entries stand at top level without braces, and a key without a value, like "Delete", stands
  // for itself.
  HVDictionary d = HVStringsFileFromString(text);
  EXPECT_EQ(d.size(), 4u);
  EXPECT_EQ(d["Add"], HVValue("Hinzuf\xC3\xBCgen"));
  EXPECT_EQ(d["Delete"], HVValue("Delete"));
  EXPECT_EQ(d["Bare"], HVValue("value"));
  EXPECT_EQ(d["List"].count(), 2u);
  EXPECT_EQ(HVStringsFileFromString(HVStringsFileToString(d)), d);
  // This writer quotes even plain words, which the property list writer leaves bare.
  EXPECT_EQ(HVStringsFileToString({{"k", "v"}}), "\"k\" = \"v\";\n");
  EXPECT_EQ(HVStringsFileFromString("{ a = b; }"), (HVDictionary{{"a", "b"}}));
  // A file with nothing but comments is an empty table here, whereas the property list parser
  // reports it as an error.
  EXPECT_TRUE(HVStringsFileFromString("  // nothing\n").empty());

  struct Case {
    std::string text;
    int line;
  };
  const Case bad[] = {{"\"a\" = \"b\"\n\"c\" = \"d\";", 2}, {"\"a\" \"b\";", 1}, {"\n\n= x;", 3},
                      {"\"a\" = ", 1},                     {"{ a = b; } x", 1}, {"( a )", 1}};
  for (const auto& c : bad) {
    try {
      HVStringsFileFromString(c.text);
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const HVException& e) {
      EXPECT_EQ(e.userInfo().at("line").integerValue(), c.line) << c.text << " -> " << e.reason();
    }
  }
}
