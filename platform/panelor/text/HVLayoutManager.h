// HVLayoutManager: sets the characters of a text storage into line
// fragments of its text container and answers the geometry text views
// need (the glyph under a point, the rectangle of a line, the caret and
// selection rectangles), then draws glyph ranges into the current dps
// context. Layout happens on demand, paragraph by paragraph from the
// start, only as far as a query or drawing needs: opening a long file lays
// out its first screen. An edit re-lays out the paragraphs it touched and
// moves the fragments after them.
//
// Tab stops of every kind act as left stops and justified paragraphs are
// set flush left.
//
// There is one glyph per UTF-16 unit, so glyph and character indexes are
// the same: the second unit of a surrogate pair, line and paragraph
// separators and (unless shown) control characters are glyphs without
// width. Coordinates are those of the container with y growing down.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "HVTextAttributes.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVGeometry.h"
#include "plinthar/HVObject.h"

class HVFont;
class HVParagraphStyle;
class HVTextContainer;
class HVTextStorage;

// One laid-out line: its glyphs, where it lies and where its glyphs start.
struct HVLineFragment {
  unsigned location = 0, length = 0;
  double y = 0, height = 0;
  // Distance of the baseline from the top of the fragment.
  double baseline = 0;
  // Where the glyphs start before alignment, the alignment's shift, and
  // the width of the glyphs without trailing white space.
  double startX = 0, shift = 0, usedWidth = 0;
  bool paragraphStart = false;
  // A paragraph passed over on the way to text far ahead: one fragment of
  // a guessed height, set for real the first time it is measured or drawn.
  bool estimated = false;
};

class HVLayoutManager : public HVObject {
  HV_CLASS(HVLayoutManager, HVObject)
 public:
  HVLayoutManager();
  ~HVLayoutManager() override;

  // The storage (which owns its layout managers) sets itself here.
  HVTextStorage* textStorage() const;
  void setTextStorage(HVTextStorage* storage);

  // Text is laid out in the first container; without one, in an unbounded
  // container without padding.
  void addTextContainer(const HVRef<HVTextContainer>& container);
  void removeTextContainerAtIndex(std::size_t index);
  const std::vector<HVRef<HVTextContainer>>& textContainers() const { return containers_; }
  HVTextContainer* firstTextContainer() const { return containers_.empty() ? nullptr : containers_[0].get(); }

  // Control characters shown as "^X" instead of taking no room.
  bool showsControlCharacters() const { return showsControl_; }
  void setShowsControlCharacters(bool flag);
  // The font of text without a font attribute (Helvetica 12 at first).
  const HVRef<HVFont>& defaultFont() const { return defaultFont_; }
  void setDefaultFont(const HVRef<HVFont>& font);

  // Told by the storage after each processed edit; `range` is the edited
  // range in the new text, `delta` the change in length. The text view of
  // each container is then sent layoutDidChange: with the layout manager.
  virtual void textStorageEdited(HVTextStorage& storage, unsigned mask, const HVRange& range, long delta,
                                 const HVRange& invalidatedRange);
  void textContainerChangedGeometry(HVTextContainer* container);
  // Drops all layout.
  void invalidateLayout();

  // Glyphs and characters.
  unsigned numberOfGlyphs() const;
  unsigned glyphIndexForCharacterAtIndex(unsigned index) const { return index; }
  unsigned characterIndexForGlyphAtIndex(unsigned glyph) const { return glyph; }
  HVRange glyphRangeForCharacterRange(const HVRange& range, HVRange* actualCharRange = nullptr) const;
  HVRange characterRangeForGlyphRange(const HVRange& range, HVRange* actualGlyphRange = nullptr) const;

  // Layout on demand.
  void ensureLayoutForCharacterIndex(unsigned index);
  void ensureLayoutForGlyphRange(const HVRange& range);
  void ensureLayoutForBoundingRect(const HVRect& rect);
  void ensureLayoutToEnd();
  // Complete: every character is set for real (none passed over).
  bool isLayoutComplete() const { return complete_ && estimated_ == 0; }
  // Paragraphs passed over with a guessed height, not set yet.
  std::size_t numberOfGuessedFragments() const { return estimated_; }
  // The characters laid out so far (from 0) and their fragments.
  unsigned firstUnlaidCharacterIndex() const { return laidEnd_; }
  std::size_t numberOfLineFragments() const { return frags_.size(); }
  const HVLineFragment& lineFragmentAtIndex(std::size_t i) const { return frags_[i]; }

