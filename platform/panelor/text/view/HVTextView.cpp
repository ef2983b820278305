/*
 * Shows, selects and edits the text of an HVTextStorage that an HVLayoutManager lays out in one
 * container. Key commands arrive as selectors through the method table and clicks as events; both
 * become a character index that select or moveTo turns into the selection. User edits of the
 * characters pass shouldChangeTextInRange, change the storage, place the caret and end in
 * didChangeText, which resizes the view and tells the delegate. Positions are UTF-16 offsets, and
 * anchor_ is the end of the selection that stays put while the other moves. In a field editor
 * Return and Tab end the editing and enter no text.
 */
#include "HVTextView.h"

#include <algorithm>

#include "dps/HVFontManager.h"
#include "dps/HVGraphicsContext.h"
#include "panelor/HVApplication.h"
#include "panelor/HVEvent.h"
#include "panelor/HVPasteboard.h"
#include "panelor/text/HVRichText.h"
#include "plinthar/HVString.h"

// Selectors without an entry here are not commands of this view. Several names share a method:
// moveWordRight: runs moveWordForward, and scrollPageDown: runs pageDown, which moves the caret as
// well.
HV_CLASS_DEFINE(HVTextView, {"moveForward:", HVMethodOf(&HVTextView::moveForward)},
                {"moveBackward:", HVMethodOf(&HVTextView::moveBackward)},
                {"moveForwardAndModifySelection:", HVMethodOf(&HVTextView::moveForwardAndModifySelection)},
                {"moveBackwardAndModifySelection:", HVMethodOf(&HVTextView::moveBackwardAndModifySelection)},
                {"moveLeft:", HVMethodOf(&HVTextView::moveLeft)}, {"moveRight:", HVMethodOf(&HVTextView::moveRight)},
                {"moveLeftAndModifySelection:", HVMethodOf(&HVTextView::moveLeftAndModifySelection)},
                {"moveRightAndModifySelection:", HVMethodOf(&HVTextView::moveRightAndModifySelection)},
                {"moveUp:", HVMethodOf(&HVTextView::moveUp)}, {"moveDown:", HVMethodOf(&HVTextView::moveDown)},
                {"moveUpAndModifySelection:", HVMethodOf(&HVTextView::moveUpAndModifySelection)},
                {"moveDownAndModifySelection:", HVMethodOf(&HVTextView::moveDownAndModifySelection)},
                {"moveWordForward:", HVMethodOf(&HVTextView::moveWordForward)},
                {"moveWordBackward:", HVMethodOf(&HVTextView::moveWordBackward)},
                {"moveWordRight:", HVMethodOf(&HVTextView::moveWordForward)},
                {"moveWordLeft:", HVMethodOf(&HVTextView::moveWordBackward)},
                {"moveWordForwardAndModifySelection:", HVMethodOf(&HVTextView::moveWordForwardAndModifySelection)},
                {"moveWordBackwardAndModifySelection:", HVMethodOf(&HVTextView::moveWordBackwardAndModifySelection)},
                {"moveToBeginningOfLine:", HVMethodOf(&HVTextView::moveToBeginningOfLine)},
                {"moveToEndOfLine:", HVMethodOf(&HVTextView::moveToEndOfLine)},
                {"moveToBeginningOfLineAndModifySelection:",
                 HVMethodOf(&HVTextView::moveToBeginningOfLineAndModifySelection)},
                {"moveToEndOfLineAndModifySelection:", HVMethodOf(&HVTextView::moveToEndOfLineAndModifySelection)},
                {"moveToBeginningOfDocument:", HVMethodOf(&HVTextView::moveToBeginningOfDocument)},
                {"moveToEndOfDocument:", HVMethodOf(&HVTextView::moveToEndOfDocument)},
                {"moveToBeginningOfDocumentAndModifySelection:",
                 HVMethodOf(&HVTextView::moveToBeginningOfDocumentAndModifySelection)},
                {"moveToEndOfDocumentAndModifySelection:",
                 HVMethodOf(&HVTextView::moveToEndOfDocumentAndModifySelection)},
                {"pageUp:", HVMethodOf(&HVTextView::pageUp)}, {"pageDown:", HVMethodOf(&HVTextView::pageDown)},
                {"scrollPageUp:", HVMethodOf(&HVTextView::pageUp)},
                {"scrollPageDown:", HVMethodOf(&HVTextView::pageDown)},
                {"scrollToBeginningOfDocument:", HVMethodOf(&HVTextView::scrollToBeginningOfDocument)},
                {"scrollToEndOfDocument:", HVMethodOf(&HVTextView::scrollToEndOfDocument)},
                {"selectAll:", HVMethodOf(&HVTextView::selectAll)},
                {"deleteBackward:", HVMethodOf(&HVTextView::deleteBackward)},
                {"deleteForward:", HVMethodOf(&HVTextView::deleteForward)},
                {"deleteWordBackward:", HVMethodOf(&HVTextView::deleteWordBackward)},
                {"deleteWordForward:", HVMethodOf(&HVTextView::deleteWordForward)},
                {"deleteToBeginningOfLine:", HVMethodOf(&HVTextView::deleteToBeginningOfLine)},
                {"deleteToEndOfLine:", HVMethodOf(&HVTextView::deleteToEndOfLine)},
                {"insertNewline:", HVMethodOf(&HVTextView::insertNewline)},
                {"insertNewlineIgnoringFieldEditor:", HVMethodOf(&HVTextView::insertNewlineIgnoringFieldEditor)},
                {"insertTab:", HVMethodOf(&HVTextView::insertTab)},
                {"insertBacktab:", HVMethodOf(&HVTextView::insertBacktab)}, {"copy:", HVMethodOf(&HVTextView::copy)},
                {"cut:", HVMethodOf(&HVTextView::cut)}, {"paste:", HVMethodOf(&HVTextView::paste)},
                {"noop:", HVMethodOf(&HVTextView::noop)}, {"changeFont:", HVMethodOf(&HVTextView::changeFont)}, {"layoutDidChange:", HVMethodOf(&HVTextView::layoutDidChange)},
                {"setFieldEditor:", HVMethodOf(&HVTextView::setFieldEditor)},
                {"setRichText:", HVMethodOf(&HVTextView::setRichText)},
                {"setUsesFontPanel:", HVMethodOf(&HVTextView::setUsesFontPanel)})

