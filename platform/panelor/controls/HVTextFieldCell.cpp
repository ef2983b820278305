/*
 * Paints a text cell from the back forwards: bezel or border, then background, then one line of
 * text, which is the value or the grey placeholder. The colours live in the cell, so the same
 * settings serve drawing and the field editor that covers the text during editing. Copying
 * settings from another cell carries them along.
 */
#include "panelor/controls/HVTextFieldCell.h"

#include "dps/HVGraphicsContext.h"
#include "panelor/HVView.h"
#include "panelor/text/view/HVTextView.h"

HV_CLASS_DEFINE(HVTextFieldCell,
                {"setDrawsBackground:", HVMethodOf(&HVTextFieldCell::setDrawsBackground)},
                {"setPlaceholder:", HVMethodOf(&HVTextFieldCell::setPlaceholder)})

HVTextFieldCell::HVTextFieldCell() { setType(HVCellType::Text); }
HVTextFieldCell::HVTextFieldCell(const std::string& text) : HVTextFieldCell() { setStringValue(text); }

void HVTextFieldCell::takeSettingsFrom(const HVCell& other) {
  HVActionCell::takeSettingsFrom(other);
  // A cell of another class has none of these four settings, so this cell keeps its own.
  if (auto* t = dynamic_cast<const HVTextFieldCell*>(&other)) {
    drawsBackground_ = t->drawsBackground_;
    background_ = t->background_;
    textColor_ = t->textColor_;
    placeholder_ = t->placeholder_;
  }
}

void HVTextFieldCell::drawWithFrame(const HVRect& frame, HVView* view) {
  setControlView(view);
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  // A bezel wins over a border: a cell with both set gets no black line.
  if (isBezeled()) {
    HVDrawWhiteBezel(frame, view && view->isFlipped());
    if (drawsBackground_ && !(background_ == HVColor::whiteColor())) {
      ctx.setColor(background_);
      // The fill comes after the bezel, inset so as not to cover its outer edge: a 100 by 22 frame
      // is filled over 98 by 20.
      ctx.rectFill(HVInsetRect(frame, 1, 1));
    }
  } else {
    if (drawsBackground_) {
      ctx.setColor(background_);
      ctx.rectFill(frame);
    }
    if (isBordered()) {
      ctx.setColor(HVColor::blackColor());
      // A stroke is centred on its path, so half a point inwards keeps a one-point line inside the
      // frame.
      ctx.rectStroke(HVInsetRect(frame, 0.5, 0.5));
    }
  }
  drawInteriorWithFrame(frame, view);
}

void HVTextFieldCell::drawInteriorWithFrame(const HVRect& frame, HVView* view) {
  HVRect r = drawingRectForBounds(frame);
  if (stringValue().empty() && !placeholder_.empty())
    drawText(placeholder_, r, HVColor::grayColor());
  else
    drawText(stringValue(), r, isEnabled() ? textColor_ : HVColor::darkGrayColor());
}

HVTextView* HVTextFieldCell::setUpFieldEditorAttributes(HVTextView* editor) {
  HVActionCell::setUpFieldEditorAttributes(editor);
  editor->setTextColor(textColor_);
  // The editor covers the text: it shows what the field would show under it.
  editor->setBackgroundColor(drawsBackground_ ? background_ : isBezeled() ? HVColor::whiteColor() : HVControlColor());
  return editor;
}
