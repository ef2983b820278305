// HVTextField: a one-line text control, a label or an editable field.
// Selectable fields edit through the window's field editor while first
// responder: clicking or tabbing in puts the editor over the text; Return
// ends editing and sends the action, Tab and Shift-Tab end it and move to
// the next and previous key view. The delegate (an HVControlTextDelegate)
// hears begin, change and end and may refuse the end.
#pragma once

#include <string>

#include "panelor/controls/HVControl.h"
#include "panelor/controls/HVTextFieldCell.h"

class HVTextField : public HVControl {
  HV_CLASS(HVTextField, HVControl)
 public:
  HVTextField();
  explicit HVTextField(const HVRect& frame);
  HVRef<HVCell> makeCell() const override { return HVMake<HVTextFieldCell>(); }
  HVTextFieldCell* textFieldCell() const;

  bool isEditable() const;
  void setEditable(bool f);
  bool isSelectable() const;
  void setSelectable(bool f);
  void setBezeled(bool f);
  void setBordered(bool f);
  void setDrawsBackground(bool f);
  void setBackgroundColor(const HVColor& c);
  void setTextColor(const HVColor& c);
  void setPlaceholder(const std::string& p);

  HVObject* delegate() const { return delegate_.get(); }
  void setDelegate(HVObject* d) { delegate_ = d; }
  // Where Tab and Shift-Tab go (not owned).
  HVView* nextKeyView() const { return nextKey_.get(); }
  void setNextKeyView(HVView* v);
  HVView* previousKeyView() const { return previousKey_.get(); }

  // While editing, the text as typed so far; setting it replaces that text.
  bool isEditing() const { return currentEditor() != nullptr; }
  std::string stringValue() const;
  void setStringValue(const std::string& s) override;
  // Selects the whole text, starting editing when the field is not yet.
  void selectText(HVObject* sender);
  // Enlarges or shrinks the field to its text (one line, the bezel kept).
  void sizeToFit() override;

  bool acceptsFirstResponder() const override { return isEnabled() && isSelectable(); }
  bool becomeFirstResponder() override;
  // While editing, clicks anywhere in the field go to the editor.
  HVView* hitTest(const HVPoint& point) override;
  void mouseDown(HVEvent* e) override;

 protected:
  HVObject* editingDelegate() const override { return delegate_.get(); }
  void didEndEditing(HVCell* cell, int movement) override;

 private:
  bool startEditing(const HVRange& selection);
  void moveKeyView(HVView* to);

  HVWeak<HVObject> delegate_;
  HVWeak<HVView> nextKey_;
  HVWeak<HVView> previousKey_;
};