namespace {
// Counts ASCII letters, digits, the underscore and the characters from U+00C0 up to U+1FFF, except
// the multiplication and division signs. So "é" is part of a word, while "€" at U+20AC and both
// halves of a surrogate pair are not.
bool isWordChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c < 0x2000);
}
bool isLineEnd(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; }
}  // namespace

HVTextView::HVTextView() { setUp(); }

HVTextView::HVTextView(const HVRect& frame) {
  // setUp has to come first, because setFrame passes the size on to the container.
  setUp();
  setFrame(frame);
}

HVTextView::~HVTextView() {
  // Other references may keep the container alive longer than the view, so its pointer back must
  // not stay behind.
  if (container_) container_->setTextView(nullptr);
}

void HVTextView::setUp() {
  // With y growing downwards, the view and the layout count lines in the same direction.
  setFlipped(true);
  storage_ = HVMake<HVTextStorage>();
  layoutManager_ = HVMake<HVLayoutManager>();
  container_ = HVMake<HVTextContainer>();
  container_->setWidthTracksTextView(true);
  container_->setTextView(this);
  layoutManager_->addTextContainer(container_);
  storage_->addLayoutManager(layoutManager_);
  // An empty text has no character to copy attributes from, so typing needs a font from the start.
  typing_ = HVTextAttributes{{HVFontAttributeName, HVFont::userFontOfSize(12)}};
}

// The layout manager is asked and not storage_, so the view follows if its layout manager is
// attached to another storage.
HVTextStorage* HVTextView::textStorage() const { return layoutManager_->textStorage(); }

void HVTextView::replaceTextStorage(const HVRef<HVTextStorage>& storage) {
  // Null and the storage already shown are ignored; the view is not left without a text.
  if (!storage || storage.get() == textStorage()) return;
  if (auto* old = textStorage()) old->removeLayoutManager(layoutManager_.get());
  storage_ = storage;
  storage_->addLayoutManager(layoutManager_);
  // Setting the same selection again cuts it to the new text's length and takes up typing
  // attributes from there.
  setSelectedRange(selection_);
  setNeedsDisplay(true);
}

const std::u16string& HVTextView::string() const { return textStorage()->string(); }
unsigned HVTextView::textLength() const { return textStorage()->length(); }

// Replaces everything without asking the delegate or telling it of a text change. The group makes
// characters and attributes one edit, so the layout does not work on half-styled text.
void HVTextView::setString(const std::u16string& text) {
  HVTextStorage* ts = textStorage();
  ts->beginEditing();
  ts->replaceCharactersInRange({0, ts->length()}, text);
  ts->setAttributes(typing_, {0, ts->length()});
  ts->endEditing();
  // Reset before the selection is set, since selecting in a field may scroll it again.
  textScroll_ = 0;
  setSelectedRange({0, 0});
  sizeToFit();
  setNeedsDisplay(true);
}

void HVTextView::setString(const std::string& utf8) { setString(HVUTF16FromUTF8(utf8)); }

void HVTextView::setEditable(bool flag) {
  editable_ = flag;
  // Editable text is selectable too; this method and setSelectable keep that true from both sides.
  if (flag) selectable_ = true;
}

void HVTextView::setSelectable(bool flag) {
  selectable_ = flag;
  if (!flag) editable_ = false;
}

void HVTextView::setTextContainerInset(const HVSize& inset) {
  inset_ = inset;
  container_->textViewFrameSizeChanged(frame().size, inset_);
  setNeedsDisplay(true);
}

void HVTextView::setBackgroundColor(const HVColor& c) {
  background_ = c;
  setNeedsDisplay(true);
}

// The font of the first character stands for the whole text. Empty text falls back to the typing
// font, and then to the user font at 12 points.
HVRef<HVFont> HVTextView::font() const {
  HVTextStorage* ts = textStorage();
  if (ts->length())
    if (auto f = ts->attributeAtIndex(HVFontAttributeName, 0, nullptr).objectRef<HVFont>()) return f;
  if (auto* v = typing_.get(HVFontAttributeName))
    if (auto f = v->objectRef<HVFont>()) return f;
  return HVFont::userFontOfSize(12);
}

