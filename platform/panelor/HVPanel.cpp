/*
 * Gives panels their window defaults and lets a program replace how they are made and how their
 * unhandled keys are treated. The factory and the key handler are shared by the whole process, and
 * both setters return the previous one so that it can be put back.
 */
#include "panelor/HVPanel.h"

HV_CLASS_DEFINE(HVPanel,
                {"setFloatingPanel:", HVMethodOf(&HVPanel::setFloatingPanel)},
                {"isFloatingPanel", HVMethodOf(&HVPanel::isFloatingPanel)},
                {"setWorksWhenModal:", HVMethodOf(&HVPanel::setWorksWhenModal)})

namespace {
HVPanel::Factory& panelFactory() {
  static HVPanel::Factory f;
  return f;
}
HVPanel::KeyHandler& keyHandler() {
  static HVPanel::KeyHandler h;
  return h;
}
}  // namespace

HVPanel::HVPanel() {
  setReleasedWhenClosed(false);
  setHidesOnDeactivate(true);
}

HVPanel::HVPanel(const HVRect& contentRect, unsigned styleMask, bool defer) : HVPanel() {
  HVPanel::initWithContentRect(contentRect, styleMask, defer);
}

HVRef<HVPanel> HVPanel::create(const HVRect& contentRect, unsigned styleMask, bool defer) {
  // With no factory, or one that returns null, a plain HVPanel is made. Either way the panel is
  // initialised here, after the factory returns.
  HVRef<HVPanel> p = panelFactory() ? panelFactory()() : HVRef<HVPanel>();
  if (!p) p = HVMake<HVPanel>();
  p->initWithContentRect(contentRect, styleMask, defer);
  return p;
}

HVPanel::Factory HVPanel::setPanelFactory(Factory factory) {
  Factory old = std::move(panelFactory());
  panelFactory() = std::move(factory);
  return old;
}

void HVPanel::setFloatingPanel(bool flag) { setLevel(flag ? HVFloatingWindowLevel : HVNormalWindowLevel); }

void HVPanel::keyDown(HVEvent* e) {
  // An empty handler is skipped, and the window's handling runs.
  if (HVPanel::KeyHandler& h = keyHandler(); h && h(*this, *e)) return;
  HVWindow::keyDown(e);
}

HVPanel::KeyHandler HVPanel::setKeyHandler(KeyHandler handler) {
  KeyHandler old = std::move(keyHandler());
  keyHandler() = std::move(handler);
  return old;
}
