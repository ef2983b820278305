/*
 * Works on text views and views through their public calls alone and keeps no state, so calls may
 * come in any order. The colour functions all end in colorString, which builds the attributes.
 * Selection functions derive their values from the view's selected range, in UTF-16 units, while
 * the two line functions walk the text from its start at each call, so their cost grows with the
 * position. The frame and bounds texts feed printDeep, which recurses through the subviews.
 */
#include "juxtal/ui/JuxtalUIUtilities.h"

#include <cstdio>

#include "panelor/text/HVTextAttributes.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"

namespace juxtal {

HVRef<HVAttributedString> colorString(const std::string& text, const HVColor& color, HVFont* font) {
  HVTextAttributes attrs{{HVForegroundColorAttributeName, color}};
  // Without a font the attribute is left out rather than set to null.
  if (font) attrs.set(HVFontAttributeName, HVRef<HVObject>(font));
  return HVMake<HVAttributedString>(text, attrs);
}

HVRef<HVAttributedString> gray(const std::string& text, HVFont* font) {
  return colorString(text, HVColor::darkGrayColor(), font);
}
HVRef<HVAttributedString> black(const std::string& text, HVFont* font) {
  return colorString(text, HVColor::blackColor(), font);
}
HVRef<HVAttributedString> red(const std::string& text, HVFont* font) {
  return colorString(text, HVColor::redColor(), font);
}
HVRef<HVAttributedString> reddish(const std::string& text, HVFont* font) {
  return colorString(text, HVColor::colorWithCalibratedRed(0.698, 0, 0), font);
}

std::u16string selection(const HVTextView& view) {
  HVRange r = view.selectedRange();
  return view.string().substr(r.location, r.length);
}
unsigned selectionCharacterCount(const HVTextView& view) { return static_cast<unsigned>(selection(view).size()); }
unsigned selectionLength(const HVTextView& view) { return view.selectedRange().length; }
unsigned selectionStartPos(const HVTextView& view) { return view.selectedRange().location; }
// The end is exclusive: a selection at 4 of length 3 ends at 7.
unsigned selectionEndPos(const HVTextView& view) { return HVMaxRange(view.selectedRange()); }
void selectnil(HVTextView& view) { view.setSelectedRange(HVMakeRange(0, 0)); }
void setSelectionStartEnd(HVTextView& view, unsigned start, unsigned end) {
  // An end before the start gives an empty selection at start; the plain unsigned subtraction
  // would wrap to a huge length.
  view.setSelectedRange(HVMakeRange(start, end >= start ? end - start : 0));
}

int lineFromCharacterPosition(const HVTextView& view, unsigned position) {
  const std::u16string& s = view.string();
  std::size_t end = std::min<std::size_t>(position, s.size());
  int line = 1;
  for (std::size_t i = 0; i < end; ++i)
    if (s[i] == u'\n') ++line;
  return line;
}

unsigned characterPositionFromLine(const HVTextView& view, int line) {
  const std::u16string& s = view.string();
  std::size_t i = 0;
  for (int l = 1; l < line && i < s.size(); ++i)
    if (s[i] == u'\n') ++l;
  return static_cast<unsigned>(line <= 1 ? 0 : i);
}

void moveBy(HVView& view, double dx, double dy) {
  HVRect f = view.frame();
  view.setFrameOrigin(HVMakePoint(f.origin.x + dx, f.origin.y + dy));
}
void moveTo(HVView& view, double x, double y) { view.setFrameOrigin(HVMakePoint(x, y)); }
void sizeBy(HVView& view, double dw, double dh) {
  HVRect f = view.frame();
  view.setFrameSize(HVMakeSize(f.size.width + dw, f.size.height + dh));
}
void sizeTo(HVView& view, double w, double h) { view.setFrameSize(HVMakeSize(w, h)); }

namespace {
std::string rectText(const char* what, const HVRect& r) {
  return HVFormat("<%s: %d %d %d %d>", what, static_cast<int>(r.origin.x), static_cast<int>(r.origin.y),
                  static_cast<int>(r.size.width), static_cast<int>(r.size.height));
}
}  // namespace

std::string frameString(const HVView& view) { return rectText("frame", view.frame()); }
std::string boundsString(const HVView& view) { return rectText("bounds", view.bounds()); }

void printDeep(const HVView& view, int indent) {
  // A negative indent counts as 0, since the cast to size_t would ask for an enormous string.
  std::string line = std::string(static_cast<std::size_t>(std::max(indent, 0)), ' ') +
                     HVFormat("%@ %@ %@\n", view.description(), frameString(view), boundsString(view));
  std::fputs(line.c_str(), stdout);
  for (const auto& sub : view.subviews()) printDeep(*sub, indent + 3);
}

void thresholdReached(const HVAutoreleasePool& pool) {
  HVLog("Threshold reached: %d objects", static_cast<int>(pool.count()));
}

}  // namespace juxtal
