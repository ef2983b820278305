// Plain geometry and range records shared by every layer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

struct HVPoint {
  double x = 0, y = 0;
  bool operator==(const HVPoint&) const = default;
};

struct HVSize {
  double width = 0, height = 0;
  bool operator==(const HVSize&) const = default;
};

struct HVRect {
  HVPoint origin;
  HVSize size;
  bool operator==(const HVRect&) const = default;
};

inline HVPoint HVMakePoint(double x, double y) { return {x, y}; }
inline HVSize HVMakeSize(double w, double h) { return {w, h}; }
inline HVRect HVMakeRect(double x, double y, double w, double h) { return {{x, y}, {w, h}}; }

inline double HVMinX(const HVRect& r) { return r.origin.x; }
inline double HVMinY(const HVRect& r) { return r.origin.y; }
inline double HVMaxX(const HVRect& r) { return r.origin.x + r.size.width; }
inline double HVMaxY(const HVRect& r) { return r.origin.y + r.size.height; }
inline double HVMidX(const HVRect& r) { return r.origin.x + r.size.width / 2; }
inline double HVMidY(const HVRect& r) { return r.origin.y + r.size.height / 2; }
inline double HVWidth(const HVRect& r) { return r.size.width; }
inline double HVHeight(const HVRect& r) { return r.size.height; }
inline bool HVIsEmptyRect(const HVRect& r) { return !(r.size.width > 0 && r.size.height > 0); }

bool HVPointInRect(const HVPoint& p, const HVRect& r);
// The point test of flipped views: the top edge is inside, the bottom is not.
bool HVMouseInRect(const HVPoint& p, const HVRect& r, bool flipped);
bool HVIntersectsRect(const HVRect& a, const HVRect& b);
bool HVContainsRect(const HVRect& outer, const HVRect& inner);
HVRect HVIntersectionRect(const HVRect& a, const HVRect& b);
HVRect HVUnionRect(const HVRect& a, const HVRect& b);
HVRect HVInsetRect(const HVRect& r, double dx, double dy);
HVRect HVOffsetRect(const HVRect& r, double dx, double dy);
HVRect HVIntegralRect(const HVRect& r);
// Cuts `amount` off the given edge of *r into *slice, leaving the rest in *rem.
enum class HVRectEdge { MinX, MinY, MaxX, MaxY };
void HVDivideRect(const HVRect& r, HVRect* slice, HVRect* rem, double amount, HVRectEdge edge);

std::string HVStringFromPoint(const HVPoint& p);
std::string HVStringFromSize(const HVSize& s);
std::string HVStringFromRect(const HVRect& r);
// Parses "{x, y}", "{w, h}", "{{x, y}, {w, h}}"; zero values when malformed.
HVPoint HVPointFromString(const std::string& s);
HVSize HVSizeFromString(const std::string& s);
HVRect HVRectFromString(const std::string& s);

// A range of text positions or indexes: location up to location + length - 1.
inline constexpr unsigned HVNotFound = 2147483647u;

struct HVRange {
  unsigned location = 0;
  unsigned length = 0;
  bool operator==(const HVRange&) const = default;
};

inline HVRange HVMakeRange(unsigned loc, unsigned len) { return {loc, len}; }
inline unsigned HVMaxRange(const HVRange& r) { return r.location + r.length; }
inline bool HVLocationInRange(unsigned loc, const HVRange& r) { return loc >= r.location && loc - r.location < r.length; }
HVRange HVIntersectionRange(const HVRange& a, const HVRange& b);
HVRange HVUnionRange(const HVRange& a, const HVRange& b);
std::string HVStringFromRange(const HVRange& r);
