// HVBezierPath: a path of straight and cubic segments with its own line
// width and winding rule, drawn into the current graphics context. A plain
// value: copying a path copies its elements. Views and cells build shapes
// (arrows, frames, marks) with it and test clicks against them.
#pragma once

#include <vector>

#include "dps/HVAffineTransform.h"
#include "dps/HVGraphicsContext.h"
#include "plinthar/HVGeometry.h"

class HVBezierPath {
 public:
  enum class ElementType { MoveTo, LineTo, CurveTo, ClosePath };
  struct Element {
    ElementType type;
    // MoveTo and LineTo use points[0]; CurveTo the two control points then
    // the end point.
    HVPoint points[3];
  };

  HVBezierPath() = default;
  static HVBezierPath bezierPathWithRect(const HVRect& r);

  void moveToPoint(const HVPoint& p);
  // A line or curve with no current point starts the path at its first point.
  void lineToPoint(const HVPoint& p);
  void curveToPoint(const HVPoint& end, const HVPoint& control1, const HVPoint& control2);
  void closePath();
  void appendBezierPathWithRect(const HVRect& r);
  void appendBezierPath(const HVBezierPath& other);
  void removeAllPoints();
  void transformUsingAffineTransform(const HVAffineTransform& t);

  bool isEmpty() const { return elements_.empty(); }
  const std::vector<Element>& elements() const { return elements_; }
  bool hasCurrentPoint() const { return hasCurrent_; }
  HVPoint currentPoint() const { return current_; }

  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double w) { lineWidth_ = w < 0 ? 0 : w; }
  HVWindingRule windingRule() const { return rule_; }
  void setWindingRule(HVWindingRule r) { rule_ = r; }

  // Whether the point lies inside the area that fill() would paint.
  bool containsPoint(const HVPoint& p) const;
  // The smallest rectangle holding every point of the path (curves
  // included, their control points not); empty for an empty path.
  HVRect bounds() const;
  // The rectangle holding every point and control point.
  HVRect controlPointBounds() const;

  // Drawing into the current context, with this path's width and rule;
  // each replaces the context's current path.
  void fill() const;
  void stroke() const;
  // Intersects the current context's clip with the path.
  void addClip() const;
  // Makes this the context's current path (PostScript's path, then
  // fill/stroke/clip through the context).
  void appendToContext(HVGraphicsContext& ctx) const;

 private:
  std::vector<Element> elements_;
  HVPoint current_, subpathStart_;
  bool hasCurrent_ = false;
  double lineWidth_ = 1.0;
  HVWindingRule rule_ = HVWindingRule::NonZero;
};
