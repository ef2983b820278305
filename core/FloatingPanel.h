// FloatingPanel: the tool panels. They float, cannot be miniaturized (the
// button only beeps), and can all be turned into plain windows for a while
// (while a find panel is key) and back.
#pragma once

#include <vector>

#include "core/MyWindow.h"

class FloatingPanel : public BWPanel {
  HV_CLASS(FloatingPanel, BWPanel)
 public:
  FloatingPanel() = default;
  ~FloatingPanel() override;

  void initWithContentRect(const HVRect& contentRect, unsigned styleMask, bool defer = false) override;
  void awakeFromGxf();
  bool respondsToSelector(const HVSelector& sel) const override;
  void miniaturize(HVObject* sender) override;
  bool canBecomeMainWindow() const override { return asWindow_; }

  static void becomeWindows();
  static void becomePanels();
  // Every floating panel made, in creation order.
  static const std::vector<FloatingPanel*>& floatingPanels();

 private:
  void join();
  bool asWindow_ = false;
};
