// HVView: a rectangle of a window that draws itself and handles events.
// Views nest (subviews drawn after their superview, front-most last), have
// a frame in their superview's coordinates and bounds in their own (which
// may be flipped: origin at the top-left, y down), resize their subviews by
// autoresizing masks, and draw through dps when displayed. Controls, scroll
// views and the text system derive from it. Programs may replace the class
// that HVView::create makes (setViewFactory).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dps/HVAffineTransform.h"
#include "panelor/HVCursor.h"
#include "panelor/HVResponder.h"
#include "plinthar/HVGeometry.h"

class HVWindow;
class HVImage;
class HVPasteboard;

// Autoresizing: which of the margins and sizes follow the superview's size.
inline constexpr unsigned HVViewNotSizable = 0;
inline constexpr unsigned HVViewMinXMargin = 1;
inline constexpr unsigned HVViewWidthSizable = 2;
inline constexpr unsigned HVViewMaxXMargin = 4;
inline constexpr unsigned HVViewMinYMargin = 8;
inline constexpr unsigned HVViewHeightSizable = 16;
inline constexpr unsigned HVViewMaxYMargin = 32;

using HVTrackingRectTag = int;
using HVDragOperation = unsigned;
inline constexpr HVDragOperation HVDragOperationNone = 0;
inline constexpr HVDragOperation HVDragOperationCopy = 1;
inline constexpr HVDragOperation HVDragOperationLink = 2;
inline constexpr HVDragOperation HVDragOperationGeneric = 4;
inline constexpr HVDragOperation HVDragOperationMove = 16;
inline constexpr HVDragOperation HVDragOperationEvery = 0xffffffffu;

inline constexpr const char* HVViewFrameDidChangeNotification = "HVViewFrameDidChangeNotification";
inline constexpr const char* HVViewBoundsDidChangeNotification = "HVViewBoundsDidChangeNotification";

class HVView : public HVResponder {
  HV_CLASS(HVView, HVResponder)
 public:
  HVView() = default;
  explicit HVView(const HVRect& frame);
  ~HVView() override;

  // A view of the class programs chose (HVView itself by default).
  static HVRef<HVView> create(const HVRect& frame);
  using Factory = std::function<HVRef<HVView>()>;
  // Answers the previous factory; an empty one restores HVView.
  static Factory setViewFactory(Factory factory);

  // --- Geometry ----------------------------------------------------------------
  HVRect frame() const { return frame_; }
  virtual void setFrame(const HVRect& frame);
  void setFrameOrigin(const HVPoint& origin);
  void setFrameSize(const HVSize& size);
  HVRect bounds() const { return bounds_; }
  void setBounds(const HVRect& bounds);
  void setBoundsOrigin(const HVPoint& origin);
  void setBoundsSize(const HVSize& size);
  virtual bool isFlipped() const { return flipped_; }
  // For views that do not subclass: flips their coordinates.
  void setFlipped(bool flipped) { flipped_ = flipped; }
  void setPostsFrameChangedNotifications(bool f) { postsFrame_ = f; }
  void setPostsBoundsChangedNotifications(bool f) { postsBounds_ = f; }

  // --- Hierarchy ---------------------------------------------------------------
  HVView* superview() const { return superview_.get(); }
  const std::vector<HVRef<HVView>>& subviews() const { return subviews_; }
  HVWindow* window() const { return window_.get(); }
  void addSubview(const HVRef<HVView>& view);
  // Above (front) or below (back) `relativeTo` (null: all siblings).
  void addSubview(const HVRef<HVView>& view, bool above, HVView* relativeTo);
  void replaceSubview(HVView* oldView, const HVRef<HVView>& newView);
  virtual void removeFromSuperview();
  bool isDescendantOf(const HVView* view) const;
  HVView* ancestorSharedWithView(HVView* view);
  HVView* opaqueAncestor();
  // Hooks around moves in the hierarchy.
  virtual void viewWillMoveToWindow(HVWindow* window) {}
  virtual void viewDidMoveToWindow() {}
  virtual void viewDidMoveToSuperview() {}
  virtual void willRemoveSubview(HVView* subview) {}
  virtual void didAddSubview(HVView* subview) {}
  // The window sets itself on its content view (and so on the whole tree).
  void setWindow(HVWindow* window);

  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  virtual int tag() const { return -1; }
  HVView* viewWithTag(int tag);

