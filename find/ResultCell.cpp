/*
 * Turns a query result into a drawn row. setResult stores the result and row kind, from which
 * text, colours, fonts and margins are worked out again at each draw, while setGroup picks the
 * bracket piece drawn beside it. Drawing goes background, clipped text, then bracket, and works in
 * flipped coordinates, where y grows downwards.
 */
#include "find/ResultCell.h"

#include <algorithm>
#include <cmath>

#include "dps/HVFont.h"
#include "dps/HVGraphicsContext.h"

HV_CLASS_DEFINE(ResultCell)

namespace {
struct Fonts {
  HVRef<HVFont> normal = HVFont::fontWithName("Helvetica", 12.0);
  HVRef<HVFont> bold = HVFont::fontWithName("Helvetica-Bold", 12.0);
  HVRef<HVFont> boldItalic = HVFont::fontWithName("Helvetica-BoldOblique", 12.0);
  HVRef<HVFont> header = HVFont::fontWithName("Helvetica-Oblique", 14.0);
};
// Built at the first draw and then shared by the cells, so fonts are not looked up per row.
const Fonts& fonts() {
  static const Fonts f;
  return f;
}
}  // namespace

HVColor ResultCell::yellowColor() { return HVColor::colorWithCalibratedRed(0.851, 0.737, 0.576, 1.0); }

// Clears the bracket group, so setGroup must come after this call. The result and the header flag
// are stored before text() reads them.
void ResultCell::setResult(QueryResult* result, bool isHeader) {
  result_ = HVRef<QueryResult>(result);
  isHeader_ = isHeader;
  group_ = None;
  setWraps(false);
  setStringValue(text());
}

std::string ResultCell::text() const {
  if (!result_) return "";
  return isHeader_ ? result_->fileDisplayName() : result_->text();
}

// Draws nothing itself: the flag changes the background at the next display of the frame.
void ResultCell::highlight(bool flag, const HVRect& frame, HVView* view) {
  setHighlighted(flag);
  if (view) view->setNeedsDisplayInRect(frame);
}

void ResultCell::drawInteriorWithFrame(const HVRect& frame, HVView* view) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  bool selected = state() == HVOnState || isHighlighted();
  ctx.setColor(selected ? HVColor::whiteColor() : yellowColor());
  ctx.rectFill(frame);
  const Fonts& f = fonts();
  double margin = isHeader_ ? 8.0 : 28.0;
  HVRect textRect = frame;
  textRect.origin.x += margin;
  textRect.size.width -= margin;
  std::string s = text();
  HVRef<HVFont> base = isHeader_ ? f.header : (isError() ? f.bold : f.normal);
  HVColor fg = isError() ? HVColor::colorWithCalibratedRed(0.8, 0.0, 0.0) : HVColor::blackColor();
  double lineHeight = base->ascender() - base->descender();
  // Baseline of the centred line. With a row 17 high at y 0, ascender 9 and descender -3, the line
  // is 12 high, so the baseline is floor(2.5) + 9 = 11.
  double y = frame.origin.y + std::floor((frame.size.height - lineHeight) / 2) + base->ascender();
  ctx.gsave();
  ctx.rectClip(textRect);
  ctx.setColor(fg);
  double x = textRect.origin.x + 2;
  // Bold pieces of a highlighted result, the rest in the row's font.
  std::vector<std::pair<long, long>> bold;
  auto* hl = dynamic_cast<QueryResultHighlight*>(result_.get());
  if (!isHeader_ && hl) bold = hl->highlightPositions();
  long at = 0, n = static_cast<long>(s.size());
  auto show = [&](long from, long to, const HVRef<HVFont>& font) {
    if (to <= from) return;
    std::string piece = s.substr(from, to - from);
    ctx.setFont(font);
    ctx.showAt(piece, {x, y});
    x += font->widthOfString(piece);
  };
  for (auto [start, len] : bold) {
    // Clamping keeps substr in range: in a text of 10 bytes the pair (8, 5) is cut to 8..10. As at
    // never passes n, the clamp bounds stay in order.
    start = std::clamp(start, at, n);
    long end = std::clamp(start + len, start, n);
    show(at, start, base);
    show(start, end, hl->isDeclaration() ? f.boldItalic : f.bold);
    at = end;
  }
  show(at, n, base);
  // The underline ends at x, which show has moved past the last piece, so it must follow the
  // drawing of the text.
  if (isHeader_) {
    ctx.setLineWidth(1);
    ctx.newPath();
    ctx.moveTo(textRect.origin.x + 2, y + 2);
    ctx.lineTo(x, y + 2);
    ctx.stroke();
  }
  // Ends the text clip, which would otherwise cut off the bracket in the left margin.
  ctx.grestore();
  // The bracket that joins results at one place (the view is flipped).
  double bx = frame.origin.x + 5.0, top = frame.origin.y, h = frame.size.height;
  ctx.setColor(HVColor::blackColor());
  ctx.setLineWidth(0);
  ctx.newPath();
  // For a row at y 40, 16 high, First runs from 57 up to 42, Inside from 40 to 57 and Last from 40
  // to 53. The extra unit below the row meets the next row's line.
  if (group_ == First) {
    ctx.moveTo(bx, top + h + 1.0);
    ctx.lineTo(bx, top + 2.0);
    ctx.lineTo(bx + 5.0, top + 2.0);
  } else if (group_ == Inside) {
    ctx.moveTo(bx, top);
    ctx.lineTo(bx, top + h + 1.0);
  } else if (group_ == Last) {
    ctx.moveTo(bx, top);
    ctx.lineTo(bx, top + h - 3.0);
    ctx.lineTo(bx + 5.0, top + h - 3.0);
  }
  if (group_ != None) ctx.stroke();
}
