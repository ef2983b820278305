/*
 * Implements a window whose views draw into an off-screen cairo surface that is then handed to the
 * window server. Frame changes funnel through applyFrame, which drops the old surface, refits the
 * content view, tells the delegate and saves the frame if an autosave name is set. Drawing is
 * mostly lazy: flags mark the frame or views as stale, displayIfNeeded redraws them, and
 * flushWindow presents the dirty area. Events enter through sendEvent, which acts on the title bar
 * itself and passes the rest to views or the first responder. Key and main status live in the
 * shared application, and init must have assigned a window number before the server is involved.
 */
#include "panelor/HVWindow.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dps/HVColor.h"
#include "dps/HVFont.h"
#include "dps/HVGraphicsContext.h"
#include "dps/PSOperators.h"
#include "panelor/HVApplication.h"
#include "panelor/HVCursor.h"
#include "panelor/HVEvent.h"
#include "panelor/HVWindowServer.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVUserDefaults.h"

// Methods can be reached through these strings at run time, as defaultFieldEditor does with
// perform. The string need not match the C++ name: _displayTitle leads to displayTitle.
HV_CLASS_DEFINE(HVWindow,
                {"setTitle:", HVMethodOf(&HVWindow::setTitle)},
                {"title", HVMethodOf(&HVWindow::title)},
                {"setTitleWithRepresentedFilename:", HVMethodOf(&HVWindow::setTitleWithRepresentedFilename)},
                {"setRepresentedFilename:", HVMethodOf(&HVWindow::setRepresentedFilename)},
                {"setDocumentEdited:", HVMethodOf(&HVWindow::setDocumentEdited)},
                {"isDocumentEdited", HVMethodOf(&HVWindow::isDocumentEdited)},
                {"setMiniwindowTitle:", HVMethodOf(&HVWindow::setMiniwindowTitle)},
                {"setFrameAutosaveName:", HVMethodOf(&HVWindow::setFrameAutosaveName)},
                {"setFrameFromString:", HVMethodOf(&HVWindow::setFrameFromString)},
                {"orderFront:", HVMethodOf(&HVWindow::orderFront)},
                {"orderBack:", HVMethodOf(&HVWindow::orderBack)},
                {"orderOut:", HVMethodOf(&HVWindow::orderOut)},
                {"makeKeyAndOrderFront:", HVMethodOf(&HVWindow::makeKeyAndOrderFront)},
                {"performClose:", HVMethodOf(&HVWindow::performClose)},
                {"performMiniaturize:", HVMethodOf(&HVWindow::performMiniaturize)},
                {"miniaturize:", HVMethodOf(&HVWindow::miniaturize)},
                {"deminiaturize:", HVMethodOf(&HVWindow::deminiaturize)},
                {"close", HVMethodOf(&HVWindow::close)},
                {"center", HVMethodOf(&HVWindow::center)},
                {"display", HVMethodOf(&HVWindow::display)},
                {"print:", HVMethodOf(&HVWindow::print)},
                {"setDelegate:", HVMethodOf(&HVWindow::setDelegate)},
                {"setInitialFirstResponder:", HVMethodOf(&HVWindow::setInitialFirstResponder)},
                {"setReleasedWhenClosed:", HVMethodOf(&HVWindow::setReleasedWhenClosed)},
                {"setHidesOnDeactivate:", HVMethodOf(&HVWindow::setHidesOnDeactivate)},
                {"setBecomesKeyOnlyIfNeeded:", HVMethodOf(&HVWindow::setBecomesKeyOnlyIfNeeded)},
                {"setLastLeftHit:", HVMethodOf(&HVWindow::setLastLeftHit)},
                {"_displayTitle", HVMethodOf(&HVWindow::displayTitle)},
                {"setLevel:", HVMethodOf(&HVWindow::setLevel)},
                {"setAcceptsMouseMovedEvents:", HVMethodOf(&HVWindow::setAcceptsMouseMovedEvents)},
                {"isVisible", HVMethodOf(&HVWindow::isVisible)},
                {"isKeyWindow", HVMethodOf(&HVWindow::isKeyWindow)},
                {"isMainWindow", HVMethodOf(&HVWindow::isMainWindow)})

namespace {
// Process-wide: window numbers are never reused; the factories programs set.
int nextWindowNumber() {
  // Numbering starts at 1, so a number_ of 0 can mean that the window has not been initialized;
  // many methods test for that.
  static int n = 0;
  return ++n;
}
HVWindow::Factory& windowFactory() {
  static HVWindow::Factory f;
  return f;
}
HVWindow::FieldEditorFactory& fieldEditorFactory() {
  static HVWindow::FieldEditorFactory f;
  return f;
}
// Never destroyed: windows kept by process-wide holders (interface files
// loaded without an owner) go at exit, after ordinary statics are gone.
std::vector<HVWindow*>& autosaveOwners() {
  static auto* owners = new std::vector<HVWindow*>;
  return *owners;
}
std::string frameKey(const std::string& name) { return "HVWindow Frame " + name; }
// The text view class lives in a library above this one: it is found by
// name, and there is no field editor in a program without it.
HVRef<HVView> defaultFieldEditor() {
  const HVClass* cls = HVClass::named("HVTextView");
  // A missing class and an instance that is not a view both end as an empty reference, which
  // fieldEditor passes on as null.
  HVRef<HVView> editor = cls ? HVCast<HVView>(cls->createInstance()) : HVRef<HVView>();
  if (!editor) return editor;
  editor->perform("setFieldEditor:", HVValue(true));
  editor->perform("setRichText:", HVValue(false));
  editor->perform("setUsesFontPanel:", HVValue(false));
  return editor;
}
HVApplication* app() { return HVApplication::sharedApplication(); }
}  // namespace

HVWindow::HVWindow() = default;

HVWindow::HVWindow(const HVRect& contentRect, unsigned styleMask, bool defer) {
  // The qualified call picks this class's version: during construction an override in a subclass
  // could not be reached anyway.
  HVWindow::initWithContentRect(contentRect, styleMask, defer);
}

