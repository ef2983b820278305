// HVTextView: the view that shows and edits a text storage: selection and
// caret, typing through the key-binding manager, the standard move, select
// and delete commands, copy, cut and paste, a delegate that may refuse a
// change, field-editor mode, and sizing to its text. Editors, consoles,
// text fields and comparison panes use it or derive from it.
#pragma once

#include <string>

#include "dps/HVColor.h"
#include "dps/HVFont.h"
#include "panelor/HVView.h"
#include "panelor/text/HVLayoutManager.h"
#include "panelor/text/HVTextContainer.h"
#include "panelor/text/HVTextStorage.h"

class HVTextView;

// What a text view's delegate may answer; every answer has a default.
class HVTextViewDelegate {
 public:
  virtual ~HVTextViewDelegate() = default;
  // False refuses the change (typing, deleting, pasting) of `range`.
  virtual bool textViewShouldChangeTextInRange(HVTextView& view, const HVRange& range,
                                               const std::u16string& replacement) {
    return true;
  }
  virtual void textDidChange(HVTextView& view) {}
  virtual void textViewDidChangeSelection(HVTextView& view) {}
  // A field editor's editing: the first change after it became first
  // responder, and the end with Return, Tab, Shift-Tab or (Other) by
  // giving up first responder. False from textShouldEndEditing keeps the
  // editing going.
  enum Movement { Other = 0, Return = 0x10, Tab = 0x11, Backtab = 0x12 };
  virtual void textDidBeginEditing(HVTextView& view) {}
  virtual bool textShouldEndEditing(HVTextView& view) { return true; }
  virtual void textDidEndEditing(HVTextView& view, int movement) {}
};

class HVTextView : public HVView {
  HV_CLASS(HVTextView, HVView)
 public:
  // A view with a storage, layout manager and container of its own; the
  // container follows the view's width.
  HVTextView();
  explicit HVTextView(const HVRect& frame);
  ~HVTextView() override;

  HVTextStorage* textStorage() const;
  HVLayoutManager* layoutManager() const { return layoutManager_.get(); }
  HVTextContainer* textContainer() const { return container_.get(); }
  // Puts the view's layout manager on another storage (shared by several
  // views of one document); the selection is kept within the new text.
  void replaceTextStorage(const HVRef<HVTextStorage>& storage);

  const std::u16string& string() const;
  void setString(const std::u16string& text);
  void setString(const std::string& utf8);
  unsigned textLength() const;

