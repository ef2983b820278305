#include "panelor/controls/HVTextField.h"

#include <cmath>

#include "panelor/HVEvent.h"
#include "panelor/HVWindow.h"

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
  if (auto* t = dynamic_cast<HVTextField*>(v)) t->previousKey_ = this;
}

void HVTextField::setStringValue(const std::string& s) {
  HVControl::setStringValue(s);
  if (editing_) {
    text_ = s;
    caret_ = text_.size();
  }
}

void HVTextField::selectText(HVObject*) {
  if (window()) window()->makeFirstResponder(this);
}

bool HVTextField::becomeFirstResponder() {
  if (!isEditable()) return true;
  editing_ = true;
  text_ = HVControl::stringValue();
  caret_ = text_.size();
  if (auto* c = textFieldCell()) c->setEditingText(&text_, caret_);
  setNeedsDisplay(true);
  if (auto* d = textDelegate()) d->controlTextDidBeginEditing(this);
  return true;
}

bool HVTextField::resignFirstResponder() {
  if (!editing_) return true;
  return endEditing();
}

bool HVTextField::endEditing() {
  if (!editing_ || ending_) return true;
  if (auto* d = textDelegate())
    if (!d->controlTextShouldEndEditing(this)) return false;
  ending_ = true;
  editing_ = false;
  if (auto* c = textFieldCell()) {
    c->setEditingText(nullptr, 0);
    c->setStringValue(text_);
  }
  setNeedsDisplay(true);
  if (auto* d = textDelegate()) d->controlTextDidEndEditing(this);
  ending_ = false;
  return true;
}

void HVTextField::changed() {
  if (auto* c = textFieldCell()) c->setEditingText(&text_, caret_);
  setNeedsDisplay(true);
  if (auto* d = textDelegate()) d->controlTextDidChange(this);
}

std::size_t HVTextField::previousCharacter(std::size_t at) const {
  if (at == 0) return 0;
  --at;
  while (at > 0 && (static_cast<unsigned char>(text_[at]) & 0xC0) == 0x80) --at;
  return at;
}
std::size_t HVTextField::nextCharacter(std::size_t at) const {
  if (at >= text_.size()) return text_.size();
  ++at;
  while (at < text_.size() && (static_cast<unsigned char>(text_[at]) & 0xC0) == 0x80) ++at;
  return at;
}

void HVTextField::mouseDown(HVEvent* e) {
  if (!isEnabled() || !isSelectable()) return;
  HVWindow* w = window();
  if (!w) return;
  if (w->firstResponder() != this) w->makeFirstResponder(this);
  if (!editing_) return;
  // Caret to the character boundary nearest the click.
  HVPoint p = convertPointFromView(e->locationInWindow(), nullptr);
  HVRect r = textFieldCell()->drawingRectForBounds(bounds());
  double x = p.x - r.origin.x - 2;
  std::size_t best = 0;
  double bestDist = std::fabs(x);
  for (std::size_t i = nextCharacter(0); i <= text_.size(); i = nextCharacter(i)) {
    double d = std::fabs(font()->widthOfString(text_.substr(0, i)) - x);
    if (d < bestDist) bestDist = d, best = i;
    if (i == text_.size()) break;
  }
  caret_ = best;
  if (auto* c = textFieldCell()) c->setEditingText(&text_, caret_);
  setNeedsDisplay(true);
}

void HVTextField::keyDown(HVEvent* e) {
  if (!editing_) {
    HVControl::keyDown(e);
    return;
  }
  interpretKeyEvents({HVRef<HVEvent>(e)});
}

void HVTextField::insertText(const std::string& text) {
  if (!editing_) {
    HVControl::insertText(text);
    return;
  }
  // A field is one line: line breaks typed or pasted become spaces.
  std::string clean = text;
  for (char& c : clean)
    if (c == '\n' || c == '\r') c = ' ';
  text_.insert(caret_, clean);
  caret_ += clean.size();
  changed();
}

void HVTextField::moveKeyView(HVView* to) {
  if (to && window() && to->acceptsFirstResponder()) window()->makeFirstResponder(to);
  else if (window()) window()->makeFirstResponder(nullptr);
}

void HVTextField::doCommandBySelector(const HVSelector& sel) {
  if (!editing_) {
    HVControl::doCommandBySelector(sel);
    return;
  }
  HVRef<HVTextField> hold(this);
  const std::string& s = sel.name();
  if (s == "deleteBackward:") {
    if (caret_ == 0) return;
    std::size_t from = previousCharacter(caret_);
    text_.erase(from, caret_ - from);
    caret_ = from;
    changed();
  } else if (s == "deleteForward:") {
    if (caret_ >= text_.size()) return;
    text_.erase(caret_, nextCharacter(caret_) - caret_);
    changed();
  } else if (s == "moveLeft:" || s == "moveBackward:") {
    caret_ = previousCharacter(caret_);
    changed();
  } else if (s == "moveRight:" || s == "moveForward:") {
    caret_ = nextCharacter(caret_);
    changed();
  } else if (s == "moveToBeginningOfLine:" || s == "moveToBeginningOfParagraph:" || s == "moveUp:") {
    caret_ = 0;
    changed();
  } else if (s == "moveToEndOfLine:" || s == "moveToEndOfParagraph:" || s == "moveDown:") {
    caret_ = text_.size();
    changed();
  } else if (s == "deleteToEndOfLine:" || s == "deleteToEndOfParagraph:") {
    text_.erase(caret_);
    changed();
  } else if (s == "insertNewline:" || s == "insertNewlineIgnoringFieldEditor:") {
    // Return: the text is taken and the action sent; the field keeps editing.
    if (auto* c = textFieldCell()) c->setStringValue(text_);
    sendAction(action(), target());
  } else if (s == "insertTab:") {
    if (endEditing()) moveKeyView(nextKeyView());
  } else if (s == "insertBacktab:") {
    if (endEditing()) moveKeyView(previousKeyView());
  } else if (s == "cancelOperation:" || s == "cancel:") {
    text_ = HVControl::stringValue();
    caret_ = text_.size();
    changed();
  } else if (s == "noop:") {
  } else {
    HVControl::doCommandBySelector(sel);
  }
}

void HVTextField::sizeToFit() {
  HVSize s = textFieldCell()->cellSize();
  s.width = std::max(s.width, 8.0);
  setFrameSize(s);
  setNeedsDisplay(true);
}

void HVTextField::drawRect(const HVRect& rect) {
  if (auto* c = textFieldCell()) c->setEditingText(editing_ ? &text_ : nullptr, caret_);
  HVControl::drawRect(rect);
}