  // --- Autoresizing ------------------------------------------------------------
  unsigned autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool f) { autoresizesSubviews_ = f; }
  virtual void resizeSubviewsWithOldSize(const HVSize& oldSize);
  virtual void resizeWithOldSuperviewSize(const HVSize& oldSize);

  // --- Conversion (null view: the window's base coordinates) ------------------
  HVPoint convertPointFromView(const HVPoint& p, const HVView* view) const;
  HVPoint convertPointToView(const HVPoint& p, const HVView* view) const;
  HVRect convertRectFromView(const HVRect& r, const HVView* view) const;
  HVRect convertRectToView(const HVRect& r, const HVView* view) const;
  HVSize convertSizeFromView(const HVSize& s, const HVView* view) const;
  HVSize convertSizeToView(const HVSize& s, const HVView* view) const;
  // This view's coordinates to the window's base coordinates.
  HVAffineTransform transformToBase() const;
  // The part of the bounds not clipped by any ancestor (empty when the view
  // is hidden or not in a window).
  HVRect visibleRect() const;

  // --- Drawing -----------------------------------------------------------------
  virtual void drawRect(const HVRect& rect) {}
  virtual bool isOpaque() const { return false; }
  bool needsDisplay() const { return needsDisplay_; }
  // What is marked for drawing (empty when nothing is).
  HVRect invalidRect() const { return needsDisplay_ ? invalidRect_ : HVRect{}; }
  void setNeedsDisplay(bool flag);
  void setNeedsDisplayInRect(const HVRect& rect);
  // Draws now (the whole view, or what needs it) into the window's backing
  // store and flushes the window (unless flushing is disabled).
  void display();
  void displayRect(const HVRect& rect);
  void displayIfNeeded();
  // Makes the window's backing store the current context, in this view's
  // coordinates, clipped to its visible rect. False (nothing pushed) when
  // the view is not in a window.
  bool canDraw() const;
  bool lockFocus();
  void unlockFocus();

  // --- Printing ----------------------------------------------------------------
  // The action of a "Print..." menu item: prints the view through the
  // handler the printing library installs when it is loaded. False when
  // nothing was printed (no handler: a beep).
  virtual bool print(HVObject* sender);
  // Sent before a print operation lays out its pages: a view whose size is
  // not final yet takes its full size now.
  virtual void beginDocument() {}
  // Where a printed page that starts at `top` should end instead of at
  // `proposedBottom` (y values of the view; further down means larger in a
  // flipped view, smaller otherwise), no higher than `limit`: views move it
  // up so as not to cut a line of text in two. The plain view keeps it.
  virtual double adjustPageBottom(double top, double proposedBottom, double limit) { return proposedBottom; }
  using PrintHandler = std::function<bool(HVView*)>;
  // Answers the previous handler.
  static PrintHandler setPrintHandler(PrintHandler handler);

  // --- Events ------------------------------------------------------------------
  // `point` is in the superview's coordinates; the deepest visible view there.
  virtual HVView* hitTest(const HVPoint& point);
  bool mouseInRect(const HVPoint& point, const HVRect& rect) const;
  virtual bool acceptsFirstMouse(HVEvent* e) { return false; }
  // A panel that becomes key only if needed becomes key when such a view is clicked.
  virtual bool needsPanelToBecomeKey() const { return false; }
  virtual bool performKeyEquivalent(HVEvent* e) override;
  // Scrolls an enclosing clip view when the event lies outside it; answers
  // whether anything scrolled. The plain view passes it to its superview.
  virtual bool autoscroll(HVEvent* e);
  virtual bool scrollRectToVisible(const HVRect& rect);

  // Tracking rects: the owner gets mouseEntered:/mouseExited: as the mouse
  // crosses the rect (view coordinates, as it is when added).
  HVTrackingRectTag addTrackingRect(const HVRect& rect, HVResponder* owner, long userData, bool assumeInside);
  void removeTrackingRect(HVTrackingRectTag tag);
  // Cursor rects: the window shows the cursor while the mouse is inside.
  // resetCursorRects is called when the window rebuilds them.
  virtual void resetCursorRects() {}
  void addCursorRect(const HVRect& rect, const HVRef<HVCursor>& cursor);
  void removeCursorRect(const HVRect& rect, const HVRef<HVCursor>& cursor);
  void discardCursorRects();
  struct CursorRect {
    HVRect rect;
    HVRef<HVCursor> cursor;
  };
  const std::vector<CursorRect>& cursorRects() const { return cursorRects_; }

  // --- Drag destination --------------------------------------------------------
  void registerForDraggedTypes(const std::vector<std::string>& types);
  virtual void unregisterDraggedTypes();
  const std::vector<std::string>& registeredDraggedTypes() const { return draggedTypes_; }
  // `sender` is the dragging-info object of the drag in progress.
  virtual HVDragOperation draggingEntered(HVObject* sender) { return HVDragOperationNone; }
  virtual HVDragOperation draggingUpdated(HVObject* sender) { return HVDragOperationNone; }
  virtual void draggingExited(HVObject* sender) {}
  virtual bool prepareForDragOperation(HVObject* sender) { return true; }
  virtual bool performDragOperation(HVObject* sender) { return false; }
  virtual void concludeDragOperation(HVObject* sender) {}

  // --- Drag source ----------------------------------------------------------------
  // Runs a drag of the pasteboard's contents from this view until the mouse
  // goes up (the mouse-down `event` starts it; `at` is the image's place in
  // this view). Destinations under the mouse are told as it moves; `source`
  // (an HVDraggingSource, not retained) hears the end. Defined with the
  // dragging classes (HVDraggingInfo.cpp).
  void dragImage(HVRef<HVImage> image, const HVPoint& at, const HVSize& offset, HVEvent* event,
                 HVRef<HVPasteboard> pasteboard, HVObject* source, bool slideBack);

  std::string description() const override;

 private:
  void frameChanged(const HVSize& oldSize);
  void invalidateInWindow(const HVRect& rect);
  void displayTree(const HVRect& rectInSelf, bool onlyNeeded);
  HVAffineTransform transformToSuperview() const;
  bool isDescendantOfOrSame(HVResponder* r) const;

  HVRect frame_;
  HVRect bounds_;
  bool flipped_ = false;
  bool boundsScaled_ = false;
  bool hidden_ = false;
  bool postsFrame_ = false;
  bool postsBounds_ = false;
  unsigned autoresizingMask_ = HVViewNotSizable;
  bool autoresizesSubviews_ = true;
  bool needsDisplay_ = false;
  HVRect invalidRect_;
  HVWeak<HVView> superview_;
  HVWeak<HVWindow> window_;
  std::vector<HVRef<HVView>> subviews_;
  std::vector<CursorRect> cursorRects_;
  std::vector<std::string> draggedTypes_;
  int focusDepth_ = 0;
};