void HVTextView::setFont(const HVRef<HVFont>& font) {
  if (!font) return;
  setFont(font, {0, textLength()});
  // The typing attributes get the font too, so an empty view uses it for the first text typed.
  typing_.set(HVFontAttributeName, font);
}

void HVTextView::setFont(const HVRef<HVFont>& font, const HVRange& range) {
  if (!font) return;
  if (range.length) textStorage()->addAttribute(HVFontAttributeName, font, range);
  setNeedsDisplay(true);
}

HVColor HVTextView::textColor() const {
  HVTextStorage* ts = textStorage();
  const HVAttributeValue* v = typing_.get(HVForegroundColorAttributeName);
  // Declared outside the block because v may point at it until the return.
  HVAttributeValue at;
  if (ts->length()) {
    at = ts->attributeAtIndex(HVForegroundColorAttributeName, 0, nullptr);
    // Unlike font, this does not fall back to the typing attributes when there is text: a first
    // character without a colour counts as black.
    v = &at;
  }
  return v && v->color() ? *v->color() : HVColor::blackColor();
}

void HVTextView::setTextColor(const HVColor& c) {
  setTextColor(c, {0, textLength()});
  typing_.set(HVForegroundColorAttributeName, c);
}

void HVTextView::setTextColor(const HVColor& c, const HVRange& range) {
  if (range.length) textStorage()->addAttribute(HVForegroundColorAttributeName, c, range);
  setNeedsDisplayForCharacterRange(range);
}

// Null when there is no delegate or it is not an HVTextViewDelegate, so callers test the result.
HVTextViewDelegate* HVTextView::textDelegate() const { return dynamic_cast<HVTextViewDelegate*>(delegate_.get()); }

void HVTextView::setSelectedRange(const HVRange& range) {
  unsigned n = textLength();
  unsigned loc = std::min(range.location, n);
  // The length is compared with what is left after the start, which avoids a sum that could
  // overflow. In a text of 10, {8, 5} becomes {8, 2}.
  HVRange r{loc, std::min(range.length, n - loc)};
  // A plain selection is anchored at its start; select puts in another anchor afterwards.
  anchor_ = r.location;
  bool changed = !(r == selection_);
  // The text may have become shorter since the old selection was made, so it is cut to the present
  // length before it is used for redrawing.
  HVRange old{std::min(selection_.location, n), 0};
  old.length = std::min(selection_.length, n - old.location);
  selection_ = r;
  updateTypingAttributes();
  if (fieldEditor_ && !hResizable_) scrollRangeToVisible({HVMaxRange(r), 0});
  if (changed) {
    // The lines of the old and the new selection (or caret) draw again.
    setNeedsDisplayForCharacterRange(old);
    setNeedsDisplayForCharacterRange(r);
    // Told last and for a real change alone, when the selection and typing attributes are already
    // the new ones.
    if (auto* d = textDelegate()) d->textViewDidChangeSelection(*this);
  }
}

void HVTextView::select(unsigned anchor, unsigned head) {
  unsigned a = std::min(anchor, head), b = std::max(anchor, head);
  setSelectedRange({a, b - a});
  // This has to follow setSelectedRange, which moves the anchor to the start. select(7, 3) gives
  // the range {3, 4} with the anchor at 7.
  anchor_ = anchor;
}

void HVTextView::updateTypingAttributes() {
  HVTextStorage* ts = textStorage();
  unsigned n = ts->length();
  if (n == 0) return;
  // New text continues the style of the character before the caret; at the start of the text it
  // takes that of the first one. An empty text keeps what was there.
  unsigned from = selection_.location > 0 ? selection_.location - 1 : 0;
  typing_ = ts->attributesAtIndex(std::min(from, n - 1), nullptr);
  // Typed characters must not become part of the attachment they follow.
  typing_.remove(HVAttachmentAttributeName);
}

bool HVTextView::shouldChangeTextInRange(const HVRange& range, const std::u16string& replacement) {
  // A view that is not editable refuses before the delegate is asked; without a delegate an
  // editable one allows the change.
  if (!editable_) return false;
  if (auto* d = textDelegate()) return d->textViewShouldChangeTextInRange(*this, range, replacement);
  return true;
}

void HVTextView::didChangeText() {
  // The layout has marked what the change touched (layoutDidChange:).
  sizeToFit();
  HVTextViewDelegate* d = textDelegate();
  // In a field editor the first change after it becomes first responder announces the beginning of
  // editing, ahead of the change itself.
  if (fieldEditor_ && !editingBegun_) {
    editingBegun_ = true;
    if (d) d->textDidBeginEditing(*this);
  }
  if (d) d->textDidChange(*this);
}

bool HVTextView::becomeFirstResponder() {
  // A field editor alone counts as editing, so an ordinary text view later resigns without asking
  // its delegate.
  editing_ = fieldEditor_;
  editingBegun_ = false;
  return true;
}