// The window is taken off the autosave list first, so that setFrameAutosaveName never compares
// names with a dead window. The server and the application are told only if they exist, because a
// window may be destroyed at exit, and teardown must not create them anew.
HVWindow::~HVWindow() {
  auto& owners = autosaveOwners();
  owners.erase(std::remove(owners.begin(), owners.end(), this), owners.end());
  if (number_ && HVHasWindowServer()) HVCurrentWindowServer().destroyWindow(number_);
  if (HVApplication* a = HVApplication::sharedApplicationIfAny()) a->windowDestroyed(this);
}

void HVWindow::initWithContentRect(const HVRect& contentRect, unsigned styleMask, bool defer) {
  // Only the first initialization counts. If a factory returns a window that is already
  // initialized, the call from create changes nothing.
  if (number_) return;
  number_ = nextWindowNumber();
  style_ = styleMask;
  frame_ = frameRectForContentRect(contentRect, styleMask);
  HVCurrentWindowServer().createWindow(number_, frame_, style_, level_);
  HVCurrentWindowServer().setWindowTitle(number_, title_);
  app()->windowCreated(this);
  // The content view comes after style_ and frame_ are set, because setContentView sizes it with
  // contentRectInBase, which reads both.
  setContentView(HVView::create({{0, 0}, contentRect.size}));
  // A deferred window gets its surface later, on the first call to graphicsContext.
  if (!defer) allocateBacking();
}

HVRef<HVWindow> HVWindow::create(const HVRect& contentRect, unsigned styleMask, bool defer) {
  // With no factory, or one that returns nothing, a plain HVWindow is made, so the caller gets a
  // window either way.
  HVRef<HVWindow> w = windowFactory() ? windowFactory()() : HVRef<HVWindow>();
  if (!w) w = HVMake<HVWindow>();
  w->initWithContentRect(contentRect, styleMask, defer);
  return w;
}

HVWindow::Factory HVWindow::setWindowFactory(Factory factory) {
  // The previous factory is handed back so that a caller can put it back later. Moving from it
  // leaves it in an unspecified state, which the next assignment replaces.
  Factory old = std::move(windowFactory());
  windowFactory() = std::move(factory);
  return old;
}

// The title bar is added on top, so the origin is the same for frame and content. Only the height
// differs.
HVRect HVWindow::frameRectForContentRect(const HVRect& content, unsigned styleMask) {
  HVRect f = content;
  if (styleMask & HVTitledWindowMask) f.size.height += HVTitleBarHeight;
  return f;
}

HVRect HVWindow::contentRectForFrameRect(const HVRect& frame, unsigned styleMask) {
  HVRect c = frame;
  // The height stops at zero for a frame lower than the title bar; for such a frame, converting
  // back gives a taller one.
  if (styleMask & HVTitledWindowMask) c.size.height = std::max(0.0, c.size.height - HVTitleBarHeight);
  return c;
}

// --- Titles -------------------------------------------------------------------------

void HVWindow::setTitle(const std::string& title) {
  title_ = title;
  // Before initialization the title is only stored; initWithContentRect sends it to the server.
  if (number_) HVCurrentWindowServer().setWindowTitle(number_, title);
  displayTitle();
}

void HVWindow::setTitleWithRepresentedFilename(const std::string& path) {
  representedFilename_ = path;
  std::string dir = HVPathByDeletingLastComponent(path);
  std::string home = HVExpandingTildeInPath("~");
  // The home directory is shortened to a tilde only on a whole path component: with home /home/me,
  // /home/me/docs becomes ~/docs, while /home/me2 stays as it is. A home of "/" is left out, since
  // it would be a prefix of every absolute path.
  if (!home.empty() && home != "/" && (dir == home || dir.rfind(home + "/", 0) == 0)) dir = "~" + dir.substr(home.size());
  // The bytes are an em dash in UTF-8, so the title reads like "a.txt  —  ~/docs". A path without
  // a directory gives the file name alone.
  setTitle(dir.empty() ? HVLastPathComponent(path) : HVLastPathComponent(path) + "  \xE2\x80\x94  " + dir);
}

void HVWindow::setDocumentEdited(bool edited) {
  if (edited_ == edited) return;
  edited_ = edited;
  displayTitle();
}

// --- Frame ------------------------------------------------------------------------------

void HVWindow::applyFrame(const HVRect& requested, bool display) {
  // The requested size is clamped first and then offered to the delegate, whose answer is used as
  // it is. The minimum must not exceed the maximum in either dimension, as std::clamp requires.
  HVRect f = requested;
  f.size.width = std::clamp(f.size.width, minSize_.width, maxSize_.width);
  f.size.height = std::clamp(f.size.height, minSize_.height, maxSize_.height);
  if (f.size != frame_.size)
    if (auto* d = dynamic_cast<HVWindowDelegate*>(delegate())) f.size = d->windowWillResize(this, f.size);
  // Compared after the delegate has answered: if it gives back the old size and the origin is the
  // same, nothing is sent, saved or redrawn.
  bool moved = f.origin != frame_.origin, resized = f.size != frame_.size;
  if (!moved && !resized) return;
  frame_ = f;
  if (number_) HVCurrentWindowServer().setWindowFrame(number_, frame_);
  if (resized) {
    // The surface was made for the old size. Dropping it here makes the next graphicsContext call
    // allocate one that fits, with everything marked for drawing.
    context_.reset();
    if (content_) content_->setFrame(contentRectInBase());
    frameNeedsDisplay_ = true;
    setViewsNeedDisplay(true);
    notifyDelegate([&](HVWindowDelegate& d) { d.windowDidResize(this); }, HVWindowDidResizeNotification);
  }
  if (moved) notifyDelegate([&](HVWindowDelegate& d) { d.windowDidMove(this); }, HVWindowDidMoveNotification);
  // This comes after the callbacks, so if a delegate moved the window again, the saved frame is
  // the latest one.
  if (!autosaveName_.empty()) saveFrameUsingName(autosaveName_);
  if (display && visible_) this->display();
}

