// HVWindow: a window of the program: its frame on the screen, its title bar
// (drawn by the layer), its content view and backing store, its place in
// the window order, key and main status, first responder and field editor,
// and its delegate. The application keeps every window that is not yet
// released. Programs may replace the class HVWindow::create makes
// (setWindowFactory) and the field editor's class (setFieldEditorFactory).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dps/HVImage.h"
#include "panelor/HVResponder.h"
#include "plinthar/HVGeometry.h"

typedef struct _cairo_surface cairo_surface_t;
class HVEvent;
class HVGraphicsContext;
#include "panelor/HVView.h"
#include "panelor/HVWindowServer.h"
class HVWindow;
class HVCursor;

inline constexpr unsigned HVBorderlessWindowMask = 0;
inline constexpr unsigned HVTitledWindowMask = 1;
inline constexpr unsigned HVClosableWindowMask = 2;
inline constexpr unsigned HVMiniaturizableWindowMask = 4;
inline constexpr unsigned HVResizableWindowMask = 8;
// Panels only.
inline constexpr unsigned HVUtilityWindowMask = 16;

inline constexpr int HVNormalWindowLevel = 0;
inline constexpr int HVFloatingWindowLevel = 3;
inline constexpr int HVSubmenuWindowLevel = 3;
inline constexpr int HVTornOffMenuWindowLevel = 3;
inline constexpr int HVModalPanelWindowLevel = 8;
inline constexpr int HVMainMenuWindowLevel = 20;
inline constexpr int HVPopUpMenuWindowLevel = 101;

// Height of the title bar the layer draws above the content of a titled window.
inline constexpr double HVTitleBarHeight = 22;

inline constexpr const char* HVWindowDidBecomeKeyNotification = "HVWindowDidBecomeKeyNotification";
inline constexpr const char* HVWindowDidResignKeyNotification = "HVWindowDidResignKeyNotification";
inline constexpr const char* HVWindowDidBecomeMainNotification = "HVWindowDidBecomeMainNotification";
inline constexpr const char* HVWindowDidResignMainNotification = "HVWindowDidResignMainNotification";
inline constexpr const char* HVWindowWillCloseNotification = "HVWindowWillCloseNotification";
inline constexpr const char* HVWindowDidMoveNotification = "HVWindowDidMoveNotification";
inline constexpr const char* HVWindowDidResizeNotification = "HVWindowDidResizeNotification";
inline constexpr const char* HVWindowDidMiniaturizeNotification = "HVWindowDidMiniaturizeNotification";
inline constexpr const char* HVWindowDidDeminiaturizeNotification = "HVWindowDidDeminiaturizeNotification";

// What a window tells its delegate; every member is optional. A delegate is
// an HVObject that also derives from this interface.
class HVWindowDelegate {
 public:
  virtual ~HVWindowDelegate() = default;
  virtual bool windowShouldClose(HVWindow* sender) { return true; }
  virtual void windowWillClose(HVWindow* window) {}
  virtual void windowDidBecomeKey(HVWindow* window) {}
  virtual void windowDidResignKey(HVWindow* window) {}
  virtual void windowDidBecomeMain(HVWindow* window) {}
  virtual void windowDidResignMain(HVWindow* window) {}
  virtual HVSize windowWillResize(HVWindow* window, const HVSize& proposedFrameSize) { return proposedFrameSize; }
  virtual void windowDidResize(HVWindow* window) {}
  virtual void windowDidMove(HVWindow* window) {}
  virtual void windowDidMiniaturize(HVWindow* window) {}
  virtual void windowDidDeminiaturize(HVWindow* window) {}
  // A field editor of the delegate's own for `client`, or null for the window's.
  virtual HVView* windowWillReturnFieldEditor(HVWindow* window, HVObject* client) { return nullptr; }
};

