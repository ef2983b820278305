/*
 * Turns keys, mouse and scrolling in the comparison views into calls on the window's
 * FileDiffController, and draws what the controller and the marks ask for. MyText and
 * DiffResponder share handleDiffKey, so the arrows act alike whichever has the keyboard. Both hold
 * the controller weakly and test it before use, so events that arrive after it is gone skip the
 * controller. RightScrollView and MarkedScroller deal with geometry and drawing alone, and
 * MyTableView passes its keys on to its delegate.
 */
#include "juxtal/ui/MyText.h"

#include <algorithm>

#include "dps/HVGraphicsContext.h"
#include "juxtal/ui/FileDiffController.h"
#include "panelor/HVApplication.h"
#include "panelor/HVEvent.h"
#include "panelor/controls/HVClipView.h"
#include "plinthar/HVString.h"

namespace juxtal::ui {

namespace {

// The first character of a key event as a code point (function keys are in
// the private-use area, 0xF700 on).
char32_t firstCodePoint(const std::string& s) {
  // Empty input, a sequence cut short and four-byte sequences give 0, which matches no key in
  // handleDiffKey.
  if (s.empty()) return 0;
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  if (b[0] < 0x80) return b[0];
  if ((b[0] & 0xE0) == 0xC0 && s.size() >= 2) return ((b[0] & 0x1F) << 6) | (b[1] & 0x3F);
  // The three-byte form carries the function keys: EF 9C 80 gives 0xF000 + 0x700 + 0 = 0xF700.
  if ((b[0] & 0xF0) == 0xE0 && s.size() >= 3) return ((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F);
  return 0;
}

// Folds ASCII letters only and keeps the length, so a position found in the folded text is also
// valid in the original.
std::u16string folded(std::u16string s) {
  for (char16_t& c : s)
    if (c < 128) c = static_cast<char16_t>(std::tolower(static_cast<int>(c)));
  return s;
}

}  // namespace

// False leaves the key to the caller: MyText hands it to the text view, DiffResponder beeps.
bool handleDiffKey(FileDiffController& controller, HVEvent* e) {
  switch (firstCodePoint(e->charactersIgnoringModifiers())) {
    case 0xF700: controller.prevDiff(nullptr); return true;
    case 0xF701: controller.nextDiff(nullptr); return true;
    case 0xF702: controller.mergeDiffDirection(1); return true;
    case 0xF703: controller.mergeDiffDirection(2); return true;
    default: return false;
  }
}

// --- MyText ------------------------------------------------------------------

void MyText::drawRect(const HVRect& rect) {
  // The order matters: the white fill would cover the difference regions if it came after them,
  // and the regions must lie beneath the text that the base class draws last.
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  ctx.setFillColor(HVColor::whiteColor());
  ctx.rectFill(rect);
  if (FileDiffController* c = controller()) c->highlight(rect, *this);
  HVTextView::drawRect(rect);
}

void MyText::keyDown(HVEvent* e) {
  // An editable pane keeps its arrow keys for moving the insertion point.
  if (!isEditable())
    if (FileDiffController* c = controller(); c && handleDiffKey(*c, e)) return;
  HVTextView::keyDown(e);
}

void MyText::mouseUp(HVEvent* e) {
  // The text view finishes with the click first, so the controller is told after it has been
  // handled.
  HVTextView::mouseUp(e);
  if (FileDiffController* c = controller()) c->notifyMouseUp();
}

bool MyText::autoscroll(HVEvent* e) {
  const bool scrolled = HVTextView::autoscroll(e);
  if (scrolled)
    if (FileDiffController* c = controller()) c->reflectAutoScroll(this);
  return scrolled;
}

namespace {
// Pages the clip view that shows the text by its height (less a line's worth).
void page(MyText& text, double direction) {
  // A text that is not inside a clip view has nothing to page, so the call does nothing.
  auto* clip = dynamic_cast<HVClipView*>(text.superview());
  if (!clip) return;
  const HVRect b = clip->bounds();
  // A clip 300 high moves by 285; one of 16 or less still moves by 1, so the step cannot become
  // zero or negative.
  const double step = std::max(1.0, b.size.height - 15);
  clip->scrollToPoint({b.origin.x, std::max(0.0, b.origin.y + direction * step)});
  if (auto* sv = dynamic_cast<HVScrollView*>(clip->superview())) sv->reflectScrolledClipView(clip);
}
}  // namespace

void MyText::pageUp(HVObject* sender) {
  // The inherited paging serves editable text; a read-only pane scrolls its clip view directly.
  // Either way the controller is told afterwards.
  if (isEditable()) HVTextView::pageUp(sender); else page(*this, -1);
  if (FileDiffController* c = controller()) c->reflectAutoScroll(this);
}

void MyText::pageDown(HVObject* sender) {
  if (isEditable()) HVTextView::pageDown(sender); else page(*this, 1);
  if (FileDiffController* c = controller()) c->reflectAutoScroll(this);
}

// Selects and shows the match and gives the text the keyboard; on failure the selection stays as
// it was. An empty key finds nothing.
bool MyText::findText(const std::u16string& what, bool ignoreCase, bool backwards, bool wrap) {
  if (what.empty()) return false;
  const std::u16string text = ignoreCase ? folded(string()) : string();
  const std::u16string key = ignoreCase ? folded(what) : what;
  const HVRange sel = selectedRange();
  // Searching from the far edge of the selection keeps a repeated search from finding the selected
  // match again at once.
  const std::size_t s = backwards ? sel.location : HVMaxRange(sel);
  auto select = [&](std::size_t at) {
    const HVRange r{static_cast<unsigned>(at), static_cast<unsigned>(key.size())};
    setSelectedRange(r);
    scrollRangeToVisible(r);
    if (window()) window()->makeFirstResponder(this);
    return true;
  };
  // Backwards: the last match that ends at or before s; forwards: the first from s.
  auto searchBefore = [&](std::size_t limit) -> std::size_t {
    // The test prevents an unsigned underflow in the subtraction below. rfind takes the latest
    // start: with limit 10 and a key of 3, that is 7, so the match ends at 10 at the latest.
    if (limit < key.size()) return std::u16string::npos;
    return text.rfind(key, limit - key.size());
  };
  const std::size_t first = backwards ? searchBefore(s) : text.find(key, s);
  if (first != std::u16string::npos) return select(first);
  if (!wrap) return false;
  // The other part: after s going backwards (from the end), before s going forwards.
  std::size_t second = std::u16string::npos;
  if (backwards) {
    second = searchBefore(text.size());
    // The last match of the whole text starts before s, so it straddles s and the part after s
    // holds none. A match starting exactly at s is accepted, so a sole match that is already
    // selected is found again.
    if (second != std::u16string::npos && second < s) second = std::u16string::npos;
  } else {
    second = text.find(key);
    // Likewise a first match that ends after s is refused, while one ending exactly at s counts.
    if (second != std::u16string::npos && second + key.size() > s) second = std::u16string::npos;
  }
  if (second != std::u16string::npos) return select(second);
  return false;
}

HV_CLASS_DEFINE(MyText, {"pageUp:", HVMethodOf(&MyText::pageUp)}, {"pageDown:", HVMethodOf(&MyText::pageDown)})

// --- RightScrollView ------------------------------------------------------------

void RightScrollView::tile() {
  if (!isRightSide_) {
    HVScrollView::tile();
    return;
  }
  // Space is taken from r step by step, so the order decides the layout. With no border, 200 by
  // 100 and scrollers 15 wide, the vertical one stands at x 185 over the full height, the
  // horizontal one is 184 wide at y 85, and the content gets 184 by 84.
  HVRect r = bounds();
  const double inset = borderType() == HVBorderType::NoBorder ? 0 : borderType() == HVBorderType::Line ? 1 : 2;
  r = HVInsetRect(r, inset, inset);
  const double w = HVScroller::scrollerWidth();
  if (hasVerticalScroller() && verticalScroller()) {
    verticalScroller()->setFrame({{HVMaxX(r) - w, r.origin.y}, {w, r.size.height}});
    // The extra 1 leaves a gap between the scroller and the content.
    r.size.width -= w + 1;
  }
  if (hasHorizontalScroller() && horizontalScroller()) {
    // The scroll view is flipped: the edge of greatest y is the bottom.
    horizontalScroller()->setFrame({{r.origin.x, HVMaxY(r) - w}, {r.size.width, w}});
    r.size.height -= w + 1;
  }
  if (contentView()) contentView()->setFrame(r);
}

HV_CLASS_DEFINE(RightScrollView)

// --- MarkedScroller ---------------------------------------------------------------

bool MarkedScroller::tickY(const Mark& m, double* y) const {
  const HVRect slot = rectForPart(HVScrollerPart::KnobSlot);
  const HVRect knob = rectForPart(HVScrollerPart::Knob);
  // The tick goes where the knob's centre would be at that position: with a slot of 100 from 0, a
  // knob of 20 and position 0.5, y is 80 * 0.5 + 10 = 50. A slot without height returns false and
  // leaves y unset.
  if (slot.size.height <= 0) return false;
  *y = (slot.size.height - knob.size.height) * m.position + knob.size.height / 2 + slot.origin.y;
  // A knob without height hides no tick.
  return !(knob.size.height > 0 && *y >= knob.origin.y && *y <= HVMaxY(knob));
}

void MarkedScroller::drawRect(const HVRect& rect) {
  // The scroller is drawn first so that the ticks lie on top of its slot.
  HVScroller::drawRect(rect);
  if (marks_.empty() || !isEnabled()) return;
  const HVRect slot = rectForPart(HVScrollerPart::KnobSlot);
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  for (const Mark& m : marks_) {
    double y = 0;
    // Ticks under the knob or outside the area being redrawn are skipped.
    if (!tickY(m, &y) || y < rect.origin.y || y > HVMaxY(rect)) continue;
    ctx.setFillColor(m.highlight ? HVColor::colorWithCalibratedRed(1, 0, 0) : highlightColor_);
    // The tick is 1 high, centred on y, and takes the middle three fifths of the slot: in a slot
    // 15 wide it starts 3 in and is 9 wide.
    ctx.rectFill({{slot.origin.x + slot.size.width / 5, y - 0.5}, {slot.size.width * 3 / 5, 1}});
  }
}

HV_CLASS_DEFINE(MarkedScroller)

// --- MyTableView ---------------------------------------------------------------------

void MyTableView::keyDown(HVEvent* e) {
  if (auto* d = dynamic_cast<MyTableViewKeyDelegate*>(delegate())) d->tableViewDidGetKeyEvent(this, e);
}

HV_CLASS_DEFINE(MyTableView)

// --- DiffResponder ------------------------------------------------------------------

void DiffResponder::keyDown(HVEvent* e) {
  // Keys that are not handled, and all keys once the controller is gone, end in the beep.
  if (FileDiffController* c = delegate_.get(); c && handleDiffKey(*c, e)) return;
  HVBeep();
}

void DiffResponder::selectAll(HVObject* sender) {
  if (FileDiffController* c = delegate_.get()) c->selectAll(sender);
}

void DiffResponder::jumpToSelection(HVObject*) {
  if (FileDiffController* c = delegate_.get()) c->scrollToCurrentDiff();
}

HV_CLASS_DEFINE(DiffResponder, {"selectAll:", HVMethodOf(&DiffResponder::selectAll)},
                {"jumpToSelection:", HVMethodOf(&DiffResponder::jumpToSelection)})

}  // namespace juxtal::ui
