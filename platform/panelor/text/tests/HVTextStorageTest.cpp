/*
 * Drives HVTextStorage through edits and checks who is told of them, in what order and with what
 * range. Changes between beginEditing and endEditing add up to one mask, one range and one change
 * in length, handed on when the outermost group closes. The delegate hears first, then observers
 * of the notification, and the layout managers last, so attributes added on the way still reach
 * them. Small subclasses record the calls, keep the characters in a string of their own, or colour
 * lines while attributes are fixed.
 */
#include <gtest/gtest.h>

#include "panelor/text/HVLayoutManager.h"
#include "panelor/text/HVParagraphStyle.h"
#include "panelor/text/HVTextAttachment.h"
#include "panelor/text/HVTextStorage.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVString.h"

namespace {
// A layout manager that records what the storage tells it.
class RecordingLayoutManager : public HVLayoutManager {
 public:
  struct Edit {
    unsigned mask;
    HVRange range;
    long delta;
  };
  std::vector<Edit> edits;
  void textStorageEdited(HVTextStorage& ts, unsigned mask, const HVRange& range, long delta,
                         const HVRange& inval) override {
    // Recorded before the base class lays anything out, then passed on so that the layout stays in
    // step with the text.
    edits.push_back({mask, range, delta});
    HVLayoutManager::textStorageEdited(ts, mask, range, delta, inval);
  }
};

// The storage reaches this object by selector, through the table below, and not by virtual calls.
// Each entry notes what the storage reports at that moment: the edited range before processing,
// the change in length after it.
class Delegate : public HVObject {
  HV_CLASS(Delegate, HVObject)
 public:
  std::vector<std::string> calls;
  void willProcess(HVTextStorage* ts) { calls.push_back("will " + HVStringFromRange(ts->editedRange())); }
  void didProcess(HVTextStorage* ts) { calls.push_back("did " + std::to_string(ts->changeInLength())); }
};
}  // namespace

HV_CLASS_DEFINE(Delegate, {"textStorageWillProcessEditing:", HVMethodOf(&Delegate::willProcess)},
                {"textStorageDidProcessEditing:", HVMethodOf(&Delegate::didProcess)})

TEST(HVTextStorage, EditedRangeAndChangeInLengthOfAGroup) {
  using Op = std::function<void(HVTextStorage&)>;
  struct Case {
    const char* name;
    std::vector<Op> ops;
    unsigned mask;
    // The range is given in the text as it stands after all the operations. For "insert then
    // delete later", {0, 2} joined with {6, 2} is {0, 8}, and the two deleted characters make it
    // {0, 6}. For "both", {8, 2} joined with {0, 1} is {0, 10}, and the two extra characters make
    // it {0, 12}.
    HVRange range;
    // The sum over the group: in "delete then insert before" it is -3 + 1 = -2.
    long delta;
  } cases[] = {
      {"replace", {[](auto& t) { t.replaceCharactersInRange({2, 3}, u"xy"); }}, HVTextStorageEditedCharacters,
       {2, 2}, -1},
      {"insert then delete later",
       {[](auto& t) { t.replaceCharactersInRange({0, 0}, u"ab"); },
        [](auto& t) { t.replaceCharactersInRange({6, 2}, u""); }},
       HVTextStorageEditedCharacters, {0, 6}, 0},
      {"delete then insert before",
       {[](auto& t) { t.replaceCharactersInRange({7, 3}, u""); },
        [](auto& t) { t.replaceCharactersInRange({1, 0}, u"Q"); }},
       HVTextStorageEditedCharacters, {1, 7}, -2},
      {"attributes only", {[](auto& t) { t.addAttribute("K", 1, {4, 3}); }}, HVTextStorageEditedAttributes,
       {4, 3}, 0},
      {"both",
       {[](auto& t) { t.addAttribute("K", 1, {8, 2}); }, [](auto& t) { t.replaceCharactersInRange({0, 1}, u"ZZZ"); }},
       HVTextStorageEditedAttributes | HVTextStorageEditedCharacters, {0, 12}, 2},
  };
  for (auto& c : cases) {
    auto ts = HVMake<HVTextStorage>(std::u16string(u"0123456789"));
    auto lm = HVMake<RecordingLayoutManager>();
    ts->addLayoutManager(lm);
    // Without this group each operation would be processed by itself and there would be no sum to
    // look at.
    ts->beginEditing();
    for (auto& op : c.ops) op(*ts);
    EXPECT_EQ(ts->editedMask(), c.mask) << c.name;
    EXPECT_EQ(ts->editedRange(), c.range) << c.name;
    EXPECT_EQ(ts->changeInLength(), c.delta) << c.name;
    // Until the group closes, the layout manager has heard nothing.
    EXPECT_TRUE(lm->edits.empty()) << c.name;
    ts->endEditing();
    ASSERT_EQ(lm->edits.size(), 1u) << c.name;
    EXPECT_EQ(lm->edits[0].range, c.range) << c.name;
    EXPECT_EQ(lm->edits[0].delta, c.delta) << c.name;
    // Processing clears the pending edit, so the next group starts from nothing.
    EXPECT_EQ(ts->editedMask(), 0u) << c.name;
  }
}