class HVWindow : public HVResponder {
  HV_CLASS(HVWindow, HVResponder)
 public:
  // Made but not yet set up: initWithContentRect does that (interface files
  // and factories make windows this way).
  HVWindow();
  HVWindow(const HVRect& contentRect, unsigned styleMask, bool defer = false);
  ~HVWindow() override;
  // Sets frame, style and an empty content view, and gives the window to
  // the application. Subclasses extend it.
  virtual void initWithContentRect(const HVRect& contentRect, unsigned styleMask, bool defer = false);
  bool isInitialized() const { return number_ != 0; }

  // A window of the class programs chose (HVWindow by default), set up.
  static HVRef<HVWindow> create(const HVRect& contentRect, unsigned styleMask, bool defer = false);
  using Factory = std::function<HVRef<HVWindow>()>;
  // Answers the previous factory; an empty one restores HVWindow.
  static Factory setWindowFactory(Factory factory);

  static HVRect frameRectForContentRect(const HVRect& content, unsigned styleMask);
  static HVRect contentRectForFrameRect(const HVRect& frame, unsigned styleMask);

  int windowNumber() const { return number_; }
  unsigned styleMask() const { return style_; }

  // --- Titles --------------------------------------------------------------------
  const std::string& title() const { return title_; }
  virtual void setTitle(const std::string& title);
  // The title "name — directory" (home as "~") for a file; keeps the path.
  void setTitleWithRepresentedFilename(const std::string& path);
  const std::string& representedFilename() const { return representedFilename_; }
  void setRepresentedFilename(const std::string& path) { representedFilename_ = path; }
  bool isDocumentEdited() const { return edited_; }
  void setDocumentEdited(bool edited);
  // The miniwindow's title is the window's until one is set.
  std::string miniwindowTitle() const { return miniTitle_.empty() ? title_ : miniTitle_; }
  void setMiniwindowTitle(const std::string& title) { miniTitle_ = title; }
  HVRef<HVImage> miniwindowImage() const { return miniImage_; }
  void setMiniwindowImage(HVRef<HVImage> image) { miniImage_ = std::move(image); }

  // --- Frame -----------------------------------------------------------------------
  HVRect frame() const { return frame_; }
  virtual void setFrame(const HVRect& frame, bool display = false);
  void setFrameOrigin(const HVPoint& origin);
  void setFrameTopLeftPoint(const HVPoint& topLeft);
  void setContentSize(const HVSize& size);
  void center();
  HVSize minSize() const { return minSize_; }
  HVSize maxSize() const { return maxSize_; }
  void setMinSize(const HVSize& s) { minSize_ = s; }
  void setMaxSize(const HVSize& s) { maxSize_ = s; }
  // Places the window's top-left at `topLeft` (unless it is the zero point)
  // and answers where the next window of a cascade goes.
  HVPoint cascadeTopLeftFromPoint(const HVPoint& topLeft);

  // Frame autosave: the frame is stored in the user defaults under
  // "HVWindow Frame <name>" on every move and resize. Setting a name reads
  // a stored frame. False when another window uses the name.
  bool setFrameAutosaveName(const std::string& name);
  const std::string& frameAutosaveName() const { return autosaveName_; }
  void saveFrameUsingName(const std::string& name) const;
  bool setFrameUsingName(const std::string& name);
  static void removeFrameUsingName(const std::string& name);
  // "x y w h" of the frame, and back (false when malformed).
  std::string stringWithSavedFrame() const;
  bool setFrameFromString(const std::string& text);

  // --- Content -----------------------------------------------------------------------
  HVView* contentView() const { return content_.get(); }
  // The light grey an empty window shows behind content that has no
  // background of its own.
  static constexpr double contentBackgroundGray = 0.8;
  virtual void setContentView(HVRef<HVView> view);
  // The content view's frame in base coordinates (below the title bar).
  HVRect contentRectInBase() const;

  // --- Order ---------------------------------------------------------------------------
  bool isVisible() const { return visible_; }
  void orderFront(HVObject* sender = nullptr);
  void orderBack(HVObject* sender = nullptr);
  void orderOut(HVObject* sender = nullptr);
  void orderFrontRegardless();
  void makeKeyAndOrderFront(HVObject* sender = nullptr);
  virtual void orderWindow(HVWindowOrderingMode place, int relativeTo);
  int level() const { return level_; }
  void setLevel(int level);

