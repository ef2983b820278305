// HVAffineTransform: a 2-D affine map (x' = m11 x + m21 y + tX, y' = m12 x +
// m22 y + tY), the form of the drawing context's current transform. Views
// use it to convert between their own and their window's coordinates.
#pragma once

#include "plinthar/HVGeometry.h"

struct HVAffineTransform {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, tX = 0, tY = 0;

  static HVAffineTransform identity() { return {}; }
  static HVAffineTransform translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
  static HVAffineTransform scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  // Counter-clockwise in a y-up space, in degrees as PostScript counts them.
  static HVAffineTransform rotation(double degrees);

  // The map that applies `first`, then this one.
  HVAffineTransform prepending(const HVAffineTransform& first) const;
  // The map that applies this one, then `then`.
  HVAffineTransform appending(const HVAffineTransform& then) const { return then.prepending(*this); }
  // Operations applied in user space first, as PostScript's translate,
  // scale and rotate do.
  HVAffineTransform translatedBy(double dx, double dy) const { return prepending(translation(dx, dy)); }
  HVAffineTransform scaledBy(double sx, double sy) const { return prepending(scaling(sx, sy)); }
  HVAffineTransform rotatedBy(double degrees) const { return prepending(rotation(degrees)); }

  double determinant() const { return m11 * m22 - m12 * m21; }
  bool isInvertible() const { return determinant() != 0; }
  // The inverse; the identity when the map is not invertible.
  HVAffineTransform inverted() const;

  HVPoint transformPoint(const HVPoint& p) const { return {m11 * p.x + m21 * p.y + tX, m12 * p.x + m22 * p.y + tY}; }
  HVSize transformSize(const HVSize& s) const {
    return {m11 * s.width + m21 * s.height, m12 * s.width + m22 * s.height};
  }
  // The bounding box of the transformed rectangle.
  HVRect transformRect(const HVRect& r) const;

  bool operator==(const HVAffineTransform&) const = default;
};