  // Settings.
  bool isEditable() const { return editable_; }
  void setEditable(bool flag);
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool flag);
  bool isRichText() const { return rich_; }
  void setRichText(bool flag) { rich_ = flag; }
  bool isFieldEditor() const { return fieldEditor_; }
  void setFieldEditor(bool flag) { fieldEditor_ = flag; }
  bool usesFontPanel() const { return usesFontPanel_; }
  void setUsesFontPanel(bool flag) { usesFontPanel_ = flag; }
  bool usesRuler() const { return usesRuler_; }
  void setUsesRuler(bool flag) { usesRuler_ = flag; }
  bool isRulerVisible() const { return rulerVisible_; }
  void setRulerVisible(bool flag) { rulerVisible_ = flag; }
  bool isHorizontallyResizable() const { return hResizable_; }
  void setHorizontallyResizable(bool flag) { hResizable_ = flag; }
  bool isVerticallyResizable() const { return vResizable_; }
  void setVerticallyResizable(bool flag) { vResizable_ = flag; }
  HVSize minSize() const { return minSize_; }
  void setMinSize(const HVSize& s) { minSize_ = s; }
  HVSize maxSize() const { return maxSize_; }
  void setMaxSize(const HVSize& s) { maxSize_ = s; }
  HVSize textContainerInset() const { return inset_; }
  void setTextContainerInset(const HVSize& inset);
  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool flag) { drawsBackground_ = flag; }
  const HVColor& backgroundColor() const { return background_; }
  void setBackgroundColor(const HVColor& c);
  const HVColor& insertionPointColor() const { return caretColor_; }
  void setInsertionPointColor(const HVColor& c) { caretColor_ = c; }
  // The font and colour of all text (and of what is typed next).
  HVRef<HVFont> font() const;
  void setFont(const HVRef<HVFont>& font);
  void setFont(const HVRef<HVFont>& font, const HVRange& range);
  HVColor textColor() const;
  void setTextColor(const HVColor& c);
  void setTextColor(const HVColor& c, const HVRange& range);

  // Selection: a start past the text is the text's end, a length past it is cut.
  HVRange selectedRange() const { return selection_; }
  void setSelectedRange(const HVRange& range);
  // What typed text gets: the attributes before the caret, or set here.
  const HVTextAttributes& typingAttributes() const { return typing_; }
  void setTypingAttributes(const HVTextAttributes& attrs) { typing_ = attrs; }

  // The delegate (not retained) is the object given; when it is an
  // HVTextViewDelegate it is asked and told.
  void setDelegate(HVObject* delegate) { delegate_ = HVWeak<HVObject>(delegate); }
  HVObject* delegate() const { return delegate_.get(); }

  // Editing: every change by the user passes shouldChangeTextInRange first
  // and didChangeText after.
  virtual bool shouldChangeTextInRange(const HVRange& range, const std::u16string& replacement);
  void didChangeText();
  // Replaces the range with the text in the typing attributes (when the
  // delegate agrees) and puts the caret after it; false when refused.
  bool replaceCharactersInRange(const HVRange& range, const std::u16string& text);

  // Responder.
  bool isFlipped() const override { return true; }
  bool isOpaque() const override { return drawsBackground_; }
  bool acceptsFirstResponder() const override { return selectable_; }
  bool becomeFirstResponder() override;
  // A field editor asks its delegate first.
  bool resignFirstResponder() override;
  void keyDown(HVEvent* e) override;
  void mouseDown(HVEvent* e) override;
  void mouseDragged(HVEvent* e) override;
  void insertText(const std::string& text) override;
  void doCommandBySelector(const HVSelector& sel) override;

  // Commands (the argument is the sender).
  void moveForward(HVObject*);
  void moveBackward(HVObject*);
  void moveForwardAndModifySelection(HVObject*);
  void moveBackwardAndModifySelection(HVObject*);
  void moveLeft(HVObject* s) { moveBackward(s); }
  void moveRight(HVObject* s) { moveForward(s); }
  void moveLeftAndModifySelection(HVObject* s) { moveBackwardAndModifySelection(s); }
  void moveRightAndModifySelection(HVObject* s) { moveForwardAndModifySelection(s); }
  void moveUp(HVObject*);
  void moveDown(HVObject*);
  void moveUpAndModifySelection(HVObject*);
  void moveDownAndModifySelection(HVObject*);
  void moveWordForward(HVObject*);
  void moveWordBackward(HVObject*);
  void moveWordForwardAndModifySelection(HVObject*);
  void moveWordBackwardAndModifySelection(HVObject*);
  void moveToBeginningOfLine(HVObject*);
  void moveToEndOfLine(HVObject*);
  void moveToBeginningOfLineAndModifySelection(HVObject*);
  void moveToEndOfLineAndModifySelection(HVObject*);
  void moveToBeginningOfDocument(HVObject*);
  void moveToEndOfDocument(HVObject*);
  void moveToBeginningOfDocumentAndModifySelection(HVObject*);
  void moveToEndOfDocumentAndModifySelection(HVObject*);
  void pageUp(HVObject*);
  void pageDown(HVObject*);
  void scrollToBeginningOfDocument(HVObject*);
  void scrollToEndOfDocument(HVObject*);
  void selectAll(HVObject*);
  void deleteBackward(HVObject*);
  void deleteForward(HVObject*);
  void deleteWordBackward(HVObject*);
  void deleteWordForward(HVObject*);
  void deleteToBeginningOfLine(HVObject*);
  void deleteToEndOfLine(HVObject*);
  void insertNewline(HVObject*);
  void insertNewlineIgnoringFieldEditor(HVObject*);
  void insertTab(HVObject*);
  void insertBacktab(HVObject*);
  void copy(HVObject*);
  void cut(HVObject*);
  void paste(HVObject*);
  void noop(HVObject*) {}
  // The font panel's change (the font manager's conversion) applied to the
  // fonts of the selection, or to the typing font at a caret; ignored when
  // the view does not use the font panel. Plain text changes as a whole.
  void changeFont(HVObject*);

  // Scrolls the enclosing clip view so the range shows.
  void scrollRangeToVisible(const HVRange& range);
  // Takes the size of the text within min and max size, in the resizable
  // directions (laid out only as far as needed: the height of what is not
  // laid out yet is estimated).
  void sizeToFit();

  void drawRect(const HVRect& rect) override;
  // Printing lays out all of the text and sizes the view to it; a printed
  // page ends above the line it would cut.
  void beginDocument() override;
  double adjustPageBottom(double top, double proposedBottom, double limit) override;
  void setFrame(const HVRect& frame) override;
  // The layout manager tells the view that its layout changed.
  void layoutDidChange(HVObject*);
  // Marks the lines of the characters for drawing (the whole width).
  void setNeedsDisplayForCharacterRange(const HVRange& range);
  void setNeedsDisplayInContainerRect(const HVRect& rect);

  // Index of the character a point of the view falls before.
  unsigned characterIndexForPoint(const HVPoint& viewPoint);

 private:
  void setUp();
  HVTextViewDelegate* textDelegate() const;
  void select(unsigned anchor, unsigned head);
  void moveTo(unsigned index, bool extend);
  unsigned wordForward(unsigned from) const;
  unsigned wordBackward(unsigned from) const;
  unsigned lineStart(unsigned index);
  unsigned lineEnd(unsigned index);
  unsigned verticalMove(unsigned index, double lines);
  unsigned caretPosition() const;
  void deleteRange(const HVRange& range);
  // A field edits one line: line breaks typed or pasted into a field
  // editor become spaces (insertNewlineIgnoringFieldEditor still breaks).
  std::u16string oneLineIfFieldEditor(std::u16string text) const;
  // A field editor's Return, Tab or Shift-Tab: the end, when the delegate agrees.
  void endEditingWithMovement(int movement);
  void updateTypingAttributes();
  HVPoint containerOrigin() const { return {inset_.width - textScroll_, inset_.height}; }

  HVRef<HVTextStorage> storage_;
  HVRef<HVLayoutManager> layoutManager_;
  HVRef<HVTextContainer> container_;
  HVWeak<HVObject> delegate_;
  HVRange selection_{0, 0};
  unsigned anchor_ = 0;
  HVTextAttributes typing_;
  bool editable_ = true, selectable_ = true, rich_ = true, fieldEditor_ = false;
  // A field editor between becoming first responder and the end; whether
  // the delegate heard of the first change yet.
  bool editing_ = false, editingBegun_ = false;
  bool usesFontPanel_ = true, usesRuler_ = false, rulerVisible_ = false;
  bool hResizable_ = false, vResizable_ = true, drawsBackground_ = true;
  HVSize minSize_{0, 0}, maxSize_{HVTextContainer::kLargeSize, HVTextContainer::kLargeSize};
  HVSize inset_{0, 0};
  // How far a field editor's line has slid left to show the caret.
  double textScroll_ = 0;
  HVColor background_ = HVColor::whiteColor();
  HVColor caretColor_ = HVColor::blackColor();
};
