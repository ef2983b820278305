/*
 * Exercises the status table on its own, then the controller and the notification that links the
 * two. The controller tests share one sharedInstance(), so each begins with resetForTesting().
 */
#include <gtest/gtest.h>

#include "bwscm/SCMController.h"
#include "bwscm/SCMStatusTable.h"
#include "plinthar/HVNotificationCenter.h"

namespace {

TEST(SCMStatusTable, BinsFilesByDirectoryInCanonicalForm) {
  // Four paths make two bins: the ".." and the doubled slash vanish in the canonical form, and the
  // names under "/w" keep the order given here.
  auto bins = SCMStatusTable::binFiles({"/w/a.c", "/w/sub/../b.c", "/x/c.c", "/w//d.c"});
  ASSERT_EQ(bins.size(), 2u);
  EXPECT_EQ(bins["/w"], (std::vector<std::string>{"a.c", "b.c", "d.c"}));
  EXPECT_EQ(bins["/x"], (std::vector<std::string>{"c.c"}));
}

TEST(SCMStatusTable, OrThenAndAndRemovalFilter) {
  SCMStatusTable t;
  t.addFile("/w/a").setStatusBits(SCMStatusModified | SCMStatusConflict);
  // "a" goes from 0x110 to (0x110 | 0x4) & 0x4 = 0x4 and loses its old bits; "b" has no record yet
  // and gets one with the same result.
  t.setFileStatusOr(SCMStatusRemoved, SCMStatusRemoved, "/w", {"a", "b"});
  EXPECT_EQ(t.statusForFile("/w/a")->bits(), SCMStatusRemoved);
  EXPECT_EQ(t.statusForFile("/w/b")->bits(), SCMStatusRemoved);
  // This record has status 0, while "/w/none" has no record at all; the filter drops both.
  t.addFile("/w/c");
  EXPECT_EQ(t.removeFilesNotWithStatus(SCMStatusRemoved, {"/w/a", "/w/c", "/w/none"}),
            (std::vector<std::string>{"/w/a"}));
}

TEST(SCMStatusTable, SyncTellsTheObserverOncePerChange) {
  SCMStatusTable t;
  int told = 0;
  t.setObserver([&] { ++told; });
  // Nothing has changed yet, so this sync is silent, as is the third one; only the sync after
  // addFile counts.
  t.sync();
  t.addFile("/w/a");
  t.sync();
  t.sync();
  EXPECT_EQ(told, 1);
}

TEST(SCMStatusTable, Descriptions) {
  EXPECT_EQ(SCMDescribeStatus(0), "Up-to-date");
  EXPECT_EQ(SCMDescribeStatus(SCMStatusModified | SCMStatusConflict), "Locally Modified, Conflict");
}

TEST(SCMController, RegistersOnlyAdaptorClassesAndEachOnce) {
  SCMController& c = SCMController::sharedInstance();
  c.resetForTesting();
  EXPECT_FALSE(c.registerAdaptorClass(HVObject::staticClass()));
  EXPECT_FALSE(c.registerAdaptorClass(SCMAdaptor::staticClass())) << "an abstract class has no instances";
  EXPECT_TRUE(c.adaptors().empty());
  // The empty list is noticed before an adaptor is looked for, so the message is about the
  // selection although no adaptor is registered.
  EXPECT_FALSE(c.perform(SCMOperation::Status, {}));
  EXPECT_EQ(c.lastError(), "No file is selected.");
}

}  // namespace

namespace {

TEST(SCMController, AChangedTableIsAnnouncedOnSync) {
  SCMController& c = SCMController::sharedInstance();
  // Comes before the observer is added, because the reset may itself post a notification for
  // changes left by an earlier test.
  c.resetForTesting();
  int heard = 0;
  auto token = HVNotificationCenter::defaultCenter()->addObserverForName(SCMStatusDidChangeNotification, HVValue(),
                                                                         [&](const HVNotification&) { ++heard; });
  c.statusTable().addFile("/w/a").setStatusBits(SCMStatusModified);
  // addFile only marks the table; nothing is posted until sync().
  EXPECT_EQ(heard, 0);
  c.statusTable().sync();
  c.statusTable().sync();
  EXPECT_EQ(heard, 1);
  // The observer holds a reference to the local heard, so it must be gone before the test returns.
  HVNotificationCenter::defaultCenter()->removeObserver(token.get());
}

}  // namespace
