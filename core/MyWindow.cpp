/*
 * Registers factories so that windows, panels and views are made as Brimwork's classes, and tracks
 * the window that last resigned key status. MyWindow and BWPanel record themselves in one shared
 * weak slot, as they have no common Brimwork base. A separate helper places a window against a
 * view on screen.
 */
#include "core/MyWindow.h"

#include "core/DragView.h"
#include "panelor/HVApplication.h"
#include "panelor/HVWindowServer.h"
#include "plinthar/HVNotificationCenter.h"

HV_CLASS_DEFINE(MyWindow)
HV_CLASS_DEFINE(BWPanel)

namespace {
// Not owned: a weak link, so it reads null after that window is gone.
HVWeak<HVWindow>& lastKeySlot() {
  static HVWeak<HVWindow> last;
  return last;
}

// The class replacement happens as the library loads, before main.
const bool installed = (MyWindow::installClasses(), true);
}  // namespace

void MyWindow::installClasses() {
  HVWindow::setWindowFactory([] { return HVRef<HVWindow>(HVMake<MyWindow>()); });
  HVPanel::setPanelFactory([] { return HVRef<HVPanel>(HVMake<BWPanel>()); });
  HVView::setViewFactory([] { return HVRef<HVView>(HVMake<DragView>()); });
}

void MyWindow::noteResignedKey(HVWindow* window) { lastKeySlot() = window; }

HVWindow* MyWindow::lastKeyWindow() { return lastKeySlot().get(); }

void MyWindow::resignKeyWindow() {
  // Recorded before the base call, so code run during the resignation already finds this window as
  // the last key one.
  noteResignedKey(this);
  HVWindow::resignKeyWindow();
}

void BWPanel::resignKeyWindow() {
  MyWindow::noteResignedKey(this);
  HVPanel::resignKeyWindow();
}

bool BWPanel::makeFirstResponder(HVResponder* responder) {
  bool ok = HVPanel::makeFirstResponder(responder);
  // Nothing is posted when the change is refused. The object is read back from the panel, so it is
  // the responder now in place.
  if (ok)
    HVNotificationCenter::defaultCenter()->post(firstResponderDidChangeNotification,
                                                HVValue(static_cast<HVObject*>(firstResponder())));
  return ok;
}

void BWMoveWindowTo(HVWindow* window, HVView* view) {
  if (!window || !view || !view->window()) return;
  HVRect inWindow = view->convertRectToView(view->bounds(), nullptr);
  HVWindow* host = view->window();
  HVPoint bottomLeft = host->convertBaseToScreen(inWindow.origin);
  // Screen y grows upward: a view top at 500 and a frame height of 200 put the window's origin at
  // y 300.
  double top = bottomLeft.y + inWindow.size.height;
  HVRect frame = window->frame();
  double x = bottomLeft.x;
  double y = top - frame.size.height;
  // On a screen 1000 wide the limit is 930, so a window 300 wide starting at x 700 moves left to
  // 630.
  double limit = HVApplication::sharedApplication()->server().screenFrame().size.width - 70.0;
  if (x + frame.size.width > limit) x = limit - frame.size.width;
  // A window taller than the space below the view's top is raised to the screen's bottom edge, and
  // the two tops no longer meet.
  if (y < 0) y = 0;
  window->setFrameOrigin(HVPoint{x, y});
}
