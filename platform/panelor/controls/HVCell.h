// HVCell: the drawing and value part of a control. A control holds one cell
// (a matrix, browser column or table many) and asks it to draw in a frame,
// to show a highlight and for the size it needs. Cells hold a text, image or
// nothing, a state, a font and an alignment; action cells add target/action.
#pragma once

#include <string>

#include "dps/HVColor.h"
#include "dps/HVFont.h"
#include "dps/HVImage.h"
#include "panelor/HVView.h"
#include "panelor/text/HVParagraphStyle.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVGeometry.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVSelector.h"

class HVEvent;
class HVTextView;

enum class HVCellType { Null, Text, Image };

inline constexpr int HVMixedState = -1;
inline constexpr int HVOffState = 0;
inline constexpr int HVOnState = 1;

class HVCell : public HVObject {
  HV_CLASS(HVCell, HVObject)
 public:
  HVCell();
  explicit HVCell(const std::string& text);
  explicit HVCell(HVRef<HVImage> image);
  // A new cell of the same class with the same settings (matrix prototypes).
  HVRef<HVCell> copyCell() const;
  // Copies the settings of `other` (subclasses add theirs, then call up).
  virtual void takeSettingsFrom(const HVCell& other);

  HVCellType type() const { return type_; }
  void setType(HVCellType t) { type_ = t; }

  // --- Value ----------------------------------------------------------------
  virtual std::string stringValue() const { return string_; }
  virtual void setStringValue(const std::string& s);
  int intValue() const;
  void setIntValue(int v);
  double doubleValue() const;
  void setDoubleValue(double v);
  HVRef<HVObject> representedObject() const { return represented_; }
  void setRepresentedObject(HVRef<HVObject> o) { represented_ = std::move(o); }
  // The title of text cells is their string value.
  virtual std::string title() const { return stringValue(); }
  virtual void setTitle(const std::string& t) { setStringValue(t); }

  const HVRef<HVImage>& image() const { return image_; }
  virtual void setImage(HVRef<HVImage> image);

