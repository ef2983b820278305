/*
 * Checks how index reports become a message, a request to clear the status and an indexing state.
 * The functions under test take plain values and return the outcome, so no server or window is
 * needed.
 */
#include <gtest/gtest.h>

#include "projects/IndexProgress.h"

namespace {
// Stands in for the function that adds error counts to a finished message. Passing {} leaves the
// text bare.
std::string counts(const std::string& t) { return t + " (1 error)"; }
}  // namespace

// The first path decides: a.c before a.h reports a.c, while a.h before a.c changes nothing.
TEST(IndexProgress, SourcesOfASingleFile) {
  auto o = IndexProgress::sourcesDidLoad({"/p/a.c", "/p/a.h"}, true, 2, counts);
  EXPECT_TRUE(o.clearStatus);
  EXPECT_EQ(o.message, "Done indexing a.c (1 error)");
  EXPECT_EQ(o.indexingState, 2);
  EXPECT_EQ(IndexProgress::sourcesDidLoad({"/p/a.c"}, true, 0, {}).indexingState, 3);
  // A header alone, a project being indexed, an empty report: nothing changes.
  for (const auto& o2 : {IndexProgress::sourcesDidLoad({"/p/a.h", "/p/a.c"}, true, 2, counts),
                         IndexProgress::sourcesDidLoad({"/p/a.c"}, false, 2, counts),
                         IndexProgress::sourcesDidLoad({}, true, 2, counts)}) {
    EXPECT_FALSE(o2.clearStatus);
    EXPECT_FALSE(o2.message);
    EXPECT_FALSE(o2.indexingState);
  }
  EXPECT_EQ(IndexProgress::sourceWillLoadStatus("a.c", {}), "Indexing a.c");
}

// The project file directly in "/p" gives state 2, the one in "/p/Sub" gives 3.
TEST(IndexProgress, AProjectLoaded) {
  auto root = IndexProgress::projectDidLoad(true, "/p/BW.project", "P", "/p", counts);
  EXPECT_EQ(root.indexingState, 2);
  EXPECT_EQ(root.message, "Done indexing project P (1 error)");
  auto sub = IndexProgress::projectDidLoad(true, "/p/Sub/BW.project", "Sub", "/p", {});
  EXPECT_EQ(sub.indexingState, 3);
  auto none = IndexProgress::projectDidLoad(false, "", "", "/p", {});
  EXPECT_EQ(none.indexingState, 3);
  EXPECT_FALSE(none.message);
}
