/*
 * Checks what the parser logs when it meets text it cannot use, and that it carries on afterwards.
 * A report is a header, the whole buffer and a "skipping" line, followed by one position line for
 * each piece skipped; a construct that parses closes the report, so the next failure starts
 * another.
 */
#include <gtest/gtest.h>

#include "ParserTestSupport.h"

namespace {

const char* const kHeader = "Gdb Annotation Parser: syntax error; parse buffer:";

TEST(SyntaxReport, TwoBadLinesInARowGiveOneReportAndTwoPositions) {
  LoggingParser p;
  const std::string text = "garbage one\n  garbage two\n";
  p.parseText(text);
  EXPECT_EQ(p.parsed(), 0u);
  // A position is the offset where the skipped text ends, not where it starts. The first line
  // covers 0 to 10, giving 11; the second starts at 12 and has 13 characters, giving 25. Its
  // leading spaces count but are not quoted.
  const std::vector<std::string> want = {kHeader, text.substr(0, text.size() - 1), "\tskipping:", "\t(pos=11) 'garbage one'",
                                         "\t(pos=25) 'garbage two'"};
  EXPECT_EQ(p.lines, want);
}

TEST(SyntaxReport, ASuccessStartsANewReport) {
  LoggingParser p;
  p.parseText("bad\n" + K("stopped") + "\nworse\n");
  ASSERT_EQ(p.lines.size(), 8u);
  EXPECT_EQ(p.lines[0], kHeader);
  EXPECT_EQ(p.lines[3], "\t(pos=3) 'bad'");
  EXPECT_EQ(p.lines[4], kHeader);
  EXPECT_EQ(p.lines[7], "\t(pos=19) 'worse'");
}

TEST(SyntaxReport, FailedConstructSkipsOnlyTheRestOfItsLine) {
  LoggingParser p;
  // The frame fails on "oops" after its level; the next frame still parses.
  p.parseText(K("frame-begin") + " 0 oops\n" + frameText(1, "next"));
  ASSERT_EQ(p.frames().size(), 2u);
  EXPECT_TRUE(p.parsedStackFrames());
  ASSERT_EQ(p.lines.size(), 4u);
  // The 13 bytes of the keyword and " 0" are already read, so only " oops" is skipped, from 15 to
  // 20.
  EXPECT_EQ(p.lines[3], "\t(pos=20) ' oops'");
}

TEST(SyntaxReport, UnknownAnnotationsAreReported) {
  LoggingParser p;
  p.parseText(K("breakpoints-invalid") + "\n" + K("pre-prompt") + "\n(gdb) \n" + K("prompt") + "\n");
  EXPECT_TRUE(p.parsedPrompt());
  ASSERT_EQ(p.lines.size(), 4u);
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // \x1a escape.
  EXPECT_EQ(p.lines[3], "\t(pos=21) '\x1a\x1a" "breakpoints-invalid'");
}

// Whatever the text, the parser reads to its end without crashing: every
// prefix of the fixtures, and some odd bytes.
TEST(SyntaxReport, TruncatedAndOddTextNeverStopsTheParse) {
  LoggingParser p;
  for (const char* name : {"backtrace.txt", "breakpoints.txt"}) {
    const std::string text = readFixture(name);
    ASSERT_FALSE(text.empty());
    for (std::size_t n = 0; n <= text.size(); ++n) {
      p.parseText(std::string_view(text).substr(0, n));
      HVArray a, b, c;
      p.fillInStackFrameNumbers(a, b, c);
      ASSERT_LE(p.frames().size(), 5u);
    }
  }
  // The first entry needs an explicit length, since its zero bytes would end a plain C string. The
  // others include numbers too large for their types and records cut off while nested.
  const std::string odd[] = {
      std::string("\0\0\x1a", 3), "\x1a", "\x1a\x1a", K("frame-begin"), K("frame-begin") + " -", K("frame-begin") + " 0 0x",
      K("frame-begin") + " 99999999999999999999 0xffffffffffffffffffff\n", K("pre-prompt"), K("breakpoints-headers"),
      K("error-begin"), "{{{{", "\n\n\t  \n", K("frame-begin") + " 0 0\n" + K("frame-function-name") + "\nf\n" +
      K("frame-args") + "\n(\n" + K("arg-begin") + "\nx\n" + K("arg-name-end") + "\n=\n" + K("arg-value") + " -\n{\n" +
      K("field-begin") + " -\nm\n" + K("field-name-end") + "\n=\n" + K("field-value") + "\n{\n{\n"};
  for (const std::string& text : odd) {
    p.parseText(text);
    EXPECT_FALSE(p.parsedStackFrames());
  }
}

}  // namespace