TEST(HVTextStorage, EveryLayoutManagerAndTheDelegateHearOncePerGroup) {
  auto ts = HVMake<HVTextStorage>(std::u16string(u"hello"));
  auto a = HVMake<RecordingLayoutManager>(), b = HVMake<RecordingLayoutManager>();
  ts->addLayoutManager(a);
  ts->addLayoutManager(b);
  ts->addLayoutManager(a);  // once only
  EXPECT_EQ(ts->layoutManagers().size(), 2u);
  // Adding a layout manager also sets its pointer back to the storage; removing it clears that
  // pointer again, as checked below.
  EXPECT_EQ(a->textStorage(), ts.get());
  auto d = HVMake<Delegate>();
  // The delegate is handed over as a plain pointer, and the local reference keeps it alive through
  // the test.
  ts->setDelegate(d.get());
  ts->beginEditing();
  ts->beginEditing();
  ts->replaceCharactersInRange({5, 0}, u" world");
  ts->endEditing();
  EXPECT_TRUE(a->edits.empty());  // still inside the outer group
  ts->endEditing();
  // Six characters were added at 5, and two nested groups still give one pair of calls.
  EXPECT_EQ(d->calls, (std::vector<std::string>{"will {5, 6}", "did 6"}));
  EXPECT_EQ(a->edits.size(), 1u);
  EXPECT_EQ(b->edits.size(), 1u);
  // Outside a group each change is processed by itself.
  ts->replaceCharactersInRange({0, 1}, u"H");
  EXPECT_EQ(a->edits.size(), 2u);
  ts->removeLayoutManager(b.get());
  EXPECT_EQ(b->textStorage(), nullptr);
  ts->replaceCharactersInRange({0, 1}, u"J");
  // Both managers had two edits before the removal, so the last change shows up in a alone.
  EXPECT_EQ(b->edits.size(), 2u);
  EXPECT_EQ(a->edits.size(), 3u);
}

// Observers hear of a processed change while the storage still tells what
// it was; an attribute one adds over the change reaches the layout managers
// with it, in the same group.
TEST(HVTextStorage, TheProcessedChangeIsPostedAfterTheDelegateAndBeforeTheLayoutManagers) {
  auto ts = HVMake<HVTextStorage>(std::u16string(u"hello"));
  auto lm = HVMake<RecordingLayoutManager>();
  ts->addLayoutManager(lm);
  auto d = HVMake<Delegate>();
  ts->setDelegate(d.get());
  std::vector<std::string> heard;
  // The block holds ts, lm, d and heard by reference, so they are declared before the token and
  // outlive it.
  auto token = HVNotificationCenter::defaultCenter()->addObserverForName(
      HVTextStorageDidProcessEditingNotification, HVValue(), [&](const HVNotification& n) {
        auto* posted = dynamic_cast<HVTextStorage*>(n.object().object().get());
        ASSERT_EQ(posted, ts.get());
        // Four numbers for one moment: the mask, the edited range, how many calls the delegate has
        // had and how many edits the layout manager has had.
        heard.push_back(std::to_string(posted->editedMask()) + " " + HVStringFromRange(posted->editedRange()) + " " +
                        std::to_string(d->calls.size()) + " " + std::to_string(lm->edits.size()));
        // The test on the mask leaves a change of attributes alone unmarked. Adding the attribute
        // from in here joins the edit being processed; it does not post a second notification.
        if (posted->editedMask() & HVTextStorageEditedCharacters) posted->addAttribute("Mark", 1, posted->editedRange());
      });
  ts->replaceCharactersInRange({5, 0}, u" world");
  // Characters changed, the delegate has heard both, the layout not yet.
  EXPECT_EQ(heard, (std::vector<std::string>{"2 {5, 6} 2 0"}));
  ASSERT_EQ(lm->edits.size(), 1u);
  EXPECT_EQ(lm->edits[0].mask, unsigned(HVTextStorageEditedCharacters | HVTextStorageEditedAttributes));
  // The mark covers just the inserted characters, so joining it leaves the range as it was.
  EXPECT_EQ(lm->edits[0].range, HVMakeRange(5, 6));
  HVRange marked;
  EXPECT_FALSE(ts->attributeAtIndex("Mark", 5, &marked).isNone());
  EXPECT_EQ(marked, HVMakeRange(5, 6));
  EXPECT_TRUE(ts->attributeAtIndex("Mark", 4, nullptr).isNone());
  // An attribute change alone is posted too.
  ts->addAttribute("K", 1, {0, 2});
  ASSERT_EQ(heard.size(), 2u);
  // The eight characters hold the mask and the range; the two counts behind them are not compared.
  EXPECT_EQ(heard[1].substr(0, 8), "1 {0, 2}");
}