  // The fragment rectangle (the container's width) of the line holding
  // the glyph, and that line's glyphs; a zero rectangle and
  // {HVNotFound, 0} for an index past the text.
  HVRect lineFragmentRectForGlyphAtIndex(unsigned glyph, HVRange* effectiveGlyphRange = nullptr);
  // The part of that fragment its glyphs take.
  HVRect lineFragmentUsedRectForGlyphAtIndex(unsigned glyph, HVRange* effectiveGlyphRange = nullptr);
  // Where the glyph sits: x from the container's left, y the baseline,
  // both relative to its fragment's origin (0, y).
  HVPoint locationForGlyphAtIndex(unsigned glyph);
  // The glyph nearest the point (the last one of the line when the point
  // lies past it; in the last line below the text, the first above it) and
  // how far across it the point lies (0 to 1); 0 for the empty text.
  unsigned glyphIndexForPoint(const HVPoint& point, double* fraction = nullptr);
  // Where a click at the point puts the caret: before or after the glyph
  // under it by the nearer half, never after a line's terminator.
  unsigned characterIndexForInsertionAtPoint(const HVPoint& point);
  // The glyphs of the fragments that meet the rectangle.
  HVRange glyphRangeForBoundingRect(const HVRect& rect);
  // One rectangle per line of the range (for drawing a selection), and
  // their union.
  std::vector<HVRect> rectsForCharacterRange(const HVRange& range);
  HVRect boundingRectForGlyphRange(const HVRange& range);
  // The caret at a character index (the end of the text included), one
  // point wide.
  HVRect caretRectForCharacterIndex(unsigned index);

  // The line after a final line terminator (or of the empty text), once
  // layout has reached the end; a zero rectangle otherwise.
  HVRect extraLineFragmentRect() const { return extraRect_; }
  // The size of all text: lays out everything.
  HVRect usedRectForTextContainer();
  // The same without laying out more: the height of what is not laid
  // out yet is guessed from the lines laid out so far. Text views size
  // themselves with it while layout is incomplete.
  HVSize estimatedUsedSize();

  // What an edit changed, in container coordinates: a band as wide as the
  // container from the first line touched down to the last one when the
  // lines after it stayed in place, or down without end when they moved
  // (or when that is not known). The last edit's band and the band of a
  // character range; neither lays out anything.
  HVRect lastEditDamage() const { return lastEditDamage_; }
  HVRect damageForCharacterRange(const HVRange& range) const;

  // Draws the background colours of the range, then its glyphs, with the
  // container's origin at `origin` of the current context (y down in a
  // flipped context, up in one that is not).
  void drawBackgroundForGlyphRange(const HVRange& range, const HVPoint& origin);
  void drawGlyphsForGlyphRange(const HVRange& range, const HVPoint& origin);

 private:
  struct FontMetrics;
  struct Run;
  FontMetrics& metricsFor(HVFont* font);
  Run runAt(unsigned index, unsigned limit);
  HVRef<HVParagraphStyle> styleAt(unsigned index);
  double advance(const std::u16string& s, unsigned i, unsigned limit, double x, const Run& run,
                 const HVParagraphStyle& style, unsigned* units);
  unsigned layoutParagraph(unsigned start, double y, std::vector<HVLineFragment>& out);
  void layoutNext();
  // Passes over whole paragraphs (estimated fragments) up to `index` or
  // down to `y`, when that is far past what is laid out.
  void skipAhead(unsigned index, double y);
  // Sets an estimated fragment for real, moving the fragments after it.
  void realize(std::size_t fi);
  void realizeRange(std::size_t from, std::size_t to);
  void finishLayout();
  long fragmentIndexForCharacter(unsigned index);
  long fragmentIndexForY(double y);
  const std::vector<double>& glyphXs(std::size_t fragment);
  void relayoutAfterEdit(HVTextStorage& storage, unsigned mask, const HVRange& range, long delta);
  void truncateAtParagraphOf(unsigned index);
  void applyEditsMadeWhileLayingOut();
  double containerWidth() const;
  double padding() const;

  HVWeak<HVTextStorage> storage_;
  std::vector<HVRef<HVTextContainer>> containers_;
  bool showsControl_ = false;
  HVRef<HVFont> defaultFont_;

  std::vector<HVLineFragment> frags_;
  unsigned laidEnd_ = 0;
  double nextY_ = 0;
  bool complete_ = false;
  // How many fragments are guessed (see skipAhead).
  std::size_t estimated_ = 0;
  void recountEstimated();
  HVRect extraRect_{};
  HVRect lastEditDamage_{};
  // The number of paragraphs laid out and the widest line, kept through
  // the edits that set a few paragraphs again; counted afresh after any
  // other change of the fragments.
  std::size_t laidParagraphs_ = 0;
  double widest_ = 0;
  bool sizeCounted_ = false;
  void countSize();
  HVRect damageFrom(double top, double bottom) const;

  // Storages that fix attributes lazily change them while the layout
  // reads them; those changes are applied once the paragraph is set.
  int laying_ = 0;
  unsigned pendingFrom_ = HVNotFound;
  bool pendingAll_ = false;

  // The newlines after laidEnd_ (for the size estimate), valid while
  // tailFrom_ is laidEnd_ and the text is tailLength_ long.
  unsigned tailFrom_ = HVNotFound, tailLength_ = 0;
  std::size_t tailNewlines_ = 0;

  std::unordered_map<const HVFont*, std::unique_ptr<FontMetrics>> metrics_;
  long xsFragment_ = -1;
  std::vector<double> xs_;
};
