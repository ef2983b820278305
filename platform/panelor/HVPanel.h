// HVPanel: an auxiliary window (inspectors, find panels, alerts): it may
// float above ordinary windows, become key only when a view that needs the
// keyboard is clicked, keep working while a modal session runs and hide
// while the application is inactive. It never becomes the main window.
// Programs may replace the class HVPanel::create makes (setPanelFactory).
#pragma once

#include "panelor/HVWindow.h"

class HVPanel : public HVWindow {
  HV_CLASS(HVPanel, HVWindow)
 public:
  HVPanel();
  HVPanel(const HVRect& contentRect, unsigned styleMask, bool defer = false);

  static HVRef<HVPanel> create(const HVRect& contentRect, unsigned styleMask, bool defer = false);
  using Factory = std::function<HVRef<HVPanel>()>;
  static Factory setPanelFactory(Factory factory);

  bool isFloatingPanel() const { return level() >= HVFloatingWindowLevel; }
  void setFloatingPanel(bool flag);
  bool worksWhenModal() const override { return worksWhenModal_; }
  void setWorksWhenModal(bool flag) { worksWhenModal_ = flag; }
  bool canBecomeMainWindow() const override { return false; }

  // Keys none of the panel's responders took. The program's key handler
  // sees them first (true: it took the key); the rest get the window's own
  // key handling.
  void keyDown(HVEvent* e) override;
  using KeyHandler = std::function<bool(HVPanel& panel, HVEvent& event)>;
  static KeyHandler setKeyHandler(KeyHandler handler);

 private:
  bool worksWhenModal_ = false;
};