TEST(HVTextStorage, FixingGivesAParagraphOneStyleAndAttachmentsTheirCharacter) {
  auto style = HVMake<HVMutableParagraphStyle>();
  style->setHeadIndent(20);
  auto ts = HVMake<HVTextStorage>(std::u16string(u"ab\ncd\nef"));
  ts->beginEditing();
  // "c", the first character of that paragraph, stays without the style, and the first character
  // decides for the paragraph.
  ts->addAttribute(HVParagraphStyleAttributeName, style, {4, 1});  // "d" of the second paragraph
  // Neither "e" nor "f" is the attachment character, so the attribute is taken off again.
  ts->addAttribute(HVAttachmentAttributeName, HVMake<HVTextAttachment>(), {6, 2});
  ts->endEditing();
  // The second paragraph takes its first character's style (none).
  for (unsigned i = 0; i < ts->length(); ++i)
    EXPECT_TRUE(ts->attributeAtIndex(HVParagraphStyleAttributeName, i, nullptr).isNone()) << i;
  EXPECT_TRUE(ts->attributeAtIndex(HVAttachmentAttributeName, 6, nullptr).isNone());

  ts->addAttribute(HVParagraphStyleAttributeName, style, {3, 1});  // "c": the whole paragraph follows
  HVRange r;
  // The attribute may be stored in several runs; this asks for the longest stretch over which the
  // value is the same.
  ts->attributeAtIndexLongestEffectiveRange(HVParagraphStyleAttributeName, 3, &r, {0, ts->length()});
  EXPECT_EQ(r, HVMakeRange(3, 3));
  ts->replaceCharactersInRange({8, 0}, u"\uFFFC");
  // The range covers "f" and the new attachment character, and the attribute stays on the second
  // of them.
  ts->addAttribute(HVAttachmentAttributeName, HVMake<HVTextAttachment>(), {7, 2});
  EXPECT_TRUE(ts->attributeAtIndex(HVAttachmentAttributeName, 7, nullptr).isNone());
  EXPECT_NE(ts->attributeAtIndex(HVAttachmentAttributeName, 8, nullptr).object<HVTextAttachment>(), nullptr);
}

namespace {
// A storage with its characters in a backing string of its own, as
// editors subclass it; it can also hold back edit processing.
class BackedStorage : public HVTextStorage {
 public:
  HVRef<HVMutableAttributedString> backing = HVMake<HVMutableAttributedString>();
  bool process = true;
  int lookups = 0;
  const std::u16string& string() const override { return backing->string(); }
  HVTextAttributes attributesAtIndex(unsigned i, HVRange* r) const override {
    // The method is const, so the count goes through a cast; it shows that lookups do come through
    // this override.
    ++const_cast<BackedStorage*>(this)->lookups;
    return backing->attributesAtIndex(i, r);
  }
  void replaceCharactersInRange(const HVRange& range, const std::u16string& text) override {
    // The backing string changes first because edited may start processing at once, and processing
    // reads the new text through string and attributesAtIndex.
    backing->replaceCharactersInRange(range, text);
    // Both sizes are made signed before subtracting: putting "1" over three characters gives -2,
    // where unsigned numbers would wrap round.
    edited(HVTextStorageEditedCharacters, range, static_cast<long>(text.size()) - static_cast<long>(range.length));
  }
  void setAttributes(const HVTextAttributes& a, const HVRange& range) override {
    backing->setAttributes(a, range);
    edited(HVTextStorageEditedAttributes, range, 0);
  }
  void processEditing() override {
    if (process) HVTextStorage::processEditing();
  }
};
}  // namespace

