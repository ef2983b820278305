// Popup: stepper buttons for a numeric field that appear while the mouse
// is over them (the indentation preferences), or always when the default
// "persistentIndentationPopups" is true. Every popup is in one list so
// that showing one hides the others.
#pragma once

#include <vector>

#include "panelor/HVView.h"
#include "panelor/controls/HVCell.h"

class Popup : public HVView {
  HV_CLASS(Popup, HVView)
 public:
  using HVView::HVView;
  ~Popup() override;

  static void newInstance(Popup* p);
  static void delInstance(Popup* p);
  static const std::vector<HVWeak<Popup>>& instances();
  // Unless the buttons are persistent, every popup puts (removes) its hover rect.
  static void installTrackingRects();
  static void deinstallTrackingRects();

  void awakeFromGxf();
  void installTrackingRect();
  void deinstallTrackingRect();
  void mouseEntered(HVEvent* e) override;
  void mouseExited(HVEvent* e) override;

  // Shows or hides the buttons view (the first subview).
  void setVisible(bool flag);
  bool isVisible() const { return !cache_; }
  void setButtons(HVRef<HVView> buttons);
  // The cell whose integer value the buttons step (not owned).
  HVCell* target() const { return target_.get(); }
  void setTarget(HVCell* c) { target_ = c; }
  void increment(HVObject* sender);
  void decrement(HVObject* sender);
  int trackingTag() const { return trackingTag_; }

  void drawRect(const HVRect& rect) override;

 private:
  void step(int by);

  HVRef<HVView> cache_;
  HVWeak<HVCell> target_;
  int trackingTag_ = 0;
};
