/*
 * Computes with rectangles and ranges held as plain values, and converts them to and from text.
 * Rectangles count as half-open and as empty unless both sides are positive; the overlap,
 * containment, union and rounding functions test for emptiness first, so degenerate sizes do not
 * leak into their results. The parsers pull the numbers out of a string and ignore its
 * punctuation, so they read what the HVStringFrom functions write.
 */
#include "plinthar/HVGeometry.h"

#include <cmath>
#include <cstdio>
#include <vector>

// The minimum edges are inside and the maximum edges outside, so a point on the border between two
// adjacent rectangles belongs to just one of them.
bool HVPointInRect(const HVPoint& p, const HVRect& r) {
  return p.x >= HVMinX(r) && p.x < HVMaxX(r) && p.y >= HVMinY(r) && p.y < HVMaxY(r);
}

bool HVMouseInRect(const HVPoint& p, const HVRect& r, bool flipped) {
  if (p.x < HVMinX(r) || p.x >= HVMaxX(r)) return false;
  // With y from 0 to 10, the flipped test takes 0 and refuses 10; the unflipped one refuses 0 and
  // takes 10, because there the top edge is the maximum.
  return flipped ? (p.y >= HVMinY(r) && p.y < HVMaxY(r)) : (p.y > HVMinY(r) && p.y <= HVMaxY(r));
}

bool HVIntersectsRect(const HVRect& a, const HVRect& b) {
  // Strict comparisons mean that touching edges do not intersect. Emptiness needs its own test,
  // since a zero-width rectangle lying inside another would pass the comparisons.
  return !HVIsEmptyRect(a) && !HVIsEmptyRect(b) && HVMinX(a) < HVMaxX(b) && HVMinX(b) < HVMaxX(a) &&
         HVMinY(a) < HVMaxY(b) && HVMinY(b) < HVMaxY(a);
}

bool HVContainsRect(const HVRect& outer, const HVRect& inner) {
  // Shared edges count as contained, but an empty inner rectangle never does.
  return !HVIsEmptyRect(inner) && HVMinX(inner) >= HVMinX(outer) && HVMinY(inner) >= HVMinY(outer) &&
         HVMaxX(inner) <= HVMaxX(outer) && HVMaxY(inner) <= HVMaxY(outer);
}

HVRect HVIntersectionRect(const HVRect& a, const HVRect& b) {
  if (!HVIntersectsRect(a, b)) return {};
  double x0 = std::max(HVMinX(a), HVMinX(b)), y0 = std::max(HVMinY(a), HVMinY(b));
  double x1 = std::min(HVMaxX(a), HVMaxX(b)), y1 = std::min(HVMaxY(a), HVMaxY(b));
  return HVMakeRect(x0, y0, x1 - x0, y1 - y0);
}

HVRect HVUnionRect(const HVRect& a, const HVRect& b) {
  // An empty rectangle is skipped, or its origin would stretch the result; with both empty, b
  // comes back unchanged.
  if (HVIsEmptyRect(a)) return b;
  if (HVIsEmptyRect(b)) return a;
  double x0 = std::min(HVMinX(a), HVMinX(b)), y0 = std::min(HVMinY(a), HVMinY(b));
  double x1 = std::max(HVMaxX(a), HVMaxX(b)), y1 = std::max(HVMaxY(a), HVMaxY(b));
  return HVMakeRect(x0, y0, x1 - x0, y1 - y0);
}