TEST(HVTextStorage, SubclassesWithABackingStoreWorkThroughThePrimitives) {
  auto ts = HVMake<BackedStorage>();
  auto lm = HVMake<RecordingLayoutManager>();
  ts->addLayoutManager(lm);
  ts->replaceCharactersInRange({0, 0}, u"one\ntwo\n");
  // addAttribute is not overridden, so it has to arrive at the backing string by way of
  // setAttributes.
  ts->addAttribute(HVForegroundColorAttributeName, HVColor::redColor(), {4, 3});
  EXPECT_EQ(HVUTF8FromUTF16(ts->string()), "one\ntwo\n");
  EXPECT_EQ(ts->length(), 8u);
  EXPECT_EQ(*ts->backing->attributeAtIndex(HVForegroundColorAttributeName, 5, nullptr).color(), HVColor::redColor());
  ASSERT_EQ(lm->edits.size(), 2u);
  EXPECT_EQ(lm->edits[1].mask, unsigned(HVTextStorageEditedAttributes));
  EXPECT_EQ(lm->edits[1].range, HVMakeRange(4, 3));
  // Held back processing reaches nobody and leaves no edit pending.
  ts->process = false;
  ts->replaceCharactersInRange({0, 3}, u"1");
  EXPECT_EQ(lm->edits.size(), 2u);
  EXPECT_EQ(ts->editedMask(), 0u);
  ts->process = true;
  // The layout manager was not told of the last edit, so its layout describes the old text and has
  // to be thrown away by hand.
  lm->invalidateLayout();
  // The text is now "1", a newline and "two", so glyph 2 starts the second line, one line height
  // down.
  EXPECT_EQ(lm->lineFragmentRectForGlyphAtIndex(2).origin.y, lm->lineFragmentRectForGlyphAtIndex(0).size.height);
  EXPECT_GT(ts->lookups, 0);
}

namespace {
// Fixing that colours the whole lines of an edit, as a merge pane does.
class LineColouringStorage : public HVTextStorage {
 public:
  using HVTextStorage::HVTextStorage;
  void fixAttributesInRange(const HVRange& range) override {
    // The ordinary fixing runs first. The colour added after it goes through addAttribute and so
    // widens the edit being processed.
    HVTextStorage::fixAttributesInRange(range);
    addAttribute(HVForegroundColorAttributeName, HVColor::blackColor(), lineRangeForRange(range));
  }
};
}  // namespace

TEST(HVTextStorage, ChangesMadeWhileFixingWidenWhatLayoutManagersSee) {
  auto ts = HVMake<LineColouringStorage>(std::u16string(u"one\ntwo three\nfour\n"));
  auto lm = HVMake<RecordingLayoutManager>();
  ts->addLayoutManager(lm);
  // Putting "3" over "three" at 8 gives an edit of {8, 1} and a change of -4. Its line runs from 4
  // to 10, which is why the layout manager sees {4, 6}.
  ts->replaceCharactersInRange({8, 5}, u"3");
  ASSERT_EQ(lm->edits.size(), 1u);
  EXPECT_EQ(lm->edits[0].range, HVMakeRange(4, 6));  // the whole line "two 3\n"
  EXPECT_EQ(lm->edits[0].delta, -4);
  EXPECT_EQ(lm->edits[0].mask, unsigned(HVTextStorageEditedCharacters | HVTextStorageEditedAttributes));
  EXPECT_EQ(*ts->attributeAtIndex(HVForegroundColorAttributeName, 4, nullptr).color(), HVColor::blackColor());
  // Index 3 is the newline of the first line, just outside the coloured range.
  EXPECT_TRUE(ts->attributeAtIndex(HVForegroundColorAttributeName, 3, nullptr).isNone());
}