bool HVTextView::resignFirstResponder() {
  if (!editing_) return true;
  // The delegate may drop the last other reference to the view during these calls; this one keeps
  // it alive until the method returns.
  HVRef<HVTextView> hold(this);
  HVTextViewDelegate* d = textDelegate();
  // A refusal leaves the editing flags alone, so the session goes on as before.
  if (d && !d->textShouldEndEditing(*this)) return false;
  // Cleared before the delegate is told, so resigning again from inside that call ends nothing
  // twice.
  editing_ = editingBegun_ = false;
  if (d) d->textDidEndEditing(*this, HVTextViewDelegate::Other);
  return true;
}

void HVTextView::endEditingWithMovement(int movement) {
  HVRef<HVTextView> hold(this);
  HVTextViewDelegate* d = textDelegate();
  if (d && !d->textShouldEndEditing(*this)) return;
  // Ended here: giving up first responder afterwards ends nothing more.
  editing_ = editingBegun_ = false;
  if (d) d->textDidEndEditing(*this, movement);
}

bool HVTextView::replaceCharactersInRange(const HVRange& range, const std::u16string& text) {
  unsigned n = textLength();
  HVRange r{std::min(range.location, n), 0};
  // The cut range is what the delegate sees and what is replaced, so both speak of text that
  // exists.
  r.length = std::min(range.length, n - r.location);
  if (!shouldChangeTextInRange(r, text)) {
    HVBeep();
    return false;
  }
  // Processing the edit can run other code that selects text and so changes typing_. The copy is
  // used for the new text and put back afterwards.
  HVTextAttributes attrs = typing_;
  HVTextStorage* ts = textStorage();
  ts->beginEditing();
  // Characters and attributes change in one group, so layout managers and the storage's delegate
  // hear of a single edit.
  ts->replaceCharactersInRange(r, text);
  if (!text.empty()) ts->setAttributes(attrs, {r.location, static_cast<unsigned>(text.size())});
  ts->endEditing();
  typing_ = attrs;
  // Set directly and not through setSelectedRange, which would report a selection change and take
  // new typing attributes from the text. Putting "abc" over {2, 4} leaves the caret at 5.
  selection_ = {r.location + static_cast<unsigned>(text.size()), 0};
  anchor_ = selection_.location;
  didChangeText();
  // Scrolling comes after didChangeText, when the view has its new size.
  scrollRangeToVisible(selection_);
  return true;
}

void HVTextView::insertText(const std::string& text) {
  if (!editable_) {
    HVBeep();
    return;
  }
  replaceCharactersInRange(selection_, oneLineIfFieldEditor(HVUTF16FromUTF8(text)));
}

std::u16string HVTextView::oneLineIfFieldEditor(std::u16string text) const {
  if (fieldEditor_)
    for (char16_t& c : text)
      if (isLineEnd(c)) c = u' ';
  return text;
}

void HVTextView::keyDown(HVEvent* e) {
  // A view that cannot be selected has no caret to act on and leaves the key to the base class.
  if (!selectable_) {
    HVView::keyDown(e);
    return;
  }
  interpretKeyEvents({HVRef<HVEvent>(e)});
}

void HVTextView::doCommandBySelector(const HVSelector& sel) {
  // Our own commands first (the method table); the rest travel up the
  // responder chain, and nobody answering beeps.
  HVResponder::doCommandBySelector(sel);
}

unsigned HVTextView::characterIndexForPoint(const HVPoint& p) {
  HVPoint origin = containerOrigin();
  // The layout works in container coordinates, so the container's origin comes off the point
  // first.
  return layoutManager_->characterIndexForInsertionAtPoint({p.x - origin.x, p.y - origin.y});
}

void HVTextView::mouseDown(HVEvent* e) {
  if (!selectable_) return;
  HVPoint p = convertPointFromView(e->locationInWindow(), nullptr);
  unsigned i = characterIndexForPoint(p);
  // A double click spreads out from the index in both directions over word characters: at 5 in
  // "foo bar" it selects from 4 to 7.
  if (e->clickCount() >= 2) {
    unsigned a = i, b = i;
    const std::u16string& s = string();
    while (a > 0 && isWordChar(s[a - 1])) --a;
    while (b < s.size() && isWordChar(s[b])) ++b;
    // A click away from any word takes the single character there, or nothing at the end of the
    // text.
    if (a == b && b < s.size()) ++b;
    select(a, b);
    return;
  }
  // Shift keeps the anchor where it was and moves the other end to the click.
  if (e->modifierFlags() & HVShiftKeyMask)
    select(anchor_, i);
  else
    moveTo(i, false);
}

void HVTextView::mouseDragged(HVEvent* e) {
  if (!selectable_) return;
  HVPoint p = convertPointFromView(e->locationInWindow(), nullptr);
  unsigned a = anchor_;
  select(a, characterIndexForPoint(p));
  // The selection is updated first, then the view may scroll to follow the mouse.
  autoscroll(e);
}

unsigned HVTextView::caretPosition() const {
  // Finds the end that moves: for {3, 4} it is 7 with the anchor at 3, and 3 with the anchor at 7.
  return anchor_ == selection_.location ? HVMaxRange(selection_) : selection_.location;
}