void HVWindow::setFrame(const HVRect& frame, bool display) { applyFrame(frame, display); }
void HVWindow::setFrameOrigin(const HVPoint& origin) { setFrame({origin, frame_.size}); }
// Frames have their origin at the bottom left with y growing upwards. For a top-left point of
// (100, 500) and a height of 200, the origin becomes (100, 300).
void HVWindow::setFrameTopLeftPoint(const HVPoint& p) { setFrame({{p.x, p.y - frame_.size.height}, frame_.size}); }

void HVWindow::setContentSize(const HVSize& size) {
  HVRect f = frameRectForContentRect({frame_.origin, size}, style_);
  // Keeping the origin would make the title bar jump. With y 100 and height 300 the top is at 400;
  // a new frame height of 220 therefore needs y 180.
  f.origin.y = HVMaxY(frame_) - f.size.height;  // the top stays
  setFrame(f);
}

void HVWindow::center() {
  HVRect s = HVCurrentWindowServer().screenFrame();
  // Two thirds of the free height go below the window, placing it somewhat above the middle. On a
  // screen 900 high, a window 300 high leaves 600 free and sits at y 400, with 200 above it.
  setFrameOrigin({std::floor(HVMidX(s) - frame_.size.width / 2),
                  std::floor(s.origin.y + (s.size.height - frame_.size.height) * 2 / 3)});
}

HVPoint HVWindow::cascadeTopLeftFromPoint(const HVPoint& topLeft) {
  HVRect screen = HVCurrentWindowServer().screenFrame();
  HVPoint p = topLeft;
  // The point (0, 0) means that the window stays where it is and only the position for the next
  // one is wanted. In both cases the result lies one title bar height to the right and down, to be
  // passed in for the next window.
  if (p.x != 0 || p.y != 0) {
    // Start again at the screen's top-left when the window would leave the screen.
    if (p.x + frame_.size.width > HVMaxX(screen) || p.y - frame_.size.height < screen.origin.y)
      p = {screen.origin.x + HVTitleBarHeight, HVMaxY(screen) - HVTitleBarHeight};
    setFrameTopLeftPoint(p);
  } else {
    p = {frame_.origin.x, HVMaxY(frame_)};
  }
  return {p.x + HVTitleBarHeight, p.y - HVTitleBarHeight};
}

// A name belongs to one window at a time: if another window holds it, the call returns false and
// changes nothing. An empty name gives up the current one.
bool HVWindow::setFrameAutosaveName(const std::string& name) {
  auto& owners = autosaveOwners();
  if (!name.empty())
    for (HVWindow* w : owners)
      if (w != this && w->autosaveName_ == name) return false;
  // Removing the window before adding it again keeps it on the list at most once, also when its
  // name changes.
  owners.erase(std::remove(owners.begin(), owners.end(), this), owners.end());
  autosaveName_ = name;
  if (name.empty()) return true;
  owners.push_back(this);
  // A saved frame is applied if there is a usable one; otherwise the current frame becomes the
  // first saved value.
  if (!setFrameUsingName(name)) saveFrameUsingName(name);
  return true;
}

std::string HVWindow::stringWithSavedFrame() const {
  return HVFormat("%d %d %d %d", static_cast<int>(std::lround(frame_.origin.x)), static_cast<int>(std::lround(frame_.origin.y)),
                  static_cast<int>(std::lround(frame_.size.width)), static_cast<int>(std::lround(frame_.size.height)));
}

