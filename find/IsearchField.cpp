/*
 * Draws a search string in a bordered box, the matching part and the failing end in two colours,
 * and passes typed text and key commands to the onText and onCommand callbacks; the string changes
 * only through setText().
 */
#include "find/IsearchField.h"

#include <algorithm>
#include <cmath>

#include "dps/HVFont.h"
#include "dps/HVGraphicsContext.h"
#include "panelor/HVEvent.h"

HV_CLASS_DEFINE(IsearchField)

std::string IsearchField::shown(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\n' ? std::string("\xe2\x86\xb5") : std::string(1, c);
  return out;
}

void IsearchField::setText(const std::string& text, int failing) {
  text_ = text;
  // Keeps the split in drawRect from wrapping below zero: for "abc", 5 becomes 3 and the whole
  // string is drawn as failing.
  failing_ = std::clamp(failing, 0, static_cast<int>(text.size()));
  setNeedsDisplay(true);
}

void IsearchField::drawRect(const HVRect&) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  const HVRect b = bounds();
  ctx.setColor(HVColor::whiteColor());
  ctx.rectFill(b);
  ctx.setColor(HVColor::darkGrayColor());
  ctx.setLineWidth(1);
  ctx.rectStroke(HVMakeRect(b.origin.x + 0.5, b.origin.y + 0.5, b.size.width - 1, b.size.height - 1));
  static const HVRef<HVFont> font = HVFont::fontWithName("Helvetica", 12.0);
  // Centres the line and gives its baseline: with height 22, ascender 9 and descender -3 it lies
  // floor(10 / 2) + 9 = 14 below the top.
  const double y = b.origin.y + std::floor((b.size.height - (font->ascender() - font->descender())) / 2) + font->ascender();
  double x = b.origin.x + 4;
  // Both counts are bytes of the raw text, so the cut must come before shown() turns a newline
  // into three bytes.
  const std::size_t split = text_.size() - static_cast<std::size_t>(failing_);
  ctx.gsave();
  ctx.rectClip(b);
  ctx.setFont(font);
  auto show = [&](const std::string& part, const HVColor& colour) {
    if (part.empty()) return;
    const std::string s = shown(part);
    ctx.setColor(colour);
    ctx.showAt(s, {x, y});
    x += font->widthOfString(s);
  };
  show(text_.substr(0, split), HVColor::blackColor());
  show(text_.substr(split), failColor());
  ctx.grestore();
}

void IsearchField::keyDown(HVEvent* e) { interpretKeyEvents({HVRef<HVEvent>(e)}); }

void IsearchField::insertText(const std::string& text) {
  if (onText) onText(text);
}

void IsearchField::doCommandBySelector(const HVSelector& sel) {
  if (onCommand) onCommand(sel);
}