void HVTextView::moveTo(unsigned index, bool extend) {
  index = std::min(index, textLength());
  if (extend) {
    unsigned a = anchor_;
    select(a, index);
  } else {
    setSelectedRange({index, 0});
  }
  // Scrolls to the moving end and not to the whole selection, which may be larger than the view.
  scrollRangeToVisible({index, 0});
}

void HVTextView::moveForward(HVObject*) {
  unsigned n = textLength();
  // With a selection, the first step just collapses it to its end.
  if (selection_.length) return moveTo(HVMaxRange(selection_), false);
  unsigned i = selection_.location;
  if (i < n) ++i;
  // Stopping at a low surrogate would put the caret inside a pair. With a pair at 4 and 5, a step
  // from 4 goes to 6.
  if (i < n && string()[i] >= 0xDC00 && string()[i] < 0xE000) ++i;
  moveTo(i, false);
}

void HVTextView::moveBackward(HVObject*) {
  if (selection_.length) return moveTo(selection_.location, false);
  unsigned i = selection_.location;
  if (i > 0) --i;
  // The same going back: landing on the second half of a pair moves on to its first.
  if (i > 0 && string()[i] >= 0xDC00 && string()[i] < 0xE000) --i;
  moveTo(i, false);
}

void HVTextView::moveForwardAndModifySelection(HVObject*) {
  // The step is taken from the moving end, so going back towards the anchor shrinks the selection
  // and going past it turns it round.
  unsigned head = caretPosition();
  if (head < textLength()) ++head;
  moveTo(head, true);
}

void HVTextView::moveBackwardAndModifySelection(HVObject*) {
  unsigned head = caretPosition();
  if (head > 0) --head;
  moveTo(head, true);
}

unsigned HVTextView::verticalMove(unsigned index, double lines) {
  HVRect caret = layoutManager_->caretRectForCharacterIndex(index);
  // Aims at the middle of the target line, taking lines to be as high as the caret. With the caret
  // at y 28 and a height of 14, one line up is 21 and one line down is 49.
  double y = lines < 0 ? caret.origin.y + lines * caret.size.height + caret.size.height / 2
                       : caret.origin.y + caret.size.height * (lines + 0.5);
  // Above the first line there is nothing to hit, so moving up from there goes to the start of the
  // text.
  if (y < 0) return 0;
  return layoutManager_->characterIndexForInsertionAtPoint({caret.origin.x, y});
}

void HVTextView::moveUp(HVObject*) { moveTo(verticalMove(selection_.location, -1), false); }
// Moving down starts from the end of a selection and moving up from its start, so the caret leaves
// it on the side it heads for.
void HVTextView::moveDown(HVObject*) { moveTo(verticalMove(HVMaxRange(selection_), 1), false); }
void HVTextView::moveUpAndModifySelection(HVObject*) { moveTo(verticalMove(caretPosition(), -1), true); }
void HVTextView::moveDownAndModifySelection(HVObject*) { moveTo(verticalMove(caretPosition(), 1), true); }

// Skips what is not a word and then the word, so it stops at a word's end: in "foo  bar" it goes
// from 3 to 8.
unsigned HVTextView::wordForward(unsigned i) const {
  const std::u16string& s = string();
  while (i < s.size() && !isWordChar(s[i])) ++i;
  while (i < s.size() && isWordChar(s[i])) ++i;
  return i;
}

// The mirror image, stopping at a word's start. It looks at the character before i, so in "foo
// bar" it goes from 5 to 0.
unsigned HVTextView::wordBackward(unsigned i) const {
  const std::u16string& s = string();
  while (i > 0 && !isWordChar(s[i - 1])) --i;
  while (i > 0 && isWordChar(s[i - 1])) --i;
  return i;
}

void HVTextView::moveWordForward(HVObject*) { moveTo(wordForward(HVMaxRange(selection_)), false); }
void HVTextView::moveWordBackward(HVObject*) { moveTo(wordBackward(selection_.location), false); }
void HVTextView::moveWordForwardAndModifySelection(HVObject*) { moveTo(wordForward(caretPosition()), true); }
void HVTextView::moveWordBackwardAndModifySelection(HVObject*) { moveTo(wordBackward(caretPosition()), true); }

// Lines are those of the layout, so in a wrapped paragraph this is the start of the visible line,
// not of the paragraph.
unsigned HVTextView::lineStart(unsigned index) {
  unsigned n = textLength();
  if (index >= n) {
    // After a final line end the caret stands on an empty last line that has no glyph to ask
    // about, and that line starts at n. Otherwise the last character tells the line: in "ab",
    // newline, "cd", index 5 is looked up as 4 and gives 3.
    if (n == 0 || isLineEnd(string()[n - 1])) return n;
    index = n - 1;
  }
  HVRange r;
  layoutManager_->lineFragmentRectForGlyphAtIndex(index, &r);
  return r.location == HVNotFound ? index : r.location;
}