bool HVWindow::setFrameFromString(const std::string& text) {
  double x, y, w, h;
  char extra;
  // Four numbers are enough, and text after them is accepted. An empty string makes sscanf return
  // EOF, which is negative and so fails here too.
  if (std::sscanf(text.c_str(), "%lf %lf %lf %lf %c", &x, &y, &w, &h, &extra) < 4) return false;
  // The size test is written as a negation so that NaN, which compares false with everything, is
  // refused as well.
  if (!(w > 0 && h > 0) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
    return false;
  // A window the user cannot resize takes only the position from the text.
  if (!(style_ & HVResizableWindowMask)) w = frame_.size.width, h = frame_.size.height;
  // A frame from another screen comes back onto this one.
  HVRect screen = HVCurrentWindowServer().screenFrame();
  // At least 40 units of the width stay on the screen. With a screen from 0 to 1000 and a width of
  // 300, x is held between -260 and 960, so a saved 2000 becomes 960.
  x = std::clamp(x, screen.origin.x - w + 40, HVMaxX(screen) - 40);
  y = std::clamp(y, screen.origin.y, HVMaxY(screen) - HVTitleBarHeight);
  std::string keep = autosaveName_;
  autosaveName_.clear();  // no write back of what was just read
  setFrame({{x, y}, {w, h}});
  autosaveName_ = keep;
  return true;
}

void HVWindow::saveFrameUsingName(const std::string& name) const {
  if (name.empty()) return;
  HVUserDefaults::standardUserDefaults()->setObject(stringWithSavedFrame(), frameKey(name));
}

bool HVWindow::setFrameUsingName(const std::string& name) {
  std::optional<std::string> s = HVUserDefaults::standardUserDefaults()->stringForKey(frameKey(name));
  // A missing entry and an unreadable one both give false, which setFrameAutosaveName takes as the
  // cue to save the current frame.
  return s && setFrameFromString(*s);
}

void HVWindow::removeFrameUsingName(const std::string& name) {
  HVUserDefaults::standardUserDefaults()->removeObject(frameKey(name));
}

// --- Content ---------------------------------------------------------------------------

HVRect HVWindow::contentRectInBase() const {
  // Base coordinates start at the window's bottom-left corner, so the content begins at (0, 0) and
  // the title bar lies above it.
  return {{0, 0}, contentRectForFrameRect(frame_, style_).size};
}

void HVWindow::setContentView(HVRef<HVView> view) {
  if (content_ == view) return;
  if (content_) {
    if (firstResponder() && content_->isDescendantOf(dynamic_cast<HVView*>(firstResponder()))) makeFirstResponder(nullptr);
    // The old view may be held elsewhere and outlive this call, so its links to the window are cut
    // before it is let go.
    content_->setWindow(nullptr);
    content_->setNextResponder(nullptr);
  }
  content_ = std::move(view);
  if (!content_) return;
  // A view that still sits in another hierarchy is taken out first, as it is now the root of this
  // window.
  if (content_->superview()) content_->removeFromSuperview();
  content_->setFrame(contentRectInBase());
  // The window follows the content view in the responder chain, so events the views leave alone
  // reach methods such as keyDown here.
  content_->setNextResponder(this);
  content_->setWindow(this);
  content_->setNeedsDisplay(true);
}

// --- Order ----------------------------------------------------------------------------

void HVWindow::orderWindow(HVWindowOrderingMode place, int relativeTo) {
  if (!number_) return;
  // Ordering calls the application and may run callbacks that drop the last outside reference;
  // this one keeps the window alive until the method returns.
  HVRef<HVWindow> hold(this);
  if (place == HVWindowOrderingMode::Out) {
    if (!visible_) return;
    // Cleared before the application picks new key and main windows, so that canBecomeMainWindow
    // is already false for this one.
    visible_ = false;
    HVCurrentWindowServer().orderWindow(number_, place, relativeTo);
    app()->windowOrdered(this, static_cast<int>(place), relativeTo);
    app()->chooseNewKeyAndMain(this);
    return;
  }
  app()->windowCreated(this);
  bool wasVisible = visible_;
  visible_ = true;
  miniaturized_ = false;
  HVCurrentWindowServer().orderWindow(number_, place, relativeTo);
  app()->windowOrdered(this, static_cast<int>(place), relativeTo);
  // A window that was already visible is only restacked. One that was hidden is marked stale and
  // drawn in full at once.
  if (!wasVisible) {
    frameNeedsDisplay_ = true;
    if (content_) content_->setNeedsDisplay(true);
    resetCursorRects();
    display();
  }
}

void HVWindow::orderFront(HVObject*) { orderWindow(HVWindowOrderingMode::Above, 0); }
void HVWindow::orderBack(HVObject*) { orderWindow(HVWindowOrderingMode::Below, 0); }
void HVWindow::orderOut(HVObject*) { orderWindow(HVWindowOrderingMode::Out, 0); }
void HVWindow::orderFrontRegardless() { orderFront(nullptr); }

void HVWindow::makeKeyAndOrderFront(HVObject* sender) {
  // Ordering comes first because canBecomeMainWindow requires the window to be visible.
  orderFront(sender);
  makeKeyWindow();
  if (canBecomeMainWindow()) makeMainWindow();
}

void HVWindow::setLevel(int level) {
  if (level_ == level) return;
  level_ = level;
  // Before initialization the level is only remembered, and createWindow receives it later.
  if (!number_) return;
  HVCurrentWindowServer().setWindowLevel(number_, level);
  if (visible_) app()->windowOrdered(this, static_cast<int>(HVWindowOrderingMode::Above), 0);
}

// --- Key and main -----------------------------------------------------------------------

bool HVWindow::isKeyWindow() const { return app()->keyWindow() == this; }
bool HVWindow::isMainWindow() const { return app()->mainWindow() == this; }
// Without a title bar a window never becomes key, and so never main. drawFrame and makeKeyWindow
// rely on this as well.
bool HVWindow::canBecomeKeyWindow() const { return number_ != 0 && (style_ & HVTitledWindowMask); }
bool HVWindow::canBecomeMainWindow() const { return visible_ && canBecomeKeyWindow(); }

void HVWindow::makeKeyWindow() {
  HVApplication* a = app();
  if (a->keyWindow() == this || !canBecomeKeyWindow()) return;
  HVRef<HVWindow> hold(this);
  // The old window resigns while the application still names it as key, so its delegate sees
  // isKeyWindow as true during that call. Its title bar is still drawn correctly, since
  // displayTitle only sets flags and the drawing comes later.
  if (HVRef<HVWindow> old{a->keyWindow()}) old->resignKeyWindow();
  a->setKeyWindow(this);
  becomeKeyWindow();
}

void HVWindow::makeMainWindow() {
  HVApplication* a = app();
  if (a->mainWindow() == this || !canBecomeMainWindow()) return;
  HVRef<HVWindow> hold(this);
  if (HVRef<HVWindow> old{a->mainWindow()}) old->resignMainWindow();
  a->setMainWindow(this);
  becomeMainWindow();
}

void HVWindow::becomeKeyWindow() {
  // The initial responder is used only while none has been chosen, so a window that becomes key
  // again keeps the user's focus.
  if (!firstResponder_ && initialFirst_) makeFirstResponder(initialFirst_.get());
  displayTitle();
  notifyDelegate([&](HVWindowDelegate& d) { d.windowDidBecomeKey(this); }, HVWindowDidBecomeKeyNotification);
}

void HVWindow::resignKeyWindow() {
  displayTitle();
  notifyDelegate([&](HVWindowDelegate& d) { d.windowDidResignKey(this); }, HVWindowDidResignKeyNotification);
}

void HVWindow::becomeMainWindow() {
  notifyDelegate([&](HVWindowDelegate& d) { d.windowDidBecomeMain(this); }, HVWindowDidBecomeMainNotification);
}

void HVWindow::resignMainWindow() {
  notifyDelegate([&](HVWindowDelegate& d) { d.windowDidResignMain(this); }, HVWindowDidResignMainNotification);
}

// The delegate is called first, then the notification is posted, whether or not there is a
// delegate. A delegate object that does not implement HVWindowDelegate is passed over.
void HVWindow::notifyDelegate(const std::function<void(HVWindowDelegate&)>& call, const char* notification) {
  HVRef<HVWindow> hold(this);
  if (auto* d = dynamic_cast<HVWindowDelegate*>(delegate())) call(*d);
  HVNotificationCenter::defaultCenter()->post(notification, HVValue(this));
}

// --- First responder and field editor ------------------------------------------------------

HVResponder* HVWindow::firstResponder() const {
  HVResponder* r = firstResponder_.get();
  // The window itself stands in when no responder is stored, so the result is never null. Code
  // that must know whether one was really set reads firstResponder_ instead.
  return r ? r : const_cast<HVWindow*>(this);
}

// Null and the window itself both mean that no view has the status. If the old responder refuses
// to resign, nothing changes; if the new one declines after that, the window is left without a
// stored responder.
bool HVWindow::makeFirstResponder(HVResponder* responder) {
  if (responder == this) responder = nullptr;
  HVResponder* old = firstResponder_.get();
  if (old == responder) return true;
  // Both are held because the calls below may remove either one from its view hierarchy.
  HVRef<HVResponder> holdOld(old), holdNew(responder);
  if (old && !old->resignFirstResponder()) return false;
  firstResponder_.reset();
  if (responder) {
    if (!responder->acceptsFirstResponder()) return false;
    // First before it is told, so that a responder handing the status on
    // (a text field to the field editor) keeps that choice.
    firstResponder_ = responder;
    if (!responder->becomeFirstResponder()) {
      // Cleared only if it is still this responder: becomeFirstResponder may have called back here
      // and installed another one, which must stay.
      if (firstResponder_.get() == responder) firstResponder_.reset();
      return false;
    }
  }
  return true;
}

HVView* HVWindow::fieldEditor(bool createFlag, HVObject* client) {
  if (auto* d = dynamic_cast<HVWindowDelegate*>(delegate()))
    if (HVView* v = d->windowWillReturnFieldEditor(this, client)) return v;
  // The editor is created at most once and then shared by the window's clients. One supplied by
  // the delegate is not stored, so the delegate is asked on each call.
  if (!fieldEditor_ && createFlag) fieldEditor_ = fieldEditorFactory() ? fieldEditorFactory()() : defaultFieldEditor();
  return fieldEditor_.get();
}

HVWindow::FieldEditorFactory HVWindow::setFieldEditorFactory(FieldEditorFactory factory) {
  FieldEditorFactory old = std::move(fieldEditorFactory());
  fieldEditorFactory() = std::move(factory);
  return old;
}

void HVWindow::endEditingFor(HVObject* client) {
  HVResponder* first = firstResponder_.get();
  if (!first) return;
  // The second test covers an editor that the delegate supplies for this client. Passing false
  // keeps the check from creating an editor just to compare it.
  if (first == fieldEditor_.get() || (client && first == fieldEditor(false, client))) makeFirstResponder(nullptr);
}

// --- Closing ------------------------------------------------------------------------------

void HVWindow::close() {
  HVRef<HVWindow> hold(this);
  // The delegate hears of the closing while the window is still in its place, before it is ordered
  // out and possibly released.
  notifyDelegate([&](HVWindowDelegate& d) { d.windowWillClose(this); }, HVWindowWillCloseNotification);
  orderOut(nullptr);
  if (releasedWhenClosed_) app()->windowReleased(this);
}

// This is the user's way to close: it needs a close box and the delegate's consent, and beeps when
// either is lacking. Calling close directly asks nobody.
void HVWindow::performClose(HVObject*) {
  HVRef<HVWindow> hold(this);
  if (!(style_ & HVClosableWindowMask)) {
    HVBeep();
    return;
  }
  if (auto* d = dynamic_cast<HVWindowDelegate*>(delegate()))
    if (!d->windowShouldClose(this)) {
      HVBeep();
      return;
    }
  close();
}

void HVWindow::miniaturize(HVObject*) {
  if (miniaturized_ || !visible_) return;
  HVRef<HVWindow> hold(this);
  orderOut(nullptr);
  miniaturized_ = true;
  notifyDelegate([&](HVWindowDelegate& d) { d.windowDidMiniaturize(this); }, HVWindowDidMiniaturizeNotification);
}

void HVWindow::deminiaturize(HVObject*) {
  if (!miniaturized_) return;
  // Ordering the window in clears miniaturized_, so the flag is already false when the delegate is
  // told.
  makeKeyAndOrderFront(nullptr);
  notifyDelegate([&](HVWindowDelegate& d) { d.windowDidDeminiaturize(this); }, HVWindowDidDeminiaturizeNotification);
}

// Drops the responder and the field editor and detaches the content view, so that views which live
// on no longer refer to this window.
void HVWindow::windowWillBeReleased() {
  firstResponder_.reset();
  fieldEditor_.reset();
  if (content_) content_->setWindow(nullptr);
  visible_ = false;
}

// --- Display ---------------------------------------------------------------------------------

void HVWindow::allocateBacking() {
  if (context_ || !number_) return;
  // Fractions are rounded up so that the edge is covered, 200.2 becoming 201, and an empty frame
  // still gets a surface of one pixel.
  int w = std::max(1, static_cast<int>(std::ceil(frame_.size.width)));
  int h = std::max(1, static_cast<int>(std::ceil(frame_.size.height)));
  context_ = HVGraphicsContext::imageContext(w, h, false);
  // A new surface has none of the old drawing, so the frame and the content must both be painted
  // again.
  frameNeedsDisplay_ = true;
  if (content_) content_->setNeedsDisplay(true);
}

HVGraphicsContext* HVWindow::graphicsContext() {
  allocateBacking();
  return context_.get();
}

cairo_surface_t* HVWindow::backingSurface() {
  HVGraphicsContext* c = graphicsContext();
  return c ? c->surface() : nullptr;
}

void HVWindow::addDirtyRect(const HVRect& r) {
  // An empty rectangle stands for no dirty area yet, so the first one replaces it and later ones
  // widen it to a common bounding box.
  dirty_ = HVIsEmptyRect(dirty_) ? r : HVUnionRect(dirty_, r);
  needsFlush_ = true;
}

void HVWindow::setViewsNeedDisplay(bool f) { viewsNeedDisplay_ = f; }

// Nothing is drawn here. Both flags are set, and the next displayIfNeeded then redraws the whole
// window, including its title bar.
void HVWindow::displayTitle() {
  frameNeedsDisplay_ = true;
  viewsNeedDisplay_ = true;
}

void HVWindow::drawFrame(const HVRect&) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  HVRect whole{{0, 0}, frame_.size};
  ctx.setGray(0.0);
  HVFrameRect(whole);
  if (!(style_ & HVTitledWindowMask)) return;
  HVRect bar{{0, frame_.size.height - HVTitleBarHeight}, {frame_.size.width, HVTitleBarHeight}};
  // Windows that are never key (menus) always look active.
  bool active = isKeyWindow() || !canBecomeKeyWindow();
  // An active bar is black with white text; an inactive one is dark grey with light grey text.
  ctx.setGray(active ? 0.0 : 0.33);
  ctx.rectFill(bar);
  ctx.setGray(active ? 1.0 : 0.67);
  HVRef<HVFont> font = HVFont::fontWithName("Helvetica-Bold", 12);
  if (font) ctx.setFont(font);
  double textWidth = font ? font->widthOfString(title_) : 0;
  // The title is centred but never starts left of 24, which clears the miniaturize box at 5 to 19.
  // In a window 300 wide, a title of 100 starts at 100, while one of 280 would start at 10 and is
  // moved to 24.
  double x = std::max(24.0, std::floor((frame_.size.width - textWidth) / 2));
  ctx.showAt(title_, {x, bar.origin.y + 6});
  if (style_ & HVClosableWindowMask) {
    // The close box: a cross, broken in the middle when the document is edited.
    HVRect box{{frame_.size.width - 19, bar.origin.y + 4}, {14, 14}};
    ctx.setGray(0.67);
    ctx.rectFill(box);
    ctx.setGray(0.0);
    ctx.setLineWidth(1.5);
    double x0 = box.origin.x + 3, y0 = box.origin.y + 3, x1 = HVMaxX(box) - 3, y1 = HVMaxY(box) - 3;
    if (edited_) {
      // Each arm stops 1.5 short of the centre. Measured from the box's edge, a stroke runs from 3
      // to 5.5 and again from 8.5 to 11.
      double mx = HVMidX(box), my = HVMidY(box);
      ctx.moveTo(x0, y0), ctx.lineTo(mx - 1.5, my - 1.5), ctx.moveTo(mx + 1.5, my + 1.5), ctx.lineTo(x1, y1);
      ctx.moveTo(x0, y1), ctx.lineTo(mx - 1.5, my + 1.5), ctx.moveTo(mx + 1.5, my - 1.5), ctx.lineTo(x1, y0);
    } else {
      ctx.moveTo(x0, y0), ctx.lineTo(x1, y1), ctx.moveTo(x0, y1), ctx.lineTo(x1, y0);
    }
    ctx.stroke();
  }
  if (style_ & HVMiniaturizableWindowMask) {
    // sendEvent tests the same range, 5 to 19, for a click on this box.
    HVRect box{{5, bar.origin.y + 4}, {14, 14}};
    ctx.setGray(0.67);
    ctx.rectFill(box);
    ctx.setGray(0.0);
    HVFrameRect(HVInsetRect(box, 3, 3));
  }
}