HVRect HVInsetRect(const HVRect& r, double dx, double dy) {
  // Each side moves, so the size shrinks by twice the inset: 10 by 10 inset by 2 and 3 leaves 6 by
  // 4. Negative insets grow the rectangle.
  return HVMakeRect(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
}

HVRect HVOffsetRect(const HVRect& r, double dx, double dy) {
  return HVMakeRect(r.origin.x + dx, r.origin.y + dy, r.size.width, r.size.height);
}

HVRect HVIntegralRect(const HVRect& r) {
  if (HVIsEmptyRect(r)) return {};
  double x0 = std::floor(HVMinX(r)), y0 = std::floor(HVMinY(r));
  // The size comes from the rounded corners: x 0.5 with width 1 spans 0.5 to 1.5 and becomes 0 to
  // 2.
  return HVMakeRect(x0, y0, std::ceil(HVMaxX(r)) - x0, std::ceil(HVMaxY(r)) - y0);
}

void HVDivideRect(const HVRect& r, HVRect* slice, HVRect* rem, double amount, HVRectEdge edge) {
  // Working on copies lets slice or rem point at r itself. The size along the cut must not be
  // negative, as std::clamp needs ordered bounds.
  HVRect s = r, m = r;
  switch (edge) {
    case HVRectEdge::MinX:
      amount = std::clamp(amount, 0.0, r.size.width);
      s.size.width = amount;
      m.origin.x += amount;
      m.size.width -= amount;
      break;
    case HVRectEdge::MaxX:
      amount = std::clamp(amount, 0.0, r.size.width);
      // Cutting 30 from this edge of x 0, width 100 gives a slice at 70 and leaves width 70 at 0.
      s.origin.x = HVMaxX(r) - amount;
      s.size.width = amount;
      m.size.width -= amount;
      break;
    case HVRectEdge::MinY:
      amount = std::clamp(amount, 0.0, r.size.height);
      s.size.height = amount;
      m.origin.y += amount;
      m.size.height -= amount;
      break;
    case HVRectEdge::MaxY:
      amount = std::clamp(amount, 0.0, r.size.height);
      s.origin.y = HVMaxY(r) - amount;
      s.size.height = amount;
      m.size.height -= amount;
      break;
  }
  if (slice) *slice = s;
  if (rem) *rem = m;
}

namespace {
std::string num(double v) {
  char buf[64];
  // Six significant digits are kept, so larger or finer values do not survive a round trip through
  // text exactly.
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Every number in s, in order.
std::vector<double> numbers(const std::string& s) {
  std::vector<double> out;
  const char* p = s.c_str();
  while (*p) {
    char* end = nullptr;
    if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
      double v = std::strtod(p, &end);
      // A lone sign or dot starts no number; strtod then leaves end at p and the scan moves on by
      // one character.
      if (end != p) {
        out.push_back(v);
        p = end;
        continue;
      }
    }
    ++p;
  }
  return out;
}
}  // namespace

std::string HVStringFromPoint(const HVPoint& p) { return "{" + num(p.x) + ", " + num(p.y) + "}"; }
std::string HVStringFromSize(const HVSize& s) { return "{" + num(s.width) + ", " + num(s.height) + "}"; }
std::string HVStringFromRect(const HVRect& r) {
  return "{" + HVStringFromPoint(r.origin) + ", " + HVStringFromSize(r.size) + "}";
}

HVPoint HVPointFromString(const std::string& s) {
  auto n = numbers(s);
  return n.size() >= 2 ? HVPoint{n[0], n[1]} : HVPoint{};
}
HVSize HVSizeFromString(const std::string& s) {
  auto n = numbers(s);
  return n.size() >= 2 ? HVSize{n[0], n[1]} : HVSize{};
}
HVRect HVRectFromString(const std::string& s) {
  auto n = numbers(s);
  return n.size() >= 4 ? HVMakeRect(n[0], n[1], n[2], n[3]) : HVRect{};
}

HVRange HVIntersectionRange(const HVRange& a, const HVRange& b) {
  unsigned lo = std::max(a.location, b.location), hi = std::min(HVMaxRange(a), HVMaxRange(b));
  // The test also keeps the unsigned subtraction from wrapping. {2, 5} and {4, 10} give {4, 3};
  // ranges that merely touch give {0, 0}.
  return hi > lo ? HVRange{lo, hi - lo} : HVRange{0, 0};
}

HVRange HVUnionRange(const HVRange& a, const HVRange& b) {
  // Any gap is covered too: {0, 2} and {10, 5} give {0, 15}. Empty ranges still count by their
  // location.
  unsigned lo = std::min(a.location, b.location), hi = std::max(HVMaxRange(a), HVMaxRange(b));
  return {lo, hi - lo};
}

std::string HVStringFromRange(const HVRange& r) {
  return "{" + std::to_string(r.location) + ", " + std::to_string(r.length) + "}";
}