unsigned HVTextView::lineEnd(unsigned index) {
  unsigned n = textLength();
  if (index >= n) return n;
  HVRange r;
  layoutManager_->lineFragmentRectForGlyphAtIndex(index, &r);
  // Without a line from the layout the end of the text is used, as lineStart falls back to the
  // index itself.
  if (r.location == HVNotFound) return n;
  // The terminators are taken off, so the caret stays on this line. A wrapped line has none, and
  // its end is also the start of the next.
  unsigned end = HVMaxRange(r);
  const std::u16string& s = string();
  while (end > r.location && isLineEnd(s[end - 1])) --end;
  return end;
}

void HVTextView::moveToBeginningOfLine(HVObject*) { moveTo(lineStart(selection_.location), false); }
void HVTextView::moveToEndOfLine(HVObject*) {
  unsigned end = HVMaxRange(selection_);
  // A selection that ends just after a newline has its end on the next line. Looking one character
  // back finds the line that was selected: for the first three characters of "ab", newline, "cd",
  // the caret goes to 2.
  moveTo(lineEnd(selection_.length && end > 0 ? end - 1 : end), false);
}
void HVTextView::moveToBeginningOfLineAndModifySelection(HVObject*) { moveTo(lineStart(caretPosition()), true); }
void HVTextView::moveToEndOfLineAndModifySelection(HVObject*) { moveTo(lineEnd(caretPosition()), true); }
void HVTextView::moveToBeginningOfDocument(HVObject*) { moveTo(0, false); }
void HVTextView::moveToEndOfDocument(HVObject*) { moveTo(textLength(), false); }
void HVTextView::moveToBeginningOfDocumentAndModifySelection(HVObject*) { moveTo(0, true); }
void HVTextView::moveToEndOfDocumentAndModifySelection(HVObject*) { moveTo(textLength(), true); }

void HVTextView::pageUp(HVObject*) {
  HVRect caret = layoutManager_->caretRectForCharacterIndex(selection_.location);
  // One line less than fits, so a line of the old page stays in sight, and at least one line. With
  // 280 visible and lines of 14 that is 19. The inner maximum keeps a caret without height from
  // dividing by zero.
  double lines = std::max(1.0, visibleRect().size.height / std::max(1.0, caret.size.height) - 1);
  moveTo(verticalMove(selection_.location, -lines), false);
}

void HVTextView::pageDown(HVObject*) {
  HVRect caret = layoutManager_->caretRectForCharacterIndex(HVMaxRange(selection_));
  double lines = std::max(1.0, visibleRect().size.height / std::max(1.0, caret.size.height) - 1);
  moveTo(verticalMove(HVMaxRange(selection_), lines), false);
}

// This and the next command move the view and leave the selection where it is.
void HVTextView::scrollToBeginningOfDocument(HVObject*) { scrollRangeToVisible({0, 0}); }
void HVTextView::scrollToEndOfDocument(HVObject*) { scrollRangeToVisible({textLength(), 0}); }

void HVTextView::selectAll(HVObject*) {
  if (!selectable_) return;
  select(0, textLength());
}

void HVTextView::deleteRange(const HVRange& range) {
  // The delete commands pass an empty range when there is nothing to remove, and the beep is given
  // here for all of them.
  if (range.length == 0) {
    HVBeep();
    return;
  }
  replaceCharactersInRange(range, u"");
}

void HVTextView::deleteBackward(HVObject*) {
  if (selection_.length) return deleteRange(selection_);
  unsigned i = selection_.location;
  if (i == 0) return deleteRange({0, 0});
  unsigned from = i - 1;
  // A pair is removed whole; half of one would leave an invalid character behind.
  if (from > 0 && string()[from] >= 0xDC00 && string()[from] < 0xE000) --from;
  deleteRange({from, i - from});
}

void HVTextView::deleteForward(HVObject*) {
  if (selection_.length) return deleteRange(selection_);
  unsigned i = selection_.location, n = textLength();
  // At the end of the text the empty range leads to the beep.
  if (i >= n) return deleteRange({n, 0});
  unsigned to = i + 1;
  if (to < n && string()[to] >= 0xDC00 && string()[to] < 0xE000) ++to;
  deleteRange({i, to - i});
}

void HVTextView::deleteWordBackward(HVObject*) {
  if (selection_.length) return deleteRange(selection_);
  // At the start of the text wordBackward stays where it is, so the range is empty.
  unsigned a = wordBackward(selection_.location);
  deleteRange({a, selection_.location - a});
}

void HVTextView::deleteWordForward(HVObject*) {
  if (selection_.length) return deleteRange(selection_);
  unsigned b = wordForward(selection_.location);
  deleteRange({selection_.location, b - selection_.location});
}

void HVTextView::deleteToBeginningOfLine(HVObject*) {
  if (selection_.length) return deleteRange(selection_);
  unsigned a = lineStart(selection_.location);
  deleteRange({a, selection_.location - a});
}

void HVTextView::deleteToEndOfLine(HVObject*) {
  if (selection_.length) return deleteRange(selection_);
  unsigned i = selection_.location, b = lineEnd(i);
  // At the end of a line the line's terminator goes.
  if (b == i && i < textLength()) b = i + 1;
  deleteRange({i, b - i});
}

void HVTextView::insertNewline(HVObject* sender) {
  // Ending with a movement tells the delegate which key did it, so it can choose where to go next.
  if (fieldEditor_) return endEditingWithMovement(HVTextViewDelegate::Return);
  insertNewlineIgnoringFieldEditor(sender);
}

