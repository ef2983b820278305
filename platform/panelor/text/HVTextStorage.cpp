/*
 * Gathers the edits of an attributed text into one pending change and processes it once. The two
 * primitives change the inherited store and then call edited(), which merges each change into the
 * shared mask, range and delta. Processing starts at once when no editing group is open, or when
 * endEditing() closes the outermost one. processEditing() tells the delegate, repairs attributes,
 * posts the notification and last passes the change to the layout managers. Edits made meanwhile
 * do not start a second pass.
 */
#include "HVTextStorage.h"

#include <algorithm>

#include "HVLayoutManager.h"
#include "HVParagraphStyle.h"
#include "dps/HVFont.h"
#include "plinthar/HVAssert.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVScopeExit.h"

HV_CLASS_DEFINE(HVTextStorage)

HVTextStorage::~HVTextStorage() {
  // Layout managers are shared references and can outlive the storage, so each one's pointer back
  // to it is cleared here.
  for (auto& lm : layoutManagers_) lm->setTextStorage(nullptr);
}

void HVTextStorage::replaceCharactersInRange(const HVRange& range, const std::u16string& text) {
  HVMutableAttributedString::replaceCharactersInRange(range, text);
  edited(HVTextStorageEditedCharacters, range, static_cast<long>(text.size()) - static_cast<long>(range.length));
}

void HVTextStorage::setAttributes(const HVTextAttributes& attrs, const HVRange& range) {
  HVMutableAttributedString::setAttributes(attrs, range);
  edited(HVTextStorageEditedAttributes, range, 0);
}

void HVTextStorage::beginEditing() { ++depth_; }

void HVTextStorage::endEditing() {
  if (depth_ == 0) return;
  // Only the close of the outermost group processes, and a group without edits leaves the mask
  // zero and runs nothing. A group opened during processing adds to the change already in hand.
  if (--depth_ == 0 && mask_ && !processing_) runProcessing();
}

void HVTextStorage::edited(unsigned mask, const HVRange& range, long delta) {
  if (mask_ == 0) {
    editedRange_ = {range.location, static_cast<unsigned>(static_cast<long>(range.length) + delta)};
    delta_ = delta;
  } else {
    // The gathered range is in the text before this change, like `range`;
    // its end moves with the change when it lies after the change's end.
    unsigned start = std::min(editedRange_.location, range.location);
    // Say an insertion of 3 at 5 left {5, 3} and one character at 2 is now deleted: start is 2,
    // end is 8, and the delta of -1 gives {2, 5}, which still covers the inserted text at its
    // shifted place.
    unsigned end = std::max(HVMaxRange(editedRange_), HVMaxRange(range));
    editedRange_ = {start, static_cast<unsigned>(static_cast<long>(end - start) + delta)};
    delta_ += delta;
  }
  mask_ |= mask;
  if (depth_ == 0 && !processing_) runProcessing();
}

void HVTextStorage::runProcessing() {
  HV_ASSERT(!processing_);  // edited() and endEditing() never start it twice
  processing_ = true;
  // Whether the processing ends or throws, the next edit starts afresh.
  HVScopeExit reset([this] {
    processing_ = false;
    mask_ = 0;
    editedRange_ = {HVNotFound, 0};
    delta_ = 0;
  });
  processEditing();
}

void HVTextStorage::processEditing() {
  auto tell = [this](const char* selector) {
    HVObject* d = delegate();
    if (!d || !d->respondsToSelector(selector)) return;
    HVRef<HVTextStorage> self(this);
    d->perform(selector, HVValue(self));
  };
  tell("textStorageWillProcessEditing:");
  HVRange range = HVIntersectionRange(editedRange_, {0, length()});
  if (range.location > length()) range = {length(), 0};
  fixAttributesInRange(range);
  tell("textStorageDidProcessEditing:");
  HVNotificationCenter::defaultCenter()->post(HVTextStorageDidProcessEditingNotification,
                                              HVValue(HVRef<HVObject>(this)));
  // Fixing may have widened the change; the layout managers see it all.
  HVRange changed = editedRange_;
  if (changed.location > length()) changed = {length(), 0};
  if (HVMaxRange(changed) > length()) changed.length = length() - changed.location;
  // A copy is walked, so a manager added or removed from within the callback can't upset the loop.
  auto managers = layoutManagers_;
  for (auto& lm : managers) lm->textStorageEdited(*this, mask_, changed, delta_, changed);
}

