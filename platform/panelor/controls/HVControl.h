// HVControl: a view that shows a cell and sends its action to its target
// when the user works it. Buttons, text fields, sliders, pop-up buttons,
// scrollers, matrices and browsers derive from it; value, font, alignment,
// target, action and tag are those of its cell.
#pragma once

#include <string>

#include "panelor/HVView.h"
#include "panelor/controls/HVCell.h"

class HVControl : public HVView {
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

  // --- View ---------------------------------------------------------------------------
  void drawRect(const HVRect& rect) override;
  void mouseDown(HVEvent* e) override;
  bool acceptsFirstMouse(HVEvent*) override { return true; }

 protected:
  // Value changes redraw; subclasses with several cells use it too.
  void valueChanged() { setNeedsDisplay(true); }

 private:
  HVRef<HVCell> cell_;
  bool ignoresMultiClick_ = false;
};
