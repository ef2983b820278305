/*
 * Builds rotations and composes, inverts and applies affine maps, returning new values and leaving
 * the operands unchanged. The header's appending, translatedBy, scaledBy and rotatedBy go through
 * prepending, so its operand order decides theirs.
 */
#include "dps/HVAffineTransform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

HVAffineTransform HVAffineTransform::rotation(double degrees) {
  // Exact values for the quarter turns keep rotated rectangles pixel-aligned.
  double turns = std::fmod(degrees, 360.0);
  // fmod keeps the sign of its argument: -90 stays -90 and becomes 270 here, which reaches the
  // exact branch.
  if (turns < 0) turns += 360.0;
  double c, s;
  if (turns == 0) { c = 1; s = 0; }
  else if (turns == 90) { c = 0; s = 1; }
  else if (turns == 180) { c = -1; s = 0; }
  else if (turns == 270) { c = 0; s = -1; }
  else {
    double rad = degrees * std::numbers::pi / 180.0;
    c = std::cos(rad);
    s = std::sin(rad);
  }
  return {c, s, -s, c, 0, 0};
}

// With a translation by (10, 0) as this and a scaling by 2 as f, x = 3 goes to 6 and then 16.
HVAffineTransform HVAffineTransform::prepending(const HVAffineTransform& f) const {
  // this ∘ f: apply f, then this.
  return {m11 * f.m11 + m21 * f.m12,         m12 * f.m11 + m22 * f.m12,
          m11 * f.m21 + m21 * f.m22,         m12 * f.m21 + m22 * f.m22,
          m11 * f.tX + m21 * f.tY + tX,      m12 * f.tX + m22 * f.tY + tY};
}

HVAffineTransform HVAffineTransform::inverted() const {
  double det = determinant();
  if (det == 0) return {};
  double i11 = m22 / det, i12 = -m12 / det, i21 = -m21 / det, i22 = m11 / det;
  // The offset is undone after the linear part: scaling by 2 with tX = 10 inverts to 0.5 with tX =
  // -5.
  return {i11, i12, i21, i22, -(i11 * tX + i21 * tY), -(i12 * tX + i22 * tY)};
}

// Needs all four corners, since a rotation can make any of them the extreme one. The unit square
// turned by 90 degrees spans x from -1 to 0.
HVRect HVAffineTransform::transformRect(const HVRect& r) const {
  HVPoint corners[4] = {transformPoint({HVMinX(r), HVMinY(r)}), transformPoint({HVMaxX(r), HVMinY(r)}),
                        transformPoint({HVMinX(r), HVMaxY(r)}), transformPoint({HVMaxX(r), HVMaxY(r)})};
  double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (const auto& p : corners) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return HVMakeRect(x0, y0, x1 - x0, y1 - y0);
}