void HVTextStorage::fixAttributesInRange(const HVRange& range) {
  fixFontAttributeInRange(range);
  fixParagraphStyleAttributeInRange(range);
  fixAttachmentAttributeInRange(range);
}

void HVTextStorage::fixFontAttributeInRange(const HVRange& range) {
  unsigned i = range.location;
  while (i < HVMaxRange(range)) {
    HVRange r;
    HVAttributeValue v = attributeAtIndexLongestEffectiveRange(HVFontAttributeName, i, &r, range);
    if (!v.isNone() && !v.object<HVFont>()) removeAttribute(HVFontAttributeName, r);
    i = HVMaxRange(r);
  }
}

void HVTextStorage::fixParagraphStyleAttributeInRange(const HVRange& range) {
  if (length() == 0) return;
  HVRange whole = paragraphRangeForRange(range);
  HVRange same;
  attributeAtIndexLongestEffectiveRange(HVParagraphStyleAttributeName, whole.location, &same, whole);
  if (HVMaxRange(same) >= HVMaxRange(whole)) return;  // one style throughout: nothing to fix
  unsigned p = whole.location;
  while (p < HVMaxRange(whole)) {
    HVRange para = paragraphRangeForRange({p, 0});
    if (para.length == 0) break;
    HVAttributeValue style = attributeAtIndexLongestEffectiveRange(HVParagraphStyleAttributeName, p, &same, para);
    if (HVMaxRange(same) < HVMaxRange(para)) {
      // For a paragraph {10, 8} whose first style covers {10, 3}, rest is {13, 5} and takes that
      // style. If the first character has no style, the rest loses its own.
      HVRange rest{HVMaxRange(same), HVMaxRange(para) - HVMaxRange(same)};
      if (style.isNone())
        removeAttribute(HVParagraphStyleAttributeName, rest);
      else
        addAttribute(HVParagraphStyleAttributeName, style, rest);
    }
    p = HVMaxRange(para);
  }
}

void HVTextStorage::fixAttachmentAttributeInRange(const HVRange& range) {
  unsigned i = range.location;
  const std::u16string& s = string();
  while (i < HVMaxRange(range)) {
    HVRange r;
    HVAttributeValue v = attributeAtIndexLongestEffectiveRange(HVAttachmentAttributeName, i, &r, range);
    if (!v.isNone()) {
      for (unsigned k = r.location; k < HVMaxRange(r); ++k) {
        if (s[k] == HVAttachmentCharacter) continue;
        unsigned e = k;
        while (e < HVMaxRange(r) && s[e] != HVAttachmentCharacter) ++e;
        removeAttribute(HVAttachmentAttributeName, {k, e - k});
        // k lands on an attachment character or the run's end, and the loop's ++k steps past it.
        // With the attribute on four characters of which only the third is an attachment, {0, 2}
        // and {3, 1} lose it.
        k = e;
      }
    }
    i = HVMaxRange(r);
  }
}

void HVTextStorage::addLayoutManager(const HVRef<HVLayoutManager>& lm) {
  if (!lm || std::find(layoutManagers_.begin(), layoutManagers_.end(), lm) != layoutManagers_.end()) return;
  layoutManagers_.push_back(lm);
  lm->setTextStorage(this);
}

void HVTextStorage::removeLayoutManager(HVLayoutManager* lm) {
  auto it = std::find_if(layoutManagers_.begin(), layoutManagers_.end(), [&](auto& m) { return m.get() == lm; });
  if (it == layoutManagers_.end()) return;
  // The erased entry may hold the last reference, so this one keeps the manager alive for the
  // final call.
  HVRef<HVLayoutManager> keep = *it;
  layoutManagers_.erase(it);
  keep->setTextStorage(nullptr);
}
