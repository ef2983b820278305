/*
 * Draws a browser row in two parts: a strip at the left with the row's abbreviated number, and the
 * inherited cell in what remains. The strip's width is measured once, by the first draw, and kept
 * in file-level state, so badges in different browsers share one width.
 */
#include "heaplens/app/BrowserCell.h"

#include <algorithm>
#include <cmath>

#include "dps/HVColor.h"
#include "dps/HVFont.h"
#include "dps/HVGraphicsContext.h"
#include "plinthar/HVFormat.h"

HV_CLASS_DEFINE(BrowserCell,
                {"setNumItems:", HVMethodOf(&BrowserCell::setNumItems)},
                {"numItems", HVMethodOf(&BrowserCell::numItems)})

namespace {
// Made on the first draw, shared by every badge.
double g_badgeWidth = -1;
HVRef<HVFont> g_badgeFont;
}  // namespace

void BrowserCell::takeSettingsFrom(const HVCell& other) {
  HVBrowserCell::takeSettingsFrom(other);
  if (auto* o = dynamic_cast<const BrowserCell*>(&other)) {
    numItems_ = o->numItems_;
    pc_ = o->pc_;
  }
}

// The division drops the remainder: 1535 gives "1K" and 1048575 gives "1023K".
std::string BrowserCell::badgeText(std::int64_t n) {
  if (n == 0) return "";
  if (n < 1024) return HVFormat("%d", n);
  if (n < 1048576) return HVFormat("%dK", n / 1024);
  return HVFormat("%dM", n / 1048576);
}

void BrowserCell::initGlobalCell(const HVCell& first) {
  // A negative width means not measured yet. Later calls stop here, so a later cell with another
  // font leaves the width alone.
  if (g_badgeWidth >= 0) return;
  g_badgeFont = first.font() ? first.font() : HVFont::userFontOfSize(12);
  double widest = 0;
  for (const char* s : {"0", "K", "M"}) widest = std::max(widest, g_badgeFont->widthOfString(s));
  g_badgeWidth = std::floor(4.5 * widest);
}

double BrowserCell::badgeWidth() { return g_badgeWidth < 0 ? 0 : g_badgeWidth; }

void BrowserCell::drawInteriorWithFrame(const HVRect& frame, HVView* view) {
  initGlobalCell(*this);
  HVRect badge = frame, rest = frame;
  // Capped at the frame, so a narrow column leaves the title zero width, not a negative one.
  badge.size.width = std::min(g_badgeWidth, frame.size.width);
  rest.origin.x += badge.size.width;
  rest.size.width -= badge.size.width;
  HVBrowserCell::drawInteriorWithFrame(rest, view);
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  ctx.setColor(isHighlighted() ? HVColor::whiteColor() : HVControlColor());
  ctx.rectFill(badge);
  // Tested after the fill, so a row with no number still gets its strip background.
  if (numItems_ == 0) return;
  HVRect text = badge;
  text.origin.x += 2;
  text.size.width -= 2;
  drawText(badgeText(numItems_), text, HVColor::darkGrayColor());
}
