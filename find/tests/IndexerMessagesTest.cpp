/*
 * Feeds batches of index errors to IndexerMessages and checks the list, the counts and the texts
 * it makes of them. Each batch names the sources it covers and carries its errors as a value;
 * messages of the named files are replaced and the others stay. No server or real file is needed,
 * because the two file times come from functions handed to the constructor.
 */
#include <gtest/gtest.h>

#include "find/IndexerMessages.h"
#include "toolvane/QvSymbolInfo.h"

namespace {

// Builds the value form that sourcesDidLoad takes. Severity 2 is counted as an error and 1 as a
// warning.
HVValue error(const std::string& file, int line, int severity, const std::string& text = "bad") {
  QvIndexError e;
  e.file = file;
  e.startLine = e.endLine = line;
  e.startColumn = e.endColumn = 1;
  e.severity = severity;
  e.message = text;
  return e.toValue();
}

// The fixed times 100 and 7 let a test tell the external file time from the internal one.
IndexerMessages make() {
  return IndexerMessages([](const std::string&) { return std::int64_t(100); }, [] { return std::int64_t(7); });
}

}  // namespace

TEST(IndexerMessages, BatchesReplaceTheirFilesMessages) {
  IndexerMessages m = make();
  m.sourcesDidLoad({"/p/a.c", "/p/b.c"},
                   HVValue(HVArray{error("/p/a.c", 3, 2), error("/p/a.c", 9, 1), error("/p/b.c", 4, 2)}));
  EXPECT_EQ(m.nErrors(), 2);
  EXPECT_EQ(m.nWarnings(), 1);
  EXPECT_EQ(m.sources(), (std::vector<std::string>{"/p/a.c", "/p/b.c"}));
  EXPECT_EQ(m.messages()[0].externalFileTime, 100);
  EXPECT_EQ(m.messages()[0].internalFileTime, 7);
  EXPECT_EQ(m.messages()[0].startColumn, 1);
  // a.c again: its two messages go, its one new one comes; b.c stays.
  m.sourcesDidLoad({"/p/a.c"}, HVValue(HVArray{error("/p/a.c", 5, 1)}));
  EXPECT_EQ(m.nErrors(), 1);
  EXPECT_EQ(m.nWarnings(), 1);
  ASSERT_EQ(m.messages().size(), 2u);
  // What survives keeps its place and new messages go to the end, so b.c is now first.
  EXPECT_EQ(m.messages()[0].file, "/p/b.c");
  // A report without an error list leaves everything in place.
  m.sourcesDidLoad({"/p/a.c", "/p/b.c"}, HVValue());
  EXPECT_EQ(m.messages().size(), 2u);
  // A clean report empties the files.
  m.sourcesDidLoad({"/p/a.c", "/p/b.c"}, HVValue(HVArray{}));
  EXPECT_TRUE(m.messages().empty());
  EXPECT_EQ(m.nErrors() + m.nWarnings(), 0);
}

// The second batch covers b.c but reports a place in a.h, so the first a.h message is not
// replaced. Both stay in the list, while the error count takes the shared place once.
TEST(IndexerMessages, TheSameLineInTheNextBatchCountsOnce) {
  IndexerMessages m = make();
  m.sourcesDidLoad({"/p/a.h"}, HVValue(HVArray{error("/p/a.h", 12, 2)}));
  m.sourcesDidLoad({"/p/b.c"}, HVValue(HVArray{error("/p/a.h", 12, 2)}));
  EXPECT_EQ(m.messages().size(), 2u);
  EXPECT_EQ(m.nErrors(), 1);
}

TEST(IndexerMessages, Texts) {
  IndexerMessages m = make();
  EXPECT_EQ(m.expandMessageWithWarnings("Done indexing a.c"), "Done indexing a.c");
  EXPECT_EQ(m.errorsText(), "");
  // An empty source list replaces nothing, so the batches of this test add up: one error, then two
  // errors and two warnings.
  m.sourcesDidLoad({}, HVValue(HVArray{error("/p/a.c", 1, 2)}));
  EXPECT_EQ(m.expandMessageWithWarnings("Done"), "Done (1 error)");
  EXPECT_EQ(m.errorsText(), "1 error");
  m.sourcesDidLoad({}, HVValue(HVArray{error("/p/a.c", 2, 2), error("/p/a.c", 3, 1), error("/p/a.c", 4, 1)}));
  EXPECT_EQ(m.expandMessageWithWarnings("Done"), "Done (2 errors, 2 warnings)");
  EXPECT_EQ(m.warningsText(), "2 warnings");
  EXPECT_EQ(IndexerMessages::resultWillShowAsMessage(m.messages()[0]), "Error: bad");
  EXPECT_EQ(IndexerMessages::resultWillShowAsMessage(m.messages()[2]), "Warning: bad");
  EXPECT_EQ(m.messages()[0].fileDisplayName(), "a.c");
  EXPECT_TRUE(m.messages()[1].isSamePlaceAs(m.messages()[0]) == false);
  EXPECT_EQ(IndexerMessages::doing("Indexing", "a.c"), "Indexing a.c");
  // A %s or %@ is replaced by the name; without one the name follows after a space, and an empty
  // name adds nothing.
  EXPECT_EQ(IndexerMessages::doing("Indexing %s now", "a.c"), "Indexing a.c now");
  EXPECT_EQ(IndexerMessages::doing("Indexing %@", "a.c"), "Indexing a.c");
  EXPECT_EQ(IndexerMessages::doing("Idle", ""), "Idle");
  m.clear();
  EXPECT_TRUE(m.sources().empty());
}
