// Another text view of a project window, for opening a file beside the
// one being read.
#include <gtest/gtest.h>

#include "panelor/text/view/HVTextView.h"
#include "projects/Editor+Index.h"
#include "projects/tests/ProjectTestSupport.h"

namespace {

// Asking for a view other than the given one splits the window when it has just one, going from 1
// to 2 scroll views. With two views it answers the other one, wrapping from last to first, and the
// count stays at 2.
TEST_F(ProjectTest, AnotherViewOfTheWindowSplitsTheOnlyOneAndThenWraps) {
  Editor* hello = openProject(sample("HelloC"));
  ASSERT_NE(hello, nullptr);
  ASSERT_EQ(hello->numScrollViews(), 1);
  HVTextView* first = hello->textViewAt(0);
  ASSERT_NE(first, nullptr);
  HVTextView* second = EditorGetViewOtherThan(*hello, first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(hello->numScrollViews(), 2) << "the only view was split";
  EXPECT_NE(second, first);
  EXPECT_EQ(EditorGetViewOtherThan(*hello, second), first) << "the last view wraps to the first";
  EXPECT_EQ(EditorGetViewOtherThan(*hello, first), second);
  EXPECT_EQ(hello->numScrollViews(), 2) << "no further split";
  // A view outside the window gets null, not a neighbour.
  auto stranger = HVMake<HVTextView>(HVMakeRect(0, 0, 100, 100));
  EXPECT_EQ(EditorGetViewOtherThan(*hello, stranger.get()), nullptr);
}

}  // namespace
