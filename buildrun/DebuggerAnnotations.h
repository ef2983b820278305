// The debugger's margin images: the breakpoint sign at the left edge of a
// margin and the program-counter arrow at its right edge. Both are drawn
// shapes of a fixed size, centred on their line; while a breakpoint sign is
// dragged sideways out of the margin it fades (its dissolve fraction falls
// from 1 towards 0), and released far enough out it is deleted by its mark.
#pragma once

#include "editor/Annotation.h"

// A draggable image of a fixed size, faded towards the margin's grey by
// 1 - dissolveFraction.
class DragableImageAnnotation : public DragableAnnotation {
  HV_CLASS(DragableImageAnnotation, DragableAnnotation)
 public:
  float dissolveFraction() const { return dissolve_; }
  void setDissolveFraction(float f) { dissolve_ = f; }
  virtual HVSize imageSize() const { return {12, 12}; }
  // Extent: the image's size at the mark's x, centred on the line.
  void calcExtentWithViewInfo(ViewInfo& info) override;
  void drawInView(MarginView* view) override;

 protected:
  // Draws the image into r (margin coordinates, flipped).
  virtual void drawImage(const HVRect& r) {}

 private:
  float dissolve_ = 1.0f;
};

class BreakpointAnnotation : public DragableImageAnnotation {
  HV_CLASS(BreakpointAnnotation, DragableImageAnnotation)
 public:
  bool enabled() const { return enabled_; }
  // A disabled breakpoint shows a hollow sign.
  void setEnabled(bool flag);
  // Always at the margin's left edge.
  void updatePosition(const HVPoint& p, ViewInfo& info) override;
  // A shift-press does not move the sign: its release is a click.
  void beginDragWithInitialPosition(const HVPoint& mouse, HVEvent* e, MarginView* view) override;
  // The fraction follows how far the point lies outside the image sideways
  // (20 points out: 0); y stays within the visible margin.
  void trackMouse(const HVPoint& p) override;
  // The fraction for a point x against an image of the given width.
  static float fractionForX(double x, double width);

 protected:
  void drawImage(const HVRect& r) override;

 private:
  bool enabled_ = true, doDrag_ = true;
  MarginView* dragView_ = nullptr;
};

class PCAnnotation : public DragableImageAnnotation {
  HV_CLASS(PCAnnotation, DragableImageAnnotation)
 public:
  PCAnnotation() { setIsTop(true); }
  HVSize imageSize() const override { return {12, 12}; }
  // At the margin's right edge (0 when the margin is narrower).
  void updatePosition(const HVPoint& p, ViewInfo& info) override;
  void beginDragWithInitialPosition(const HVPoint& mouse, HVEvent* e, MarginView* view) override;
  void trackMouse(const HVPoint& p) override;

 protected:
  void drawImage(const HVRect& r) override;

 private:
  MarginView* dragView_ = nullptr;
};