void HVTextView::insertNewlineIgnoringFieldEditor(HVObject*) {
  if (!editable_) return HVBeep();
  replaceCharactersInRange(selection_, u"\n");
}

void HVTextView::insertTab(HVObject*) {
  if (fieldEditor_) return endEditingWithMovement(HVTextViewDelegate::Tab);
  if (!editable_) return HVBeep();
  replaceCharactersInRange(selection_, u"\t");
}

void HVTextView::insertBacktab(HVObject*) {
  // Outside a field editor the command is accepted and does nothing.
  if (fieldEditor_) endEditingWithMovement(HVTextViewDelegate::Backtab);
}

void HVTextView::copy(HVObject*) {
  if (selection_.length == 0) return HVBeep();
  auto pb = HVPasteboard::generalPasteboard();
  auto sub = textStorage()->attributedSubstringFromRange(selection_);
  if (rich_) {
    // The types are declared before any data is set, with RTF ahead of plain text. The string set
    // at the end serves both cases.
    pb->declareTypes({HVRTFPboardType, HVStringPboardType}, nullptr);
    std::string rtf = HVRichText::writeRTF(*sub);
    pb->setData(HVData(rtf.data(), rtf.size()), HVRTFPboardType);
  } else {
    pb->declareTypes({HVStringPboardType}, nullptr);
  }
  pb->setString(HVUTF8FromUTF16(HVRichText::plainText(*sub)));
}

void HVTextView::cut(HVObject* sender) {
  // Checked before copying, so a cut that cannot happen leaves the pasteboard alone. If the
  // delegate refuses the deletion, the copy has been made already.
  if (selection_.length == 0 || !editable_) return HVBeep();
  copy(sender);
  deleteRange(selection_);
}

