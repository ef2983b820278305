/*
 * Sets the text, then measures the cell with each font in turn until one fits the frame's width.
 * If that changes the font, the field is blanked under the old font before the new one takes over.
 */
#include "core/VariableTextField.h"

HV_CLASS_DEFINE(VariableTextField)

void VariableTextField::setStringValue(const std::string& s) {
  HVCell* c = cell() ? cell() : (tag(), cell());
  HVRef<HVFont> before = c->font();
  HVTextField::setStringValue(s);
  if (fonts_.empty()) return;
  HVRef<HVFont> chosen;
  HVSize size;
  for (const auto& f : fonts_) {
    if (!f) continue;
    chosen = f;
    c->setFont(f);
    size = c->cellSize();
    if (size.width <= frame().size.width) break;  // none fits: the last one tried stays
  }
  if (!chosen || chosen == before) return;
  c->setFont(before);
  HVTextField::setStringValue("");
  setNeedsDisplay(true);
  HVTextField::setStringValue(s);
  c->setFont(chosen);
  setFrameSize({frame().size.width, size.height});
}
