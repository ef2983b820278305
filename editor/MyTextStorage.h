// MyTextStorage: the text storage of one open file, shared by every view of
// it. On top of the layer's storage it keeps a line index (which line holds
// a position, where a line starts), tells its delegate (the file's
// document) of each replacement before and after it happens, does lazy
// work per block of 10000 characters the first time the layout asks for a
// block's attributes (tab stops, wrapped-line indent), colours what views
// are about to draw, and re-colours around every edit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panelor/text/HVLayoutManager.h"
#include "panelor/text/HVTextStorage.h"

class GenericText;

// What the storage asks and tells its delegate (the file's document). An
// object set with setDelegate() that also derives from this is asked.
class MyTextStorageDelegate {
 public:
  virtual ~MyTextStorageDelegate() = default;
  virtual bool isRTF() { return false; }
  virtual bool isSourceFile() { return false; }
  virtual bool shouldDoSyntaxColoring() { return false; }
  // -1 when wrapped lines get no indent.
  virtual int wrappingIndentSpaces() { return -1; }
  // The file name colouring guesses the language from.
  virtual std::string fileNameForColoring() { return ""; }
  virtual void willReplaceText(const std::u16string& oldText, const std::u16string& newText, unsigned at) {}
  virtual void didReplaceText(const std::u16string& oldText, const std::u16string& newText, unsigned at) {}
  virtual void textDidEndEditing() {}
};

// Marker attributes of colouring: only their presence counts.
inline const std::string MTSCommentAttributeName = "_CommentAttributedName";
inline const std::string MTSLongSpanAttributeName = "_LongSpanAttributedName";
inline const std::string MTSAnsiCommentAttributeName = "_AnsiCommentAttributedName";
inline const std::string MTSLongStringAttributeName = "_LongStringAttributedName";

class MyTextStorage : public HVTextStorage {
  HV_CLASS(MyTextStorage, HVTextStorage)
 public:
  static constexpr unsigned kBlockSize = 10000;

  MyTextStorage();
  explicit MyTextStorage(const HVAttributedString* text);
  ~MyTextStorage() override;

  MyTextStorageDelegate* textDelegate() const;

  // Primitives, on the backing store.
  const std::u16string& string() const override;
  HVTextAttributes attributesAtIndex(unsigned index, HVRange* effectiveRange) const override;
  HVTextAttributes attributesAtIndexLongestEffectiveRange(unsigned index, HVRange* longest,
                                                          const HVRange& inRange) const override;
  HVAttributeValue attributeAtIndexLongestEffectiveRange(std::string_view name, unsigned index, HVRange* longest,
                                                         const HVRange& inRange) const override;
  // Tells the delegate before and after; the line index follows the edit.
  void replaceCharactersInRange(const HVRange& range, const std::u16string& text) override;
  // Not reported to the delegate.
  void replaceCharactersInRange(const HVRange& range, const HVAttributedString& text) override;
  void setAttributes(const HVTextAttributes& attrs, const HVRange& range) override;
  void addAttribute(const std::string& name, const HVAttributeValue& value, const HVRange& range) override;
  void removeAttribute(const std::string& name, const HVRange& range) override;
  void endEditing() override;
  void processEditing() override;
  void fixAttributesInRange(const HVRange& range) override;
  void fixParagraphStyleAttributeInRange(const HVRange& range) override;

  // Line index. Entry k is line k+1 (its start and its length with its
  // newline); after the last newline one more entry for the rest (maybe
  // empty); then the sentinel {HVNotFound, 0}.
  void invalidateCache();
  const std::vector<HVRange>& computedLineCache();
  const std::vector<HVRange>& lineCache();
  int numCacheEntries() { return static_cast<int>(lineCache().size()); }
  int numberOfLines() { return numCacheEntries() - 1; }
  // 1-based line of a position; the end of a text that ends with a newline
  // is that newline's line; past the end, one more than the lines.
  int lineFromCharacterPosition(long position);
  // First position of a 1-based line; the text length for lines outside.
  unsigned characterPositionFromLine(long line);

  // Lazy work: the blocks processed so far (tab stops, wrapped lines),
  // and the ranges of text coloured so far. Lines are coloured when a view
  // is about to draw them (ensureColoringForRange); edits re-colour the
  // changed lines that were coloured, and what their change of state
  // reaches.
  bool shouldProcessEditing() const { return shouldProcessEditing_; }
  bool isBlockProcessed(unsigned block) const { return block < processed_.size() && processed_[block]; }
  std::size_t blockTableSize() const { return processed_.size(); }
  void ensureColoringForRange(const HVRange& range);
  bool isRangeColored(const HVRange& range) const;
  bool isBlockColored(unsigned block) const;
  const std::vector<HVRange>& coloredRanges() const { return colored_; }
  void _doLineWrapping(const HVRange& range);

  // The first text view of the first layout manager (tab stops), if any.
  GenericText* firstTextView() const;

  // Colouring (MyTextStorage+SyntaxColoring.cpp).
  void doSyntaxColoringInRange(const HVRange& range);
  void processTokensInRange(const HVRange& range, bool expand = false);
  // The whole text again (a changed colour setting, a reverted file).
  void recolorAll();
  // Every view of the storage draws again (after colouring outside an edit).
  // The views mark the lines of the range for drawing.
  void redisplayViews(const HVRange& range);
  // Whether position lies inside a block comment, by a scan of the text
  // before it (cached per block).
  bool isInsideBlockComment(unsigned position);

  // Cheap invariants, for tests: the index agrees with a fresh count.
  bool checkInvariant();

 private:
  void processBlockFor(unsigned index);
  void updateLineCache(unsigned location, unsigned oldLength, unsigned newLength);
  void shiftBlockTables(unsigned location, unsigned oldLength, unsigned newLength);
  void ensureTables();
  void reportExceptionIn(const char* what, int line, const std::exception& e) const;
  // Colouring helpers.
  unsigned colorWorkRange(unsigned start, unsigned end, bool inComment);
  void applyPlain(const HVRange& range);
  void addMarked(unsigned kind, unsigned type, const HVRange& range);

  HVRef<HVMutableAttributedString> _stringContents;
  std::vector<HVRange> cache_;
  bool cacheValid_ = false;
  std::vector<uint8_t> processed_;
  // Coloured text: sorted, disjoint ranges that follow the edits.
  std::vector<HVRange> colored_;
  void markColored(const HVRange& range);
  void unmarkColored(const HVRange& range);
  void shiftColored(unsigned location, unsigned oldLength, unsigned newLength);
  bool tablesMade_ = false;
  bool shouldProcessEditing_ = true;
  // Lexical state at block starts: 1 inside a block comment, 0 not; valid
  // for blocks below stateValid_.
  std::vector<uint8_t> blockState_;
  unsigned stateValid_ = 0;
  // The edit being processed: its start, for colouring decisions.
  unsigned editStart_ = 0;
  // Where the characters changed in the current editing group (in the
  // text as it now is), so that re-colouring covers those lines only.
  std::vector<HVRange> damaged_;
  std::vector<uint8_t> damagedWasColored_;  // coloured text was changed there
  bool damagedOverflow_ = false;
  // The group's changes put in or took out a "/" or "*", at the earliest
  // at this position: comments may now open or close differently after it.
  unsigned delimiterChangeAt_ = HVNotFound;
  void noteDamage(unsigned location, unsigned oldLength, unsigned newLength);
};
