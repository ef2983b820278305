/*
 * Runs a single-line style of text entry on top of a shared field editor, with the look and the
 * flags kept in the field's cell. Becoming first responder starts the editing, after which text,
 * clicks and selection go to the editor while it is open. When editing ends, didEndEditing decides
 * by the movement: Return sends the action or is offered as a key equivalent, and Tab and Backtab
 * walk the key view links. Those links are set in pairs by setNextKeyView.
 */
#include "panelor/controls/HVTextField.h"

#include <algorithm>

#include "panelor/HVEvent.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVString.h"

HV_CLASS_DEFINE(HVTextField,
                {"setEditable:", HVMethodOf(&HVTextField::setEditable)},
                {"isEditable", HVMethodOf(&HVTextField::isEditable)},
                {"setSelectable:", HVMethodOf(&HVTextField::setSelectable)},
                {"setBezeled:", HVMethodOf(&HVTextField::setBezeled)},
                {"setBordered:", HVMethodOf(&HVTextField::setBordered)},
                {"setDrawsBackground:", HVMethodOf(&HVTextField::setDrawsBackground)},
                {"setPlaceholder:", HVMethodOf(&HVTextField::setPlaceholder)},
                {"setDelegate:", HVMethodOf(&HVTextField::setDelegate)},
                {"setNextKeyView:", HVMethodOf(&HVTextField::setNextKeyView)},
                {"selectText:", HVMethodOf(&HVTextField::selectText)})

HVTextField::HVTextField() : HVTextField(HVRect{}) {}
HVTextField::HVTextField(const HVRect& frame) : HVControl(frame) {}

HVTextFieldCell* HVTextField::textFieldCell() const {
  (void)tag();
  // Gives null when the cell is of another kind. The setters below then change nothing, and
  // isEditable and isSelectable answer false.
  return dynamic_cast<HVTextFieldCell*>(cell());
}

bool HVTextField::isEditable() const { return textFieldCell() && textFieldCell()->isEditable(); }
void HVTextField::setEditable(bool f) {
  if (auto* c = textFieldCell()) c->setEditable(f);
}
bool HVTextField::isSelectable() const { return textFieldCell() && textFieldCell()->isSelectable(); }
void HVTextField::setSelectable(bool f) {
  if (auto* c = textFieldCell()) c->setSelectable(f);
}
void HVTextField::setBezeled(bool f) {
  if (auto* c = textFieldCell()) c->setBezeled(f);
  setNeedsDisplay(true);
}
void HVTextField::setBordered(bool f) {
  if (auto* c = textFieldCell()) c->setBordered(f);
  setNeedsDisplay(true);
}
void HVTextField::setDrawsBackground(bool f) {
  if (auto* c = textFieldCell()) c->setDrawsBackground(f);
  setNeedsDisplay(true);
}
void HVTextField::setBackgroundColor(const HVColor& col) {
  if (auto* c = textFieldCell()) c->setBackgroundColor(col);
  setNeedsDisplay(true);
}
void HVTextField::setTextColor(const HVColor& col) {
  if (auto* c = textFieldCell()) c->setTextColor(col);
  setNeedsDisplay(true);
}
void HVTextField::setPlaceholder(const std::string& p) {
  if (auto* c = textFieldCell()) c->setPlaceholder(p);
  setNeedsDisplay(true);
}

void HVTextField::setNextKeyView(HVView* v) {
  nextKey_ = v;
  // The link back is made here too: after a.setNextKeyView(b), Backtab in b returns to a. A view
  // that is not a text field gets no link back.
  if (auto* t = dynamic_cast<HVTextField*>(v)) t->previousKey_ = this;
}

std::string HVTextField::stringValue() const {
  // During editing the newest text is in the editor, so it is read from there in place of the
  // value held by the cell.
  if (HVTextView* editor = currentEditor()) return HVUTF8FromUTF16(editor->string());
  return HVControl::stringValue();
}

void HVTextField::setStringValue(const std::string& s) {
  HVControl::setStringValue(s);
  if (HVTextView* editor = currentEditor()) {
    // An open editor has its own copy of the text and would go on showing the old one, so it is
    // updated as well, with the caret at the end.
    editor->setString(s);
    editor->setSelectedRange({editor->textLength(), 0});
  }
}

bool HVTextField::startEditing(const HVRange& selection) {
  HVTextFieldCell* c = textFieldCell();
  return c && editCell(c, c->drawingRectForBounds(bounds()), selection);
}

void HVTextField::selectText(HVObject*) {
  // With an editor already open, its text is simply selected; starting again would not be needed.
  if (HVTextView* editor = currentEditor()) {
    editor->selectAll(this);
    return;
  }
  if (!window() || !acceptsFirstResponder()) return;
  // Becoming first responder starts the editing with all selected; when
  // the field already is, it starts here.
  if (window()->firstResponder() == this) startEditing({0, HVNotFound});
  else window()->makeFirstResponder(this);
}

bool HVTextField::becomeFirstResponder() {
  // The field editor takes over as first responder; without one the field
  // stays first responder and takes no text.
  startEditing({0, HVNotFound});
  return true;
}

HVView* HVTextField::hitTest(const HVPoint& point) {
  HVView* hit = HVControl::hitTest(point);
  // A hit on the field itself is passed to the editor, so clicks place the caret in the text. Hits
  // on other views stay as they are.
  if (hit == this)
    if (HVTextView* editor = currentEditor()) return editor;
  return hit;
}

void HVTextField::mouseDown(HVEvent* e) {
  // The window made the field first responder before this (which started
  // the editing) unless the editing elsewhere would not end.
  if (HVTextView* editor = currentEditor()) HVRef<HVTextView>(editor)->mouseDown(e);
}

void HVTextField::moveKeyView(HVView* to) {
  HVWindow* w = window();
  if (!w) return;
  // The focus moves only to a view in the same window that accepts it. For a null or unsuitable
  // view nothing happens, and no further view along the chain is tried.
  if (to && to->window() == w && to->acceptsFirstResponder()) w->makeFirstResponder(to);
}

void HVTextField::didEndEditing(HVCell*, int movement) {
  switch (movement) {
    case HVTextViewDelegate::Return: {
      // A field without an action of its own leaves Return to the window's
      // default button.
      HVRef<HVTextField> hold(this);
      if (action().empty()) {
        // If something takes the key, the field doesn't go back to editing; if nothing does, it
        // carries on below as after an action.
        if (HVOfferKeyAsKeyEquivalent()) break;
      } else {
        sendAction(action(), target());
      }
      // The field goes on editing, the caret at the end, unless the action
      // gave the keys to someone else.
      HVWindow* w = window();
      // The window being its own first responder means that no view has claimed the keys. Taking
      // them back opens the editor with all its text selected through becomeFirstResponder, so the
      // caret has to be set afterwards.
      if (w && w->firstResponder() == w && acceptsFirstResponder() && w->makeFirstResponder(this))
        if (HVTextView* editor = currentEditor()) editor->setSelectedRange({editor->textLength(), 0});
      break;
    }
    case HVTextViewDelegate::Tab: moveKeyView(nextKeyView()); break;
    case HVTextViewDelegate::Backtab: moveKeyView(previousKeyView()); break;
    default: break;
  }
}

void HVTextField::sizeToFit() {
  HVSize s = textFieldCell()->cellSize();
  // An empty text could give a width close to zero; a cell size 3 wide becomes 8, which leaves the
  // field something to show and click.
  s.width = std::max(s.width, 8.0);
  setFrameSize(s);
  setNeedsDisplay(true);
}