  // --- State ----------------------------------------------------------------
  int state() const { return state_; }
  virtual void setState(int s);
  bool allowsMixedState() const { return allowsMixed_; }
  void setAllowsMixedState(bool f) { allowsMixed_ = f; }
  // Off → on → (mixed →) off.
  virtual int nextState() const;
  void setNextState() { setState(nextState()); }

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool f) { enabled_ = f; }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool f) { highlighted_ = f; }
  bool isBordered() const { return bordered_; }
  void setBordered(bool f) { bordered_ = f; }
  bool isBezeled() const { return bezeled_; }
  void setBezeled(bool f) { bezeled_ = f; }
  bool isEditable() const { return editable_; }
  void setEditable(bool f);
  bool isSelectable() const { return selectable_ || editable_; }
  void setSelectable(bool f) { selectable_ = f; }
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool f) { continuous_ = f; }
  bool wraps() const { return wraps_; }
  void setWraps(bool f) { wraps_ = f; }

  const HVRef<HVFont>& font() const { return font_; }
  void setFont(HVRef<HVFont> f);
  HVTextAlignment alignment() const { return alignment_; }
  void setAlignment(HVTextAlignment a) { alignment_ = a; }
  // Integer form for interface files: 0 left, 1 right, 2 centre, 3 justified, 4 natural.
  void setAlignmentNumber(int a) { alignment_ = static_cast<HVTextAlignment>(a < 0 || a > 4 ? 4 : a); }

  // --- Target and action (only action cells keep them) ------------------------
  virtual HVObject* target() const { return nullptr; }
  virtual void setTarget(HVObject*) {}
  virtual HVSelector action() const { return HVSelector(); }
  virtual void setAction(const HVSelector&) {}
  void setActionName(const std::string& a) { setAction(HVSelector(a)); }
  virtual int tag() const { return -1; }
  virtual void setTag(int) {}

  // The view the cell last drew in (not owned).
  HVView* controlView() const { return controlView_.get(); }
  void setControlView(HVView* v) { controlView_ = v; }

  // --- Drawing --------------------------------------------------------------
  // Border or bezel, then the interior; `view` is focused.
  virtual void drawWithFrame(const HVRect& frame, HVView* view);
  virtual void drawInteriorWithFrame(const HVRect& frame, HVView* view);
  virtual void highlight(bool flag, const HVRect& frame, HVView* view);
  // The size the cell needs to show its contents inside `bounds` (text
  // cells wrap to the bounds' width when they wrap).
  virtual HVSize cellSizeForBounds(const HVRect& bounds) const;
  HVSize cellSize() const { return cellSizeForBounds(HVMakeRect(0, 0, 1e6, 1e6)); }
  // The part of `frame` inside the border or bezel; the title's rect.
  virtual HVRect drawingRectForBounds(const HVRect& frame) const;
  virtual HVRect titleRectForBounds(const HVRect& frame) const { return drawingRectForBounds(frame); }
  virtual HVRect imageRectForBounds(const HVRect& frame) const { return drawingRectForBounds(frame); }

  // Mouse tracking: a mouse-down in `frame` of `view`. Follows the mouse
  // until it goes up (or leaves the frame, when `untilMouseUp` is false);
  // answers whether it went up inside. Continuous cells send their action
  // on every drag.
  virtual bool trackMouse(HVEvent* event, const HVRect& frame, HVView* view, bool untilMouseUp);
  virtual bool startTrackingAt(const HVPoint&, HVView*) { return isContinuous(); }
  virtual bool continueTracking(const HVPoint& last, const HVPoint& current, HVView*) { return isContinuous(); }
  virtual void stopTracking(const HVPoint& last, const HVPoint& stop, HVView* view, bool mouseIsUp) {}

  // Clicking (or a key equivalent) changes the state of cells that keep one.
  virtual void performClick(HVObject* sender);

  // --- Editing through a field editor ---------------------------------------------
  // Gives the editor the cell's font, alignment and colours, one clipped
  // line, and lets it change the text only when the cell is editable.
  // Subclasses adjust the editor after calling up; answers the editor.
  virtual HVTextView* setUpFieldEditorAttributes(HVTextView* editor);
  // Puts the editor in `view` over `rect` (the part of the cell the text
  // shows in) with the cell's text and `delegate`, makes it the window's
  // first responder and selects `selection`. False when the window refused.
  bool selectWithFrame(const HVRect& rect, HVView* view, HVTextView* editor, HVObject* delegate,
                       const HVRange& selection);
  // As selectWithFrame, with the caret where the mouse-down `event` fell.
  bool editWithFrame(const HVRect& rect, HVView* view, HVTextView* editor, HVObject* delegate, HVEvent* event);
  // Takes the editor out of the view it edited in and forgets its delegate;
  // the text is the caller's to keep.
  void endEditing(HVTextView* editor);

  std::string description() const override;

 protected:
  // Draws `text` in `rect` with the cell's font and alignment, vertically centred.
  void drawText(const std::string& text, const HVRect& rect, const HVColor& color) const;

 private:
  HVCellType type_ = HVCellType::Text;
  std::string string_;
  HVRef<HVImage> image_;
  HVRef<HVObject> represented_;
  HVRef<HVFont> font_;
  HVTextAlignment alignment_ = HVTextAlignment::Left;
  HVWeak<HVView> controlView_;
  int state_ = HVOffState;
  bool allowsMixed_ = false;
  bool enabled_ = true;
  bool highlighted_ = false;
  bool bordered_ = false;
  bool bezeled_ = false;
  bool editable_ = false;
  bool selectable_ = false;
  bool continuous_ = false;
  bool wraps_ = false;
};

// Draws the layer's raised bezel (light top-left, dark bottom-right) or,
// pressed, the sunken one; used by buttons, scrollers and sliders.
void HVDrawBezel(const HVRect& r, bool pressed, bool flipped);
// A sunken white frame (text fields, lists).
void HVDrawWhiteBezel(const HVRect& r, bool flipped);
// The light grey that controls are filled with.
HVColor HVControlColor();
