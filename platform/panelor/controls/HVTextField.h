// HVTextField: a one-line text control. Editable fields take key input
// while first responder: typed text goes in at the caret, the standard
// move and delete commands work, Return ends editing and sends the action,
// Tab and Shift-Tab end editing and move to the next and previous key view
// (the delegate, an HVTextFieldDelegate, hears changes and the end).
#pragma once

#include <string>

#include "panelor/controls/HVControl.h"
#include "panelor/controls/HVTextFieldCell.h"

class HVTextField;

class HVTextFieldDelegate {
 public:
  virtual ~HVTextFieldDelegate() = default;
  virtual void controlTextDidBeginEditing(HVTextField*) {}
  virtual void controlTextDidChange(HVTextField*) {}
  // False keeps the field editing (the text stays as typed).
  virtual bool controlTextShouldEndEditing(HVTextField*) { return true; }
  virtual void controlTextDidEndEditing(HVTextField*) {}
};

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

  // The field shown while editing: the string value unless editing.
  bool isEditing() const { return editing_; }
  std::string stringValue() const { return editing_ ? text_ : HVControl::stringValue(); }
  void setStringValue(const std::string& s) override;
  // Caret as a byte offset into the UTF-8 text, always at a character start.
  std::size_t caretLocation() const { return caret_; }
  void selectText(HVObject* sender);
  // Ends editing; false when the delegate refused.
  bool endEditing();
  // Enlarges or shrinks the field to its text (one line, the bezel kept).
  void sizeToFit() override;

  bool acceptsFirstResponder() const override { return isEnabled() && isSelectable(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void mouseDown(HVEvent* e) override;
  void keyDown(HVEvent* e) override;
  void insertText(const std::string& text) override;
  void doCommandBySelector(const HVSelector& sel) override;
  void drawRect(const HVRect& rect) override;

 private:
  HVTextFieldDelegate* textDelegate() const { return dynamic_cast<HVTextFieldDelegate*>(delegate_.get()); }
  void changed();
  std::size_t previousCharacter(std::size_t at) const;
  std::size_t nextCharacter(std::size_t at) const;
  void moveKeyView(HVView* to);

  HVWeak<HVObject> delegate_;
  HVWeak<HVView> nextKey_;
  HVWeak<HVView> previousKey_;
  bool editing_ = false;
  bool ending_ = false;
  std::string text_;
  std::size_t caret_ = 0;
};
