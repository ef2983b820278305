/*
 * Takes one form through layout, editing by click and keys, Tab order and removal in a single test
 * whose steps build on each other, the entry and text left by one being the start of the next.
 */
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "panelor/controls/HVForm.h"

class FormTest : public ControlsTest {};

TEST_F(FormTest, EntriesEditInPlaceAndTabMovesOn) {
  auto form = HVMake<HVForm>(HVMakeRect(10, 10, 250, 100));
  form->addEntry("Find:");
  form->addEntry("Replace with:");
  // Inserting at 0 moves "Find:" to index 1 and "Replace with:" to 2.
  form->insertEntry("Scope:", 0);
  form->setTarget(recorder.get());
  form->setAction("clicked:");
  window->contentView()->addSubview(form);
  EXPECT_EQ(form->numberOfEntries(), 3);
  EXPECT_EQ(form->cellAtIndex(1)->title(), "Find:");
  // Titles line up at the widest.
  EXPECT_EQ(form->cellAtIndex(0)->titleWidth(), form->cellAtIndex(2)->titleWidth());
  // Three rows 22 high and two gaps of 4 make 74, so the form gave up the 100 it was made with.
  EXPECT_EQ(form->frame().size.height, 3 * 22 + 2 * 4);
  HVRect f = form->cellFrameAtRow(1, 0);
  HVRect text = form->cellAtIndex(1)->textRectForBounds(f);
  click(form->convertPointToView({HVMidX(text), HVMidY(text)}, nullptr));
  ASSERT_TRUE(form->currentEditor());
  EXPECT_EQ(form->indexOfSelectedItem(), 1);
  server_->injectKeyDown("f");
  server_->injectKeyDown("o");
  server_->injectKeyDown("\r");
  app_->run();
  EXPECT_EQ(form->cellAtIndex(1)->stringValue(), "fo");
  EXPECT_EQ(recorder->senders.size(), 1u);
  server_->injectKeyDown("o");
  server_->injectKeyDown("\t");
  server_->injectKeyDown("b");
  app_->run();
  EXPECT_EQ(form->cellAtIndex(1)->stringValue(), "foo");
  EXPECT_EQ(form->indexOfSelectedItem(), 2);
  server_->injectKeyDown("\t");  // from the last entry back to the first
  app_->run();
  EXPECT_EQ(form->cellAtIndex(2)->stringValue(), "b");
  EXPECT_EQ(form->indexOfSelectedItem(), 0);
  // Entry 0 is the one being edited, so removing it ends editing, and "foo" moves down to index 0.
  form->removeEntryAtIndex(0);
  EXPECT_FALSE(form->currentEditor());
  EXPECT_EQ(form->numberOfEntries(), 2);
  EXPECT_EQ(form->cellAtIndex(0)->stringValue(), "foo");
}
