// Conveniences of Juxtal's windows: attributed strings in a colour, the
// selection and lines of a text view, moving and sizing views, and their
// descriptions for debugging.
#pragma once

#include <string>

#include "dps/HVColor.h"
#include "dps/HVFont.h"
#include "panelor/HVView.h"
#include "panelor/text/HVAttributedString.h"
#include "panelor/text/view/HVTextView.h"
#include "plinthar/HVAutoreleasePool.h"

namespace juxtal {

// The text with the foreground colour and, when given, the font.
HVRef<HVAttributedString> colorString(const std::string& text, const HVColor& color, HVFont* font = nullptr);
HVRef<HVAttributedString> gray(const std::string& text, HVFont* font = nullptr);
HVRef<HVAttributedString> black(const std::string& text, HVFont* font = nullptr);
HVRef<HVAttributedString> red(const std::string& text, HVFont* font = nullptr);
// Red 0.698, green 0, blue 0.
HVRef<HVAttributedString> reddish(const std::string& text, HVFont* font = nullptr);

// Text views.
std::u16string selection(const HVTextView& view);
unsigned selectionCharacterCount(const HVTextView& view);
unsigned selectionLength(const HVTextView& view);
unsigned selectionStartPos(const HVTextView& view);
unsigned selectionEndPos(const HVTextView& view);
void selectnil(HVTextView& view);
void setSelectionStartEnd(HVTextView& view, unsigned start, unsigned end);
// Lines count from 1; a position past the end is on the last line.
int lineFromCharacterPosition(const HVTextView& view, unsigned position);
// The first position of the line; the text's length past the last line.
unsigned characterPositionFromLine(const HVTextView& view, int line);

// Views.
void moveBy(HVView& view, double dx, double dy);
void moveTo(HVView& view, double x, double y);
void sizeBy(HVView& view, double dw, double dh);
void sizeTo(HVView& view, double w, double h);
std::string frameString(const HVView& view);   // "<frame: x y w h>", truncated
std::string boundsString(const HVView& view);  // "<bounds: x y w h>"
// The view, then each subview three blanks further in, on standard output.
void printDeep(const HVView& view, int indent);

// Logs "Threshold reached: %d objects" with the pool's waiting objects.
void thresholdReached(const HVAutoreleasePool& pool);

}  // namespace juxtal
