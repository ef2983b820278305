// HVControl: a view that shows a cell and sends its action to its target
// when the user works it. Buttons, text fields, sliders, pop-up buttons,
// scrollers, matrices and browsers derive from it; value, font, alignment,
// target, action and tag are those of its cell.
#pragma once

#include <string>

#include "panelor/HVView.h"
#include "panelor/controls/HVCell.h"
#include "panelor/text/view/HVTextView.h"

class HVControl;

// What a control whose text is edited tells its delegate (text fields,
// forms and tables pass their delegate on); every member is optional.
class HVControlTextDelegate {
 public:
  virtual ~HVControlTextDelegate() = default;
  virtual void controlTextDidBeginEditing(HVControl*, HVTextView* fieldEditor) {}
  virtual void controlTextDidChange(HVControl*, HVTextView* fieldEditor) {}
  // False keeps the editing going (the text stays as typed).
  virtual bool controlTextShouldEndEditing(HVControl*, HVTextView* fieldEditor) { return true; }
  virtual void controlTextDidEndEditing(HVControl*, HVTextView* fieldEditor) {}
};

// Posted by the control being edited, with the editor under "HVFieldEditor".
inline constexpr const char* HVControlTextDidBeginEditingNotification = "HVControlTextDidBeginEditingNotification";
inline constexpr const char* HVControlTextDidChangeNotification = "HVControlTextDidChangeNotification";
inline constexpr const char* HVControlTextDidEndEditingNotification = "HVControlTextDidEndEditingNotification";

class HVControl : public HVView, public HVTextViewDelegate {
  HV_CLASS(HVControl, HVView)
 public:
  HVControl();
  explicit HVControl(const HVRect& frame);

  // The cell class a new control of this class gets (HVActionCell here).
  virtual HVRef<HVCell> makeCell() const;

  HVCell* cell() const { return cell_.get(); }
  void setCell(HVRef<HVCell> cell);
  // The cell an action comes from (a matrix answers its selected one).
  virtual HVCell* selectedCell() const { return cell_.get(); }
  int selectedTag() const;

  // --- Value (the selected cell's) -------------------------------------------
  std::string stringValue() const;
  virtual void setStringValue(const std::string& s);
  int intValue() const;
  void setIntValue(int v);
  double doubleValue() const;
  virtual void setDoubleValue(double v);
  // The selected cell's state.
  int state() const;
  void setState(int s);

  // --- Cell settings -----------------------------------------------------------
  bool isEnabled() const;
  virtual void setEnabled(bool f);
  HVRef<HVFont> font() const;
  void setFont(HVRef<HVFont> f);
  HVTextAlignment alignment() const;
  void setAlignment(HVTextAlignment a);
  void setAlignmentNumber(int a);
  bool isContinuous() const;
  void setContinuous(bool f);
  bool ignoresMultiClick() const { return ignoresMultiClick_; }
  void setIgnoresMultiClick(bool f) { ignoresMultiClick_ = f; }

  // --- Target and action ----------------------------------------------------------
  HVObject* target() const;
  void setTarget(HVObject* t);
  HVSelector action() const;
  void setAction(const HVSelector& a);
  void setActionName(const std::string& a) { setAction(HVSelector(a)); }
  int tag() const override;
  void setTag(int t);
  // Through the application (a null target: the responder chain); false
  // when nobody answered or there is no action.
  bool sendAction(const HVSelector& action, HVObject* target);
  // As if clicked: the cell's next state, then the action.
  virtual void performClick(HVObject* sender);

  // --- Size ---------------------------------------------------------------------------
  virtual void sizeToFit();
  // Redraws the cell (after its value changed behind the control's back).
  void updateCell(HVCell* cell);
  void drawCell(HVCell* cell) { updateCell(cell); }

  // --- Editing through the window's field editor --------------------------------------
  // The field editor while one of the control's cells is edited, and that cell.
  HVTextView* currentEditor() const { return editedCell_ ? editor_.get() : nullptr; }
  HVCell* editedCell() const { return editedCell_.get(); }
  // Puts the edited text into the cell; editing goes on.
  void validateEditing();
  // Ends editing without keeping the text and without asking the delegate.
  void abortEditing();
  // Escape while editing puts the cell's text back into the editor.
  bool tryToPerform(const HVSelector& action, const HVValue& arg) override;

  // The field editor's delegate is the control being edited.
  void textDidBeginEditing(HVTextView& editor) override;
  void textDidChange(HVTextView& editor) override;
  bool textShouldEndEditing(HVTextView& editor) override;
  void textDidEndEditing(HVTextView& editor, int movement) override;

  // --- View ---------------------------------------------------------------------------
  void drawRect(const HVRect& rect) override;
  void mouseDown(HVEvent* e) override;
  bool acceptsFirstMouse(HVEvent*) override { return true; }

 protected:
  // Value changes redraw; subclasses with several cells use it too.
  void valueChanged() { setNeedsDisplay(true); }
  // Edits `cell` in the window's field editor over `rect` (in this view),
  // with `selection` chosen, or the caret at the mouse-down `event`. False
  // when there is no editor or the editing under way would not end.
  bool editCell(HVCell* cell, const HVRect& rect, const HVRange& selection, HVEvent* event = nullptr);
  // Who hears of the editing (an HVControlTextDelegate); none here.
  virtual HVObject* editingDelegate() const { return nullptr; }
  // Editing ended (the text is in the cell, the delegate told) by Return,
  // Tab, Shift-Tab or another responder (HVTextViewDelegate::Movement).
  virtual void didEndEditing(HVCell* cell, int movement) {}

 private:
  void notifyEditing(const char* notification, HVTextView* editor,
                     void (HVControlTextDelegate::*call)(HVControl*, HVTextView*));

  HVRef<HVCell> cell_;
  bool ignoresMultiClick_ = false;
  HVRef<HVCell> editedCell_;
  HVWeak<HVTextView> editor_;
};