bool HVWindow::print(HVObject* sender) {
  HVRef<HVView> content(contentView());
  return content ? content->print(sender) : false;
}

void HVWindow::display() {
  HVGraphicsContext* ctx = graphicsContext();
  if (!ctx) return;
  HVRef<HVWindow> hold(this);
  // Flushing is held back so that the background, the frame and the views reach the screen in one
  // step. The calls nest by counting, so an outer caller can hold it back for longer.
  disableFlushWindow();
  {
    // drawFrame draws into the current context, so this one must have the focus. The guard's block
    // ends before the content view sets up its own drawing.
    HVFocusGuard focus{HVRef<HVGraphicsContext>(ctx)};
    ctx->gsave();
    ctx->setGray(contentBackgroundGray);
    ctx->rectFill({{0, 0}, frame_.size});
    drawFrame({{0, 0}, frame_.size});
    ctx->grestore();
  }
  frameNeedsDisplay_ = false;
  addDirtyRect({{0, 0}, frame_.size});
  if (content_) content_->display();
  viewsNeedDisplay_ = false;
  enableFlushWindow();
  flushWindowIfNeeded();
}

void HVWindow::displayIfNeeded() {
  if (!viewsNeedDisplay_ && !frameNeedsDisplay_) {
    // There may be nothing to draw and still something to present, such as a flush that was
    // requested while flushing was disabled.
    flushWindowIfNeeded();
    return;
  }
  if (frameNeedsDisplay_) {
    // A stale frame means a full redraw, because display fills the background over the whole
    // window, content included.
    display();
    return;
  }
  disableFlushWindow();
  if (content_) content_->displayIfNeeded();
  viewsNeedDisplay_ = false;
  enableFlushWindow();
  flushWindowIfNeeded();
}

