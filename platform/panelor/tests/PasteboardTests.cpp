/*
 * Drives pasteboards through their public calls and compares what comes back. Contents are either
 * written right after a declaration or supplied later by an owner that is called back when the
 * data is read; LazyOwner counts those callbacks and the notices that it lost the pasteboard. A
 * type has to be declared before data can be set for it, and a new declaration replaces types and
 * contents together. The last case uses the general pasteboard and looks at the server's clipboard
 * instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PanelorTestSupport.h"
#include "panelor/HVPasteboard.h"

namespace {

class LazyOwner : public HVObject, public HVPasteboardOwner {
  HV_CLASS(LazyOwner, HVObject)
 public:
  int provided = 0;
  int lost = 0;
  std::string text = "lazy text";
  void pasteboardProvideDataForType(HVPasteboard* pb, const std::string& type) override {
    ++provided;
    // Data is supplied for the string type only; for other types the method returns with nothing
    // set, and the read comes back empty.
    if (type == HVStringPboardType) pb->setString(text);
    // Reading its own pasteboard while providing must not recurse.
    if (type == "Recursive") {
      EXPECT_FALSE(pb->dataForType("Recursive"));
    }
  }
  void pasteboardChangedOwner(HVPasteboard*) override { ++lost; }
};

}  // namespace

HV_CLASS_DEFINE(LazyOwner)

class PasteboardTest : public PanelorTest {};

TEST_F(PasteboardTest, DeclaringCountsChangesAndClearsOldContents) {
  auto pb = HVPasteboard::pasteboardWithUniqueName();
  EXPECT_EQ(pb->changeCount(), 0);
  int c1 = pb->declareTypes({HVStringPboardType}, nullptr);
  EXPECT_TRUE(pb->setString("one"));
  EXPECT_FALSE(pb->setData(HVData("x", 1), HVFilenamesPboardType));  // not declared
  // Adding a type returns the current count and keeps "one", while declaring again further down
  // moves the count on by one.
  EXPECT_EQ(pb->addTypes({HVFilenamesPboardType}, nullptr), c1);
  EXPECT_TRUE(pb->setPropertyList(HVValue::makeArray({"/tmp/a.c", "/tmp/b c.h"}), HVFilenamesPboardType));
  EXPECT_EQ(pb->stringForType(), "one");
  auto names = pb->propertyListForType(HVFilenamesPboardType);
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, HVValue::makeArray({"/tmp/a.c", "/tmp/b c.h"}));
  // The caller's order decides: RTF is not declared, so the filenames type wins although the
  // string type was declared first.
  EXPECT_EQ(pb->availableTypeFromArray({HVRTFPboardType, HVFilenamesPboardType, HVStringPboardType}),
            std::optional<std::string>(HVFilenamesPboardType));
  int c2 = pb->declareTypes({HVRTFPboardType}, nullptr);
  EXPECT_EQ(c2, c1 + 1);
  EXPECT_FALSE(pb->stringForType());
  EXPECT_EQ(pb->types(), std::vector<std::string>{HVRTFPboardType});
  EXPECT_EQ(HVPasteboard::pasteboardWithName(pb->name()), pb);
}

TEST_F(PasteboardTest, LazyDataIsAskedForOnceAndOnlyWhenRead) {
  auto pb = HVPasteboard::pasteboardWithUniqueName();
  auto owner = HVMake<LazyOwner>();
  pb->declareTypes({HVStringPboardType, "Recursive", HVRTFPboardType}, owner.get());
  EXPECT_EQ(owner->provided, 0);
  EXPECT_EQ(pb->stringForType(), "lazy text");
  EXPECT_EQ(pb->stringForType(), "lazy text");
  EXPECT_EQ(owner->provided, 1);
  EXPECT_FALSE(pb->dataForType("Recursive"));
  EXPECT_FALSE(pb->dataForType(HVRTFPboardType));  // the owner gives nothing for it
  // A new declaration tells the old owner; data of a gone owner is none.
  auto other = HVMake<LazyOwner>();
  pb->declareTypes({HVStringPboardType}, other.get());
  EXPECT_EQ(owner->lost, 1);
  other.reset();
  EXPECT_FALSE(pb->stringForType());
}

TEST_F(PasteboardTest, GeneralPasteboardReachesTheWindowServer) {
  auto pb = HVPasteboard::generalPasteboard();
  pb->declareTypes({HVStringPboardType}, nullptr);
  pb->setString("copied");
  EXPECT_EQ(server_->clipboardText(), "copied");
}
