/*
 * Checks how the annotation parser turns gdb's breakpoint table into one dictionary per row, keyed
 * by the header text of each column. The helpers below build small annotated tables, and each test
 * feeds them to a LoggingParser, then looks at the rows, the parsed flag and the logged lines.
 * Rows and flag are separate results: a failed table can still leave rows, and rows outlive later
 * text that holds no table.
 */
#include <gtest/gtest.h>

#include "ParserTestSupport.h"

namespace {

HVDictionary row(std::initializer_list<std::pair<const std::string, HVValue>> items) { return HVDictionary(items); }

// Joins the header section and the row section. Passing closed as false leaves out the end
// annotation, which makes a table that breaks off.
std::string table(std::string_view headers, std::string_view rows, bool closed = true) {
  return K("breakpoints-headers") + "\n" + std::string(headers) + K("breakpoints-table") + "\n" + std::string(rows) +
         (closed ? K("breakpoints-table-end") + "\n" : std::string());
}

// Builds one cell, or one header, as an annotation line with the column number followed by a line
// of text.
std::string field(std::string_view column, std::string_view text) {
  return K("field") + " " + std::string(column) + "\n" + std::string(text) + "\n";
}

TEST(BreakpointTableParse, FixtureGivesRowsByHeader) {
  LoggingParser p;
  p.parseText(readFixture("breakpoints.txt"));
  // The message is built only when the check fails, so front() is never called on an empty list.
  EXPECT_TRUE(p.lines.empty()) << p.lines.front();
  EXPECT_EQ(p.parsed(), unsigned(GdbAnnotationParser::ParsedBreakpoints));
  const HVArray* rows = p.breakpointArray();
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->size(), 2u);
  // Trailing spaces go; indentation of the commands goes with the skipped
  // blanks; column 7 has no header and is dropped.
  EXPECT_EQ((*rows)[0].dictionary(), row({{"Number", "1"},
                                          {"Type", "breakpoint"},
                                          {"Disposition", "keep"},
                                          {"Enabled", "y"},
                                          {"Address", "0x00005555555551ae"},
                                          {"What", "in draw_shape at prog.c:9"},
                                          {"Commands", "silent\nprint scale"}}));
  // Whole dictionaries are compared, so an extra key fails too: this row has no commands and must
  // have no "Commands" entry.
  EXPECT_EQ((*rows)[1].dictionary(), row({{"Number", "2"},
                                          {"Type", "breakpoint"},
                                          {"Disposition", "keep"},
                                          {"Enabled", "n"},
                                          {"Address", "0x0000555555555229"},
                                          {"What", "in main at prog.c:13"}}));
  ASSERT_TRUE(p.debugBreakpointsString().has_value());
  EXPECT_NE(p.debugBreakpointsString()->find("draw_shape"), std::string::npos);
}

// An array exists, though empty, before anything is parsed. Text with only a frame clears the flag
// but keeps the row, while a table with headers and no records empties the array.
TEST(BreakpointTableParse, TableIsKeptUntilTheNextOne) {
  LoggingParser p;
  EXPECT_TRUE(p.breakpointArray()->empty());
  p.parseText(table(field("0", "Number"), K("record") + "\n" + field("0", "4")));
  ASSERT_EQ(p.breakpointArray()->size(), 1u);

  p.parseText(frameText(0, "main"));
  EXPECT_FALSE(p.parsedBreakpoints());
  ASSERT_EQ(p.breakpointArray()->size(), 1u);

  p.parseText(table(field("0", "Number"), ""));
  EXPECT_TRUE(p.parsedBreakpoints());
  EXPECT_TRUE(p.breakpointArray()->empty());
}

TEST(BreakpointTableParse, CommandsBlockEndsAtAnAnnotationLine) {
  LoggingParser p;
  // The annotation line that ends the block is used up, so its field is lost.
  p.parseText(table(field("0", "Number") + field("5", "What") + field("9", "Commands"),
                    K("record") + "\n" + field("0", "3") + K("field") + " 9\ncommands-start\nbt\ncontinue\n" +
                        K("field") + " 5\n" + "in f at f.c:1\n"));
  // "in f at f.c:1" is then no construct: one report, and the table fails.
  EXPECT_FALSE(p.parsedBreakpoints());
  // The failed table still keeps its row, with the commands read before the block ended and no
  // "What" entry.
  ASSERT_EQ(p.breakpointArray()->size(), 1u);
  EXPECT_EQ((*p.breakpointArray())[0].dictionary(), row({{"Number", "3"}, {"Commands", "bt\ncontinue"}}));
}

// Each case breaks the table at a different point, and the last number is how many rows must
// remain. A record counts as a row as soon as it is opened, so "field without value" still leaves
// 1, while the cases that break before the table section leave 0.
TEST(BreakpointTableParse, MalformedTablesFailAndKeepRowsReadSoFar) {
  struct Case { const char* what; std::string text; std::size_t rows; };
  const std::string headers = field("0", "Number") + field("9", "Commands");
  const Case cases[] = {
      {"no table-end", table(headers, K("record") + "\n" + field("0", "1"), false), 1},
      {"no breakpoints-table", K("breakpoints-headers") + "\n" + headers + K("record") + "\n", 0},
      {"header without text", K("breakpoints-headers") + "\n" + K("field") + " 0\n", 0},
      {"commands without start", table(headers, K("record") + "\n" + field("9", "silent")), 1},
      {"commands run out", table(headers, K("record") + "\n" + K("field") + " 9\ncommands-start\nbt\n", false), 1},
      {"field without value", table(headers, K("record") + "\n" + K("field") + " 0\n", false), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoggingParser p;
    p.parseText(c.text);
    EXPECT_FALSE(p.parsedBreakpoints());
    EXPECT_EQ(p.breakpointArray()->size(), c.rows);
    // Stops this test if too little was logged, so that reading lines[0] below is valid.
    ASSERT_GE(p.lines.size(), 4u);
    EXPECT_EQ(p.lines[0], "Gdb Annotation Parser: syntax error; parse buffer:");
  }
}

// The first table names column 1 "Type" and the second names only column 0. The "watchpoint" field
// then has no header and is dropped without failing the table; a header left over from the first
// would have added a "Type" entry.
TEST(BreakpointTableParse, HeadersAreReplacedByEachTable) {
  LoggingParser p;
  p.parseText(table(field("0", "Number") + field("1", "Type"), ""));
  p.parseText(table(field("0", "Number"), K("record") + "\n" + field("0", "5") + field("1", "watchpoint")));
  ASSERT_TRUE(p.parsedBreakpoints());
  EXPECT_EQ((*p.breakpointArray())[0].dictionary(), row({{"Number", "5"}}));
}

}  // namespace