void HVWindow::flushWindow() {
  if (flushDisabled_ > 0) {
    // The request is remembered, and flushWindowIfNeeded carries it out once the count is back at
    // zero.
    needsFlush_ = true;
    return;
  }
  if (!context_ || !number_) return;
  context_->flush();
  // Surface pixels run top-down.
  HVRect d = HVIsEmptyRect(dirty_) ? HVRect{{0, 0}, frame_.size} : dirty_;
  // Turns the bottom-up rectangle into a top-down one. In a window 300 high, a dirty area from y
  // 20 to 70 starts at pixel row 230.
  HVRect pixels{{d.origin.x, frame_.size.height - HVMaxY(d)}, d.size};
  HVCurrentWindowServer().presentWindow(number_, context_->surface(), pixels);
  dirty_ = {};
  needsFlush_ = false;
}

void HVWindow::flushWindowIfNeeded() {
  if (needsFlush_ && flushDisabled_ == 0) flushWindow();
}

// This only lowers the count, never below zero, and does not present anything. Callers follow it
// with flushWindowIfNeeded.
void HVWindow::enableFlushWindow() {
  if (flushDisabled_ > 0) --flushDisabled_;
}

// --- Events ----------------------------------------------------------------------------------

HVResponder* HVWindow::responderForKeyEvent(HVEvent*) { return firstResponder(); }

