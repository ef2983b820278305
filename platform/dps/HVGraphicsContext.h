// HVGraphicsContext: a PostScript-style drawing context on a cairo surface,
// and the per-thread stack of current contexts. Views, cells and images draw
// into whatever context is current (the free functions of PSOperators.h and
// the drawing members of HVColor, HVBezierPath, HVFont and HVImage); window
// servers and image focus push a context to make it current.
#pragma once

#include <string>
#include <vector>

#include "dps/HVAffineTransform.h"
#include "dps/HVColor.h"
#include "plinthar/HVGeometry.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
class HVFont;

// Porter-Duff operators plus dissolve (a blend of source and destination by a
// fraction) and plus-lighter (sum, saturating).
enum class HVCompositingOperation {
  Clear,
  Copy,
  SourceOver,
  SourceIn,
  SourceOut,
  SourceAtop,
  DestinationOver,
  DestinationIn,
  DestinationOut,
  DestinationAtop,
  XOR,
  PlusLighter,
  Dissolve,
};

enum class HVWindingRule { NonZero, EvenOdd };

class HVGraphicsContext : public HVObject {
  HV_CLASS(HVGraphicsContext, HVObject)
 public:
  // A context drawing into the surface (retained), whose user space starts
  // as PostScript's: origin at the bottom-left corner, y up, one unit per
  // pixel; flipped puts the origin at the top-left with y down.
  // `height` is the surface's height in pixels (needed for the y-up start).
  HVGraphicsContext(cairo_surface_t* surface, double height, bool flipped = false);
  ~HVGraphicsContext() override;

  // A context on a new transparent ARGB image surface of that many pixels.
  static HVRef<HVGraphicsContext> imageContext(int width, int height, bool flipped = false);

  // The current context of this thread (top of its stack), or null.
  static HVGraphicsContext* current();
  // The current context; raises "HVGraphicsContextException" when this
  // thread has none (drawing outside a focused view or image).
  static HVGraphicsContext& requireCurrent();
  static void push(HVRef<HVGraphicsContext> ctx);
  // Pops the top context; does nothing on an empty stack.
  static void pop();

  cairo_t* cairo() const { return cr_; }
  cairo_surface_t* surface() const { return surface_; }
  // Finishes pending drawing on the surface (before reading its pixels).
  void flush();
  // False on a page surface (PDF, PostScript, SVG): views leave out what
  // only matters on screen, such as the caret and the selection.
  bool isDrawingToScreen() const;
  // The surface as a PNG file; false when it cannot be written.
  bool writePNG(const std::string& path);

  // Graphics state: transform, clip, path, line width, colours, font and
  // operator. grestore without a matching gsave does nothing.
  void gsave();
  void grestore();
  int gstateDepth() const { return static_cast<int>(saved_.size()); }

  // Colours. The PostScript setters keep the current alpha; setColor and
  // friends take the colour's own alpha.
  void setColor(const HVColor& c);
  void setFillColor(const HVColor& c);
  void setStrokeColor(const HVColor& c);
  const HVColor& fillColor() const { return state_.fill; }
  const HVColor& strokeColor() const { return state_.stroke; }
  void setGray(double white);
  void setRGBColor(double red, double green, double blue);
  void setCMYKColor(double cyan, double magenta, double yellow, double black);
  void setAlpha(double alpha);

  // The operator of fill, stroke, show and rectangle painting; SourceOver at
  // first. Dissolve paints as SourceOver (it only blends images).
  void setCompositingOperation(HVCompositingOperation op) { state_.op = op; }
  HVCompositingOperation compositingOperation() const { return state_.op; }

  // Transforms, applied to user space.
  void translate(double dx, double dy);
  void rotate(double degrees);
  void scale(double sx, double sy);
  void concat(const HVAffineTransform& t);
  // User space to device pixels (y down, as the surface is stored).
  HVAffineTransform currentTransform() const;
  void setTransform(const HVAffineTransform& t);
  // True when user space y grows downwards on the surface (a flipped view).
  bool isFlipped() const;

  // The current path.
  void newPath();
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void relativeMoveTo(double dx, double dy);
  void relativeLineTo(double dx, double dy);
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  // Counter-clockwise arc in degrees, as PostScript's arc.
  void arc(double cx, double cy, double radius, double startDegrees, double endDegrees);
  void closePath();
  void appendRect(const HVRect& r);
  bool hasCurrentPoint() const;
  HVPoint currentPoint() const;
  void setLineWidth(double w);
  double lineWidth() const;
  void setWindingRule(HVWindingRule rule);

  // Painting; each clears the current path.
  void fill();
  void eofill();
  void stroke();
  // Intersects the clip with the current path, then clears the path.
  void clip();
  void eoclip();

  void rectFill(const HVRect& r);
  void rectFill(const HVRect& r, HVCompositingOperation op);
  void rectStroke(const HVRect& r);
  void rectClip(const HVRect& r);
  // Clip bounds in user space (the whole surface when nothing clips).
  HVRect clipBounds() const;

  // Text: the font is set by HVFont::set or setFont. show draws the text
  // with its baseline starting at the current point, upright however user
  // space is flipped, and moves the current point past it.
  void setFont(HVRef<HVFont> font);
  const HVRef<HVFont>& font() const { return state_.font; }
  void show(const std::string& utf8);
  // The same at a baseline point, leaving the current path alone.
  void showAt(const std::string& utf8, const HVPoint& baseline);

  // Composites the pixels of an image surface: the source rectangle
  // (source pixels, y down from its top-left) is placed with its bottom-left
  // corner at `point` of user space, upright and unscaled on the device.
  void compositeSurface(cairo_surface_t* source, const HVRect& fromRect, const HVPoint& point,
                        HVCompositingOperation op, double fraction = 1.0);
  // Draws an image surface scaled into `rect` of user space, upright.
  void drawSurface(cairo_surface_t* source, const HVRect& fromRect, const HVRect& rect, HVCompositingOperation op,
                   double fraction = 1.0);

 private:
  struct State {
    HVColor fill;
    HVColor stroke;
    HVCompositingOperation op = HVCompositingOperation::SourceOver;
    HVRef<HVFont> font;
  };
  void paint(bool strokeIt, bool preserve);
  void paintSource(HVCompositingOperation op, double fraction);

  cairo_surface_t* surface_;
  cairo_t* cr_;
  State state_;
  std::vector<State> saved_;
};

// Makes a context current for the life of the guard.
class HVFocusGuard {
 public:
  explicit HVFocusGuard(HVRef<HVGraphicsContext> ctx) { HVGraphicsContext::push(std::move(ctx)); }
  ~HVFocusGuard() { HVGraphicsContext::pop(); }
  HVFocusGuard(const HVFocusGuard&) = delete;
  HVFocusGuard& operator=(const HVFocusGuard&) = delete;
};