  // --- Key and main ----------------------------------------------------------------------
  bool isKeyWindow() const;
  bool isMainWindow() const;
  virtual bool canBecomeKeyWindow() const;
  virtual bool canBecomeMainWindow() const;
  void makeKeyWindow();
  void makeMainWindow();
  virtual void becomeKeyWindow();
  virtual void resignKeyWindow();
  virtual void becomeMainWindow();
  virtual void resignMainWindow();
  // A panel-like window becomes key only when a view that needs it is clicked.
  bool becomesKeyOnlyIfNeeded() const { return keyOnlyIfNeeded_; }
  void setBecomesKeyOnlyIfNeeded(bool f) { keyOnlyIfNeeded_ = f; }
  virtual bool worksWhenModal() const { return false; }
  bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
  void setHidesOnDeactivate(bool f) { hidesOnDeactivate_ = f; }

  // --- First responder and field editor -------------------------------------------------
  // The window itself when no view is.
  HVResponder* firstResponder() const;
  // Asks the old first responder to resign and the new one to become first;
  // false (and the old one stays) when either refuses. Null makes the
  // window itself first responder.
  virtual bool makeFirstResponder(HVResponder* responder);
  HVView* initialFirstResponder() const { return initialFirst_.get(); }
  void setInitialFirstResponder(HVView* view) { initialFirst_ = view; }
  // The delegate's field editor for that client, else the window's (made
  // when asked to create it: by the field-editor factory, or a plain text
  // view in field-editor mode without font panel).
  HVView* fieldEditor(bool createFlag, HVObject* client);
  using FieldEditorFactory = std::function<HVRef<HVView>()>;
  static FieldEditorFactory setFieldEditorFactory(FieldEditorFactory factory);
  // Ends editing: a field editor that is first responder (the window's, or
  // the one for `client`) gives it up, unless its delegate refuses.
  void endEditingFor(HVObject* client);

  // --- Delegate ----------------------------------------------------------------------------
  HVObject* delegate() const { return delegate_.get(); }
  void setDelegate(HVObject* delegate) { delegate_ = delegate; }

  // --- Closing and miniaturizing -------------------------------------------------------
  // Orders out, tells the delegate and observers, and, when released when
  // closed, lets the application drop the window.
  virtual void close();
  // Asks the delegate (windowShouldClose) first; beeps when the window has
  // no close button or the delegate refuses.
  void performClose(HVObject* sender);
  virtual void miniaturize(HVObject* sender);
  void performMiniaturize(HVObject* sender) { miniaturize(sender); }
  void deminiaturize(HVObject* sender);
  bool isMiniaturized() const { return miniaturized_; }
  bool isReleasedWhenClosed() const { return releasedWhenClosed_; }
  void setReleasedWhenClosed(bool f) { releasedWhenClosed_ = f; }

  // --- Display -------------------------------------------------------------------------------
  // Draws frame and views into the backing store and flushes.
  void display();
  // print: prints the content view (false when there is none).
  bool print(HVObject* sender);
  void displayIfNeeded();
  bool viewsNeedDisplay() const { return viewsNeedDisplay_; }
  void setViewsNeedDisplay(bool f);
  bool isAutodisplay() const { return autodisplay_; }
  void setAutodisplay(bool f) { autodisplay_ = f; }
  // Hands the backing store to the window server; while flushing is
  // disabled (nested disable/enable) the flush waits until the last enable.
  void flushWindow();
  void flushWindowIfNeeded();
  void disableFlushWindow() { ++flushDisabled_; }
  void enableFlushWindow();
  bool isFlushWindowDisabled() const { return flushDisabled_ > 0; }
  // The title bar needs drawing again.
  void displayTitle();
  // Draws the title bar (titled windows); rect in base coordinates.
  virtual void drawFrame(const HVRect& rect);
  // The backing store's context: base coordinates, y up. Made on demand.
  HVGraphicsContext* graphicsContext();
  cairo_surface_t* backingSurface();
  // Marks part of the backing store (base coordinates) as changed.
  void addDirtyRect(const HVRect& rectInBase);