HVPoint HVWindow::mouseLocationOutsideOfEventStream() const {
  return convertScreenToBase(HVCurrentWindowServer().mouseLocation());
}

bool HVWindow::performKeyEquivalent(HVEvent* e) {
  HVRef<HVView> content = content_;
  return content && content->performKeyEquivalent(e);
}

void HVWindow::keyDown(HVEvent* e) {
  // Escape asks the window's responders to cancel; any other key nobody took
  // may be a control's key equivalent (Command keys were offered already).
  if (HVFirstCharacter(e->characters()) == 0x1b && tryToPerform("cancelOperation:", HVValue(this))) return;
  if (!(e->modifierFlags() & HVCommandKeyMask) && performKeyEquivalent(e)) return;
  HVResponder::keyDown(e);
}

HVPoint HVWindow::reachableOrigin(HVPoint p) const {
  // At least 40 points of the title bar stay on the screen, and all of its
  // height, so that the window can always be grabbed again.
  HVRect screen = HVCurrentWindowServer().screenFrame();
  double w = frame_.size.width, h = frame_.size.height;
  // The inner std::max keeps the upper limit from falling below the lower one on a very small
  // screen, which std::clamp does not allow.
  p.x = std::clamp(p.x, screen.origin.x - w + 40, std::max(screen.origin.x - w + 40, HVMaxX(screen) - 40));
  double bar = (style_ & HVTitledWindowMask) ? HVTitleBarHeight : 0;
  // The window's top may lie between one title bar height above the screen's bottom and the
  // screen's top. On a screen from 0 to 800, a window 200 high gets a y of at most 600.
  p.y = std::clamp(p.y, screen.origin.y - h + bar, std::max(screen.origin.y - h + bar, HVMaxY(screen) - h));
  return p;
}

void HVWindow::dragTitleBar(HVEvent* e) {
  HVApplication* a = app();
  HVRef<HVWindow> hold(this);
  // The window follows the pointer's position on the screen from where it
  // was grabbed; the locations in the window of events made before the
  // window last moved would count that move twice.
  auto onScreen = [](HVEvent* ev) {
    if (ev->hasLocationOnScreen()) return ev->locationOnScreen();
    HVWindow* w = ev->window();
    return w ? w->convertBaseToScreen(ev->locationInWindow()) : ev->locationInWindow();
  };
  HVPoint start = onScreen(e);
  // Each step is measured from the original grab, not from the last step, so limits applied along
  // the way do not add up. From origin (400, 300), a pointer going from (500, 600) to (520, 590)
  // puts the window at (420, 290).
  HVPoint origin = frame_.origin;
  for (;;) {
    HVRef<HVEvent> next = a->nextEventMatchingMask(HVLeftMouseDraggedMask | HVLeftMouseUpMask, HVDistantFuture,
                                                   HVEventTrackingRunLoopMode, true);
    if (!next) return;
    HVPoint screen = onScreen(next.get());
    setFrameOrigin(reachableOrigin({origin.x + screen.x - start.x, origin.y + screen.y - start.y}));
    // The move comes before this test, so the position at which the button is released counts as
    // well.
    if (next->type() == HVEventType::LeftMouseUp) return;
  }
}

void HVWindow::sendEvent(HVEvent* e) {
  // Handlers may close the window or let go of the event, and both are used until the switch is
  // done.
  HVRef<HVWindow> hold(this);
  HVRef<HVEvent> holdEvent(e);
  HVPoint base = e->locationInWindow();
  switch (e->type()) {
    case HVEventType::LeftMouseDown:
    case HVEventType::RightMouseDown: {
      HVRect bar{{0, HVHeight(contentRectInBase())}, {frame_.size.width, HVTitleBarHeight}};
      // Only the left button works on the title bar. A right click there goes on to the content
      // view's hit test.
      if ((style_ & HVTitledWindowMask) && HVPointInRect(base, bar) && e->type() == HVEventType::LeftMouseDown) {
        if (!isKeyWindow() && !becomesKeyOnlyIfNeeded()) makeKeyAndOrderFront(nullptr);
        // Only x is compared, so the full height of the bar counts. In a window 300 wide, a click
        // from 281 up to but not including 295 closes it.
        if ((style_ & HVClosableWindowMask) && base.x >= frame_.size.width - 19 && base.x < frame_.size.width - 5)
          performClose(this);
        else if ((style_ & HVMiniaturizableWindowMask) && base.x >= 5 && base.x < 19)
          performMiniaturize(this);
        else
          dragTitleBar(e);
        return;
      }
      // Held because making the window key runs delegate code that could remove the view before it
      // gets the click.
      HVRef<HVView> hit(content_ ? content_->hitTest(base) : nullptr);
      if (!isKeyWindow()) {
        // A window that becomes key only if needed does so when the view hit asks for it;
        // otherwise it just comes to the front.
        bool wantsKey = !becomesKeyOnlyIfNeeded() || (hit && hit->needsPanelToBecomeKey());
        if (wantsKey) {
          makeKeyAndOrderFront(nullptr);
        } else {
          orderFront(nullptr);
        }
      }
      if (!hit) return;
      if (hit.get() != firstResponder() && hit->acceptsFirstResponder()) makeFirstResponder(hit.get());
      if (e->type() == HVEventType::LeftMouseDown) {
        // The view that took the press is remembered, so that the following drags and the release
        // go to it even when the pointer has left it.
        setLastLeftHit(hit.get());
        hit->mouseDown(e);
      } else {
        hit->rightMouseDown(e);
      }
      return;
    }
    case HVEventType::LeftMouseUp:
    case HVEventType::LeftMouseDragged: {
      updateTrackingRects(e);
      HVRef<HVView> target(lastLeftHit());
      if (!target) return;
      if (e->type() == HVEventType::LeftMouseUp)
        target->mouseUp(e);
      else
        target->mouseDragged(e);
      return;
    }
    case HVEventType::RightMouseUp:
    case HVEventType::RightMouseDragged: {
      // Unlike the left button, right drags and releases go to whatever view is under the pointer
      // now.
      HVRef<HVView> hit(content_ ? content_->hitTest(base) : nullptr);
      if (hit) hit->dispatchEvent(e);
      return;
    }
    case HVEventType::MouseMoved:
      updateTrackingRects(e);
      updateCursor(base);
      if (acceptsMouseMoved_) HVRef<HVResponder>(firstResponder())->mouseMoved(e);
      return;
    case HVEventType::ScrollWheel: {
      HVRef<HVView> hit(content_ ? content_->hitTest(base) : nullptr);
      if (hit) hit->scrollWheel(e);
      return;
    }
    case HVEventType::KeyDown:
    case HVEventType::KeyUp:
    case HVEventType::FlagsChanged: {
      HVRef<HVResponder> r(responderForKeyEvent(e));
      if (r) r->dispatchEvent(e);
      return;
    }
    // Crossings are delivered straight to their owners by updateTrackingRects, so nothing is done
    // with them here.
    case HVEventType::MouseEntered:
    case HVEventType::MouseExited:
    default:
      return;
  }
}

