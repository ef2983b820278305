// MyWindow: the window class every window of Brimwork is made as. It
// remembers the window that last stopped being key (the find panels give
// main status back to it). BWPanel does the same for panels and announces
// first-responder changes; both replace the layer's classes when the core
// library loads, before any window exists.
#pragma once

#include "panelor/HVPanel.h"
#include "panelor/HVWindow.h"

// Posted by a panel whose first responder changed; object: the new one.
inline constexpr const char* firstResponderDidChangeNotification = "firstResponderDidChangeNotification";

class MyWindow : public HVWindow {
  HV_CLASS(MyWindow, HVWindow)
 public:
  using HVWindow::HVWindow;
  void resignKeyWindow() override;
  // The window that last resigned key status; null at start and once that
  // window is gone.
  static HVWindow* lastKeyWindow();
  // Resigning key windows of any class record themselves here.
  static void noteResignedKey(HVWindow* window);

  // Installs MyWindow, BWPanel and DragView as the classes the layer makes.
  // Runs once when the library loads; tests that replaced them call it again.
  static void installClasses();
};

class BWPanel : public HVPanel {
  HV_CLASS(BWPanel, HVPanel)
 public:
  using HVPanel::HVPanel;
  void resignKeyWindow() override;
  bool makeFirstResponder(HVResponder* responder) override;
};

// Screen placement under a view: the window's top-left corner meets the
// view's top-left corner, kept 70 points from the screen's right edge and
// above the screen's bottom.
void BWMoveWindowTo(HVWindow* window, HVView* view);
