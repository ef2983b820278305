// HVTextStorage: the attributed text that text views show and edit. Every
// change reports itself through edited(mask, range, changeInLength); the
// changes of an editing group (beginEditing/endEditing, nesting) are
// gathered into one edited range and processed together: the delegate is
// told, attributes are fixed, and every layout manager of the storage
// re-lays out what changed. A subclass that keeps its characters in a
// store of its own overrides string(), attributesAtIndex(), the two
// replace/set primitives, and reports each change with edited().
#pragma once

#include <vector>

#include "HVAttributedString.h"
#include "plinthar/HVObject.h"

class HVLayoutManager;

// Posted by every storage once a group's change is processed (after the
// delegate's textStorageDidProcessEditing:, before the layout managers);
// object: the storage, whose editedMask(), editedRange() and
// changeInLength() still describe the change. An observer may add
// attributes within the edited range; they join the change.
inline constexpr const char* HVTextStorageDidProcessEditingNotification = "HVTextStorageDidProcessEditingNotification";

enum : unsigned {
  HVTextStorageEditedAttributes = 1,
  HVTextStorageEditedCharacters = 2,
};

class HVTextStorage : public HVMutableAttributedString {
  HV_CLASS(HVTextStorage, HVMutableAttributedString)
 public:
  HVTextStorage() = default;
  explicit HVTextStorage(const HVAttributedString& text) : HVMutableAttributedString(text) {}
  explicit HVTextStorage(std::u16string text, HVTextAttributes attrs = {})
      : HVMutableAttributedString(std::move(text), std::move(attrs)) {}
  ~HVTextStorage() override;

  // The primitives on this class's own store, each reported as an edit.
  void replaceCharactersInRange(const HVRange& range, const std::u16string& text) override;
  void setAttributes(const HVTextAttributes& attrs, const HVRange& range) override;
  using HVMutableAttributedString::replaceCharactersInRange;

  void beginEditing() override;
  void endEditing() override;
  int editingDepth() const { return depth_; }

  // Records a change: `range` is where it happened in the text before the
  // change, `delta` how much longer the text became. Outside an editing
  // group the change is processed at once.
  void edited(unsigned mask, const HVRange& range, long delta);
  // The gathered change of the current group: what kinds, the range it
  // covers in the text as it now is, and the total change in length.
  unsigned editedMask() const { return mask_; }
  HVRange editedRange() const { return editedRange_; }
  long changeInLength() const { return delta_; }

  // Runs once per group: the delegate's textStorageWillProcessEditing:,
  // fixAttributesInRange: over the edited range, the delegate's
  // textStorageDidProcessEditing:, the did-process-editing notification,
  // then the layout managers. Subclasses
  // may withhold it (and the group's change is then dropped).
  virtual void processEditing();
  // Repairs attributes after a change: a paragraph has one paragraph
  // style (its first character's), attachments sit only on attachment
  // characters, fonts are fonts.
  virtual void fixAttributesInRange(const HVRange& range);
  virtual void fixFontAttributeInRange(const HVRange& range);
  virtual void fixParagraphStyleAttributeInRange(const HVRange& range);
  virtual void fixAttachmentAttributeInRange(const HVRange& range);

  // The layout managers are owned by the storage; each is told of every
  // processed change.
  void addLayoutManager(const HVRef<HVLayoutManager>& lm);
  void removeLayoutManager(HVLayoutManager* lm);
  const std::vector<HVRef<HVLayoutManager>>& layoutManagers() const { return layoutManagers_; }

  // The delegate (not retained) gets textStorageWillProcessEditing: and
  // textStorageDidProcessEditing: with the storage when it answers them.
  void setDelegate(HVObject* delegate) { delegate_ = HVWeak<HVObject>(delegate); }
  HVObject* delegate() const { return delegate_.get(); }

 private:
  void runProcessing();

  std::vector<HVRef<HVLayoutManager>> layoutManagers_;
  HVWeak<HVObject> delegate_;
  int depth_ = 0;
  bool processing_ = false;
  unsigned mask_ = 0;
  HVRange editedRange_{HVNotFound, 0};
  long delta_ = 0;
};