HVTrackingRectTag HVWindow::addTrackingRect(HVView* view, const HVRect& rect, HVResponder* owner, long userData,
                                            bool assumeInside) {
  // The counter is shared by all windows, so a tag is not repeated from one window to another.
  // Tags start at 1.
  static HVTrackingRectTag nextTag = 0;
  HVTrackingRectTag tag = ++nextTag;
  // assumeInside is the starting state that crossings are measured against. If it is false while
  // the pointer is already inside, the next update reports an entry.
  tracking_.push_back({tag, view, rect, owner, userData, assumeInside});
  return tag;
}

void HVWindow::removeTrackingRect(HVTrackingRectTag tag) {
  tracking_.erase(std::remove_if(tracking_.begin(), tracking_.end(), [&](const auto& t) { return t.tag == tag; }),
                  tracking_.end());
}

void HVWindow::updateTrackingRects(HVEvent* e) {
  HVPoint base = e->locationInWindow();
  // The loop walks a copy because an owner's handler may add or remove tracking rectangles, which
  // would invalidate iterators into tracking_.
  std::vector<TrackingRect> snapshot = tracking_;
  for (auto& t : snapshot) {
    HVView* view = t.view.get();
    HVResponder* owner = t.owner.get();
    if (!view || !owner || view->window() != this) continue;
    HVPoint local = view->convertPointFromView(base, nullptr);
    bool inside = view->mouseInRect(local, t.rect);
    if (inside == t.inside) continue;
    // The new state goes into the live entry, found by its tag, before the owner is called, so
    // that an event handled inside that call does not report the same crossing again.
    for (auto& live : tracking_)
      if (live.tag == t.tag) live.inside = inside;
    auto crossing = HVEvent::otherEvent(inside ? HVEventType::MouseEntered : HVEventType::MouseExited, base,
                                        e->modifierFlags(), e->timestamp(), number_, 0, t.tag, t.userData);
    HVRef<HVResponder> hold(owner);
    if (inside)
      owner->mouseEntered(crossing.get());
    else
      owner->mouseExited(crossing.get());
  }
}

namespace {
// Each view discards its old rectangles before it adds the current ones, so that repeated passes
// do not pile up duplicates.
void collectCursorRects(HVView* v) {
  v->discardCursorRects();
  v->resetCursorRects();
  for (auto& s : v->subviews()) collectCursorRects(s.get());
}
}  // namespace

// One stale view marks the whole window, and the rectangles are gathered again only at the next
// updateCursor.
void HVWindow::invalidateCursorRectsForView(HVView*) { cursorRectsValid_ = false; }

void HVWindow::resetCursorRects() {
  if (content_) collectCursorRects(content_.get());
  cursorRectsValid_ = true;
}

HVRef<HVCursor> HVWindow::cursorAtPoint(const HVPoint& base) const {
  HVRef<HVCursor> found;
  // Later matches replace earlier ones, and a view is checked before its subviews, so a subview's
  // cursor wins over its parent's and a later sibling's over an earlier one's. A hidden view is
  // skipped with everything inside it.
  std::function<void(HVView*)> walk = [&](HVView* v) {
    if (v->isHidden()) return;
    HVPoint local = v->convertPointFromView(base, nullptr);
    // Cursor rectangles are cut to the visible part, so that an area scrolled or clipped out of
    // sight does not change the cursor.
    HVRect visible = v->visibleRect();
    for (const auto& c : v->cursorRects())
      if (v->mouseInRect(local, HVIntersectionRect(c.rect, visible))) found = c.cursor;
    for (auto& s : v->subviews()) walk(s.get());
  };
  if (content_) walk(content_.get());
  return found;
}

void HVWindow::updateCursor(const HVPoint& base) {
  if (!cursorRectsValid_) resetCursorRects();
  // An empty result means that no rectangle contains the point, and the arrow is set instead.
  HVRef<HVCursor> c = cursorAtPoint(base);
  (c ? c : HVCursor::arrowCursor())->set();
}

std::string HVWindow::description() const {
  return HVFormat("<%@ %d \"%@\" frame %@>", className(), number_, title_, HVStringFromRect(frame_));
}