void HVTextView::paste(HVObject*) {
  if (!editable_) return HVBeep();
  auto pb = HVPasteboard::generalPasteboard();
  if (rich_) {
    // Missing or unreadable RTF falls through to the plain string below.
    if (auto data = pb->dataForType(HVRTFPboardType)) {
      auto text = HVRichText::readRTF(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
      if (text) {
        HVRange r = selection_;
        if (!shouldChangeTextInRange(r, text->string())) return HVBeep();
        // The pasted text brings its own attributes, so typing_ is not applied to it as it is to
        // plain text.
        textStorage()->replaceCharactersInRange(r, *text);
        selection_ = {r.location + text->length(), 0};
        anchor_ = selection_.location;
        didChangeText();
        scrollRangeToVisible(selection_);
        return;
      }
    }
  }
  auto s = pb->stringForType(HVStringPboardType);
  if (!s) return HVBeep();
  replaceCharactersInRange(selection_, oneLineIfFieldEditor(HVUTF16FromUTF8(*s)));
}

void HVTextView::changeFont(HVObject*) {
  if (!usesFontPanel_) return;
  auto& fm = HVFontManager::sharedFontManager();
  // Text that is not rich has one font, so the change covers all of it; rich text changes where it
  // is selected.
  HVRange range = rich_ ? selection_ : HVRange{0, textLength()};
  // The typing font changes even with no selection, so the next characters typed have the new
  // font.
  if (auto* v = typing_.get(HVFontAttributeName))
    if (auto f = v->objectRef<HVFont>()) typing_.set(HVFontAttributeName, fm.convertFont(f));
  if (range.length == 0) return;
  // The characters stay the same, so the delegate is shown the present text as its own
  // replacement.
  if (!shouldChangeTextInRange(range, textStorage()->string().substr(range.location, range.length))) return;
  HVTextStorage* ts = textStorage();
  ts->beginEditing();
  unsigned i = range.location;
  while (i < HVMaxRange(range)) {
    HVRange r;
    HVAttributeValue v = ts->attributeAtIndex(HVFontAttributeName, i, &r);
    // Runs are converted one by one, which keeps their differences, and are cut to the range. With
    // {5, 10} selected and a run of {0, 8}, the first pass changes {5, 3} and the next starts at
    // 8.
    unsigned end = std::min(HVMaxRange(r), HVMaxRange(range));
    HVRef<HVFont> f = v.objectRef<HVFont>();
    ts->addAttribute(HVFontAttributeName, fm.convertFont(f ? f : font()), {i, end - i});
    i = end;
  }
  ts->endEditing();
  didChangeText();
}

void HVTextView::scrollRangeToVisible(const HVRange& range) {
  HVRect r = layoutManager_->boundingRectForGlyphRange(range);
  if (fieldEditor_ && !hResizable_) {
    // A field's one line may be longer than the field: the text slides
    // sideways so that the range (its end, for a long one) shows.
    double visible = std::max(1.0, bounds().size.width - 2 * inset_.width);
    double used = layoutManager_->usedRectForTextContainer().size.width;
    double old = textScroll_;
    // Text that fits is not shifted. Otherwise the shift grows until the range's right edge shows:
    // with 100 visible and the edge at 180 it becomes 81, the extra 1 making room for the caret. A
    // range left of the visible part pulls it back to its own start.
    if (used <= visible) textScroll_ = 0;
    else if (HVMaxX(r) + 1 - textScroll_ > visible) textScroll_ = HVMaxX(r) + 1 - visible;
    else if (r.origin.x < textScroll_) textScroll_ = std::max(0.0, r.origin.x);
    if (textScroll_ != old) setNeedsDisplay(true);
  }
  r.origin.x += inset_.width;
  r.origin.y += inset_.height;
  // The rectangle of an empty range may have no width; one point gives the scrolling something to
  // bring into view.
  if (r.size.width < 1) r.size.width = 1;
  scrollRectToVisible(r);
}

void HVTextView::sizeToFit() {
  if (!hResizable_ && !vResizable_) return;
  // While layout is unfinished an estimate is used, so that resizing does not force the whole text
  // to be laid out.
  HVSize used = layoutManager_->isLayoutComplete() ? layoutManager_->usedRectForTextContainer().size
                                                   : layoutManager_->estimatedUsedSize();
  HVSize size = frame().size;
  if (vResizable_) size.height = std::clamp(used.height + 2 * inset_.height, minSize_.height, maxSize_.height);
  if (hResizable_) size.width = std::clamp(used.width + 2 * inset_.width, minSize_.width, maxSize_.width);
  // An unchanged size is left alone, which spares a needless frame change after each edit.
  if (!(size == frame().size)) setFrameSize(size);
}

void HVTextView::setFrame(const HVRect& f) {
  HVView::setFrame(f);
  // The base class has taken the new frame by now; the container then gets its size and can fit
  // its width to it.
  if (container_) container_->textViewFrameSizeChanged(f.size, inset_);
}

// The layout reports the area its last edit touched, and just that part is drawn again.
void HVTextView::layoutDidChange(HVObject*) { setNeedsDisplayInContainerRect(layoutManager_->lastEditDamage()); }

void HVTextView::setNeedsDisplayInContainerRect(const HVRect& r) {
  HVPoint origin = containerOrigin();
  // The band runs the whole width, the insets included.
  HVRect band{{0, r.origin.y + origin.y}, {bounds().size.width, r.size.height}};
  // The first line's band reaches up to the view's edge to take in the top inset. With the origin
  // at 5 and a height of 14, it covers 0 to 19, not 5 to 19.
  if (r.origin.y <= 0) band = {{0, 0}, {bounds().size.width, HVMaxY(band)}};
  setNeedsDisplayInRect(band);
}

void HVTextView::setNeedsDisplayForCharacterRange(const HVRange& range) {
  setNeedsDisplayInContainerRect(layoutManager_->damageForCharacterRange(range));
}

void HVTextView::beginDocument() {
  // Pages can be divided correctly once all the text is laid out and the view has its final
  // height.
  layoutManager_->ensureLayoutToEnd();
  sizeToFit();
}

double HVTextView::adjustPageBottom(double top, double proposedBottom, double limit) {
  HVPoint origin = containerOrigin();
  double y = proposedBottom - origin.y;
  HVRect line = layoutManager_->lineFragmentRectForGlyphAtIndex(layoutManager_->glyphIndexForPoint({0, y}));
  double lineTop = HVMinY(line) + origin.y;
  // A line that the page's end would cut moves to the next page: with a line from 693 to 707 and
  // the end at 700, the page ends at 693. The proposed end stays if the line starts above the
  // limit or at the page's own top, where moving it would gain nothing.
  if (HVMinY(line) < y && y < HVMaxY(line) && lineTop >= limit && lineTop > top) return lineTop;
  return proposedBottom;
}

void HVTextView::drawRect(const HVRect& rect) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  if (drawsBackground_) {
    ctx.setFillColor(background_);
    ctx.rectFill(rect);
  }
  HVPoint origin = containerOrigin();
  // The layout is asked in container coordinates, so just the glyphs touching the dirty area are
  // drawn.
  HVRect inContainer{{rect.origin.x - origin.x, rect.origin.y - origin.y}, rect.size};
  HVRange glyphs = layoutManager_->glyphRangeForBoundingRect(inContainer);
  layoutManager_->drawBackgroundForGlyphRange(glyphs, origin);
  // A printed page shows the text alone.
  bool onScreen = ctx.isDrawingToScreen();
  // The selection is painted over the text's own backgrounds and under the glyphs, which keeps
  // both it and the letters visible.
  if (selection_.length && onScreen) {
    ctx.setFillColor(HVColor::lightGrayColor());
    for (HVRect r : layoutManager_->rectsForCharacterRange(selection_)) {
      r.origin.x += origin.x;
      r.origin.y += origin.y;
      ctx.rectFill(r);
    }
  }
  layoutManager_->drawGlyphsForGlyphRange(glyphs, origin);
  // The caret comes last, on top of the glyphs, and stands in for the selection when that is
  // empty.
  if (selection_.length == 0 && editable_ && onScreen) {
    HVRect caret = layoutManager_->caretRectForCharacterIndex(selection_.location);
    caret.origin.x += origin.x;
    caret.origin.y += origin.y;
    ctx.setFillColor(caretColor_);
    ctx.rectFill(caret);
  }
}