  // --- Events --------------------------------------------------------------------------------
  // Dispatches an event for this window: mouse events to the view hit (mouse-
  // down may change key window and first responder), key events to the
  // responder for key events.
  virtual void sendEvent(HVEvent* e);
  // Key events go to the first responder, or to the window itself when
  // there is none.
  virtual HVResponder* responderForKeyEvent(HVEvent* e);
  HVView* lastLeftHit() const { return lastLeftHit_.get(); }
  void setLastLeftHit(HVView* view) { lastLeftHit_ = view; }
  bool acceptsMouseMovedEvents() const { return acceptsMouseMoved_; }
  void setAcceptsMouseMovedEvents(bool f) { acceptsMouseMoved_ = f; }
  HVPoint convertBaseToScreen(const HVPoint& p) const { return {p.x + frame_.origin.x, p.y + frame_.origin.y}; }
  HVPoint convertScreenToBase(const HVPoint& p) const { return {p.x - frame_.origin.x, p.y - frame_.origin.y}; }
  HVPoint mouseLocationOutsideOfEventStream() const;
  bool performKeyEquivalent(HVEvent* e) override;
  // A key the first responder and its chain left: Escape may cancel, other
  // keys may be key equivalents of the window's controls; else a beep.
  void keyDown(HVEvent* e) override;

  // Tracking and cursor rects (views add theirs through their own members).
  HVTrackingRectTag addTrackingRect(HVView* view, const HVRect& rect, HVResponder* owner, long userData,
                                    bool assumeInside);
  void removeTrackingRect(HVTrackingRectTag tag);
  void invalidateCursorRectsForView(HVView* view);
  // Asks every view to rebuild its cursor rects.
  void resetCursorRects();
  // The cursor for a point in base coordinates (null: the arrow).
  HVRef<HVCursor> cursorAtPoint(const HVPoint& p) const;

  std::string description() const override;

  // For the application: the window is about to be dropped.
  void windowWillBeReleased();

 private:
  void allocateBacking();
  void applyFrame(const HVRect& frame, bool display);
  void notifyDelegate(const std::function<void(HVWindowDelegate&)>& call, const char* notification);
  void updateTrackingRects(HVEvent* e);
  void updateCursor(const HVPoint& base);
  void dragTitleBar(HVEvent* e);
  // The nearest origin to p that keeps the title bar within reach on the screen.
  HVPoint reachableOrigin(HVPoint p) const;

  int number_ = 0;
  unsigned style_ = HVTitledWindowMask;
  HVRect frame_;
  std::string title_ = "Window";
  std::string representedFilename_;
  std::string miniTitle_;
  HVRef<HVImage> miniImage_;
  bool edited_ = false;
  HVSize minSize_{1, 1};
  HVSize maxSize_{100000, 100000};
  std::string autosaveName_;
  HVRef<HVView> content_;
  bool visible_ = false;
  int level_ = HVNormalWindowLevel;
  bool keyOnlyIfNeeded_ = false;
  bool hidesOnDeactivate_ = false;
  HVWeak<HVResponder> firstResponder_;
  HVWeak<HVView> initialFirst_;
  HVRef<HVView> fieldEditor_;
  HVWeak<HVObject> delegate_;
  bool miniaturized_ = false;
  bool releasedWhenClosed_ = true;
  bool viewsNeedDisplay_ = false;
  bool frameNeedsDisplay_ = true;
  bool autodisplay_ = true;
  int flushDisabled_ = 0;
  bool needsFlush_ = false;
  HVRect dirty_;
  HVRef<HVGraphicsContext> context_;
  HVWeak<HVView> lastLeftHit_;
  bool acceptsMouseMoved_ = false;
  struct TrackingRect {
    HVTrackingRectTag tag;
    HVWeak<HVView> view;
    HVRect rect;  // view coordinates
    HVWeak<HVResponder> owner;
    long userData;
    bool inside;
  };
  std::vector<TrackingRect> tracking_;
  bool cursorRectsValid_ = false;
  bool inTitleDrag_ = false;
  HVPoint titleDragStart_;
};
