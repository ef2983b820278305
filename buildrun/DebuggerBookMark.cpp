/*
 * Keeps breakpoint signs, the program counter arrow and its line highlight in step with a
 * document's text, and turns gestures on the images into controller requests. A mark stores its
 * range with an edit time, and start, end and lineNumber translate it to the present text.
 * withFileEditor and setVisible both lead to syncMargins, which adds, moves or removes the image
 * in the open code views' margins. PCMark passes the same range and visibility on to its
 * highlight, which records separately what it has coloured.
 */
#include "buildrun/DebuggerBookMark.h"

#include <algorithm>

#include "editor/CodeEditText.h"
#include "editor/MarginView.h"
#include "editor/TextDocument.h"
#include "panelor/HVEvent.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVClipView.h"
#include "panelor/text/HVTextAttributes.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVUserDefaults.h"

HV_CLASS_DEFINE(DebuggerBookMark)
HV_CLASS_DEFINE(BreakpointMark)
HV_CLASS_DEFINE(PCMark)

std::vector<CodeEditText*> BWCodeViewsOfDocument(const TextDocument* document) {
  std::vector<CodeEditText*> out;
  if (!document) return out;
  for (CodeEditText* v : CodeEditText::listOfCodeEditTexts())
    if (v->document() == document) out.push_back(v);
  return out;
}

MarginView* BWMarginOfCodeView(CodeEditText* view, bool show) {
  auto* clip = view ? dynamic_cast<HVClipView*>(view->superview()) : nullptr;
  auto* scroll = clip ? dynamic_cast<SyncScrollView*>(clip->superview()) : nullptr;
  if (!scroll) return nullptr;
  if (show && !scroll->verticalRulerIsVisible()) scroll->showVerticalRuler(true);
  MarginView* m = scroll->verticalRuler();
  // The companion is what lineUnderDrop later uses to turn a height in the margin into a line.
  if (m) m->setCompanionView(view);
  // A hidden ruler counts as no margin, so callers passing show as false get only margins already
  // on screen.
  return scroll->verticalRulerIsVisible() ? m : nullptr;
}

// ---- TextRangeMark ----

void TextRangeMark::setRange(TextDocument* document, long start, long end) {
  document_ = HVWeak<TextDocument>(document);
  start_ = start;
  // An end before the start is raised to it: start 10 and end 4 give the empty range at 10.
  end_ = std::max(start, end);
  // The stored positions mean nothing without this time, so a change to either must renew it as
  // well.
  time_ = document ? document->currentTime() : 0;
}

TextDocument* TextRangeMark::document() const { return document_.get(); }

long TextRangeMark::start() const {
  TextDocument* d = document();
  return d ? d->transformPositionFromTime(start_, time_, true) : 0;
}

long TextRangeMark::end() const {
  TextDocument* d = document();
  return d ? d->transformPositionFromTime(end_, time_, false) : 0;
}

int TextRangeMark::lineNumber() const {
  TextDocument* d = document();
  if (!d || !d->textStorage()) return 0;
  return d->textStorage()->lineFromCharacterPosition(start());
}

// ---- DebuggerBookMark ----

DebuggerBookMark::~DebuggerBookMark() {
  if (annotation_) {
    // Clearing the delegate first keeps the image from calling back into a mark that is being
    // destroyed.
    annotation_->setDelegate(nullptr);
    annotation_->removeFromAllViews();
  }
}

void DebuggerBookMark::makeAnnotation(HVRef<DragableImageAnnotation> a) {
  annotation_ = std::move(a);
  annotation_->setDelegate(this);
}

void DebuggerBookMark::withFileEditor(TextDocument* document, long start, long end) {
  setRange(document, start, end);
  syncMargins();
}

void DebuggerBookMark::setVisible(bool flag) {
  visible_ = flag;
  if (annotation_) annotation_->setVisible(flag);
  syncMargins();
}

void DebuggerBookMark::syncMargins() {
  if (!annotation_) return;
  std::vector<MarginView*> wanted;
  if (visible_ && document()) {
    int line = lineNumber();
    for (CodeEditText* v : BWCodeViewsOfDocument(document())) {
      MarginView* m = BWMarginOfCodeView(v, true);
      if (!m) continue;
      wanted.push_back(m);
      if (!annotation_->isInView(m)) annotation_->addToView(m);
      HVPoint at{0, v->yPositionForLine(line)};
      // Repeated syncs leave an image alone when its line has not moved. The width test catches an
      // image not yet laid out, whose y might already match by chance, as on a line at y 0.
      if (annotation_->positionInView(m).y != at.y || annotation_->extentInView(m).size.width == 0)
        annotation_->setPosition(at, m);
    }
  }
  // Margins the image is in but should not be (another file, hidden).
  for (CodeEditText* v : CodeEditText::listOfCodeEditTexts()) {
    // Asked for without showing it, so that taking images out does not open margins.
    MarginView* m = BWMarginOfCodeView(v, false);
    if (m && annotation_->isInView(m) && std::find(wanted.begin(), wanted.end(), m) == wanted.end()) {
      annotation_->removeFromView(m);
      m->setNeedsDisplay(true);
    }
  }
}

void DebuggerBookMark::shutdown() {
  if (!annotation_) return;
  annotation_->setDelegate(nullptr);
  annotation_->removeFromAllViews();
}

int DebuggerBookMark::lineUnderDrop(MarginView* view, double y) {
  GenericText* t = view ? view->companionView() : nullptr;
  // The 5 points let a drop slightly above a line still count for that line: y = 30 is looked up
  // at 35.
  return t ? t->lineNumberForYCoordinate(y + 5.0) : 0;
}

namespace {
bool launcherTrace() { return HVUserDefaults::standardUserDefaults()->boolForKey("LauncherTrace"); }

// The margin of the first view of the document, where a drop is measured.
MarginView* firstMargin(TextDocument* d) {
  for (CodeEditText* v : BWCodeViewsOfDocument(d))
    if (MarginView* m = BWMarginOfCodeView(v, false)) return m;
  return nullptr;
}
}  // namespace

// ---- BreakpointMark ----

BreakpointMark::BreakpointMark() { makeAnnotation(HVMake<BreakpointAnnotation>()); }

bool BreakpointMark::enabled() const {
  auto* a = dynamic_cast<BreakpointAnnotation*>(annotation());
  return a && a->enabled();
}

void BreakpointMark::setEnabled(bool flag) {
  if (auto* a = dynamic_cast<BreakpointAnnotation*>(annotation())) a->setEnabled(flag);
}

void BreakpointMark::textEditsChangedLinePosition() {
  int line = lineNumber();
  if (line > 0 && gdbLine_ > 0 && line != gdbLine_) adjusted_ = true;
}

void BreakpointMark::dragableAnnotationClick(DragableAnnotation*, int clickCount, unsigned, const HVPoint&) {
  DebuggerBookmarksController* c = bookmarksController();
  DragableImageAnnotation* a = annotation();
  if (!a) return;
  if (clickCount == 2) {
    // Asks for the opposite of the present state; the sign itself changes only once setEnabled is
    // called.
    if (c) c->requestSetBreakpointNumberEnabled(number_, !enabled());
    return;
  }
  // The fraction reaches 0.1 at 18 points outside the image. From there a release asks for
  // deletion, while a lighter fade is put back to 1.
  if (a->dissolveFraction() <= 0.1f) {
    if (c) c->requestDeleteBreakpointNumber(number_);
  } else if (a->dissolveFraction() < 1.0f) {
    a->setDissolveFraction(1.0f);
    a->redrawInAllViews();
  }
}

void BreakpointMark::dragableAnnotationDidDrag(DragableAnnotation*, const HVPoint& position, unsigned) {
  DebuggerBookmarksController* c = bookmarksController();
  DragableImageAnnotation* a = annotation();
  if (!a) return;
  if (a->dissolveFraction() < 0.1f) {
    if (c) c->requestDeleteBreakpointNumber(number_);
    // Leaving here keeps a deletion from also being sent as a move.
    return;
  }
  if (a->dissolveFraction() != 1.0f) {
    a->setDissolveFraction(1.0f);
    a->redrawInAllViews();
  }
  int line = lineUnderDrop(firstMargin(document()), position.y);
  if (c && line > 0) c->requestMoveBreakpointNumber(number_, line);
}

// ---- LineHighlightMark ----

void LineHighlightMark::adjustEnd() {
  TextDocument* d = document();
  if (!d || !d->textStorage()) return;
  const std::u16string& text = d->textStorage()->string();
  long s = start();
  // For "ab\ncd" with start 1 the newline is at 2, so the end becomes 3 and takes it in. On a last
  // line without a newline the given end stays.
  std::size_t nl = text.find(u'\n', static_cast<std::size_t>(std::max(0L, s)));
  long e = nl == std::u16string::npos ? end() : static_cast<long>(nl) + 1;
  setRange(d, s, std::max(s, e));
}

void LineHighlightMark::withFileEditor(TextDocument* document, long start, long end, DebuggerBookmarksController* c) {
  bool on = visible_;
  // The old run must go before the new one is coloured: highlight(true) overwrites the record of
  // the coloured run, and the old colour could then no longer be found and removed.
  if (on) highlight(false, c);
  setRange(document, start, end);
  adjustEnd();
  if (on) highlight(true, c);
}

void LineHighlightMark::setVisible(bool flag, DebuggerBookmarksController* c) {
  // A repeated call changes nothing, so a run already recorded is not coloured and recorded a
  // second time.
  if (flag == visible_) return;
  visible_ = flag;
  highlight(flag, c);
}

void LineHighlightMark::highlight(bool on, DebuggerBookmarksController* c) {
  if (!on) {
    // Only the run this mark set: a background another source put next to
    // it (or over the rest of the text) stays.
    TextDocument* d = setDocument_.get();
    if (d && d->textStorage() && setStart_ >= 0) {
      // Maps the recorded run through the edits made since it was coloured: one set at 100 is
      // looked for at 105 after five characters were inserted before it.
      long s = d->transformPositionFromTime(setStart_, setTime_, true);
      long e = d->transformPositionFromTime(setStart_ + setLength_, setTime_, false);
      long n = static_cast<long>(d->textStorage()->length());
      // Clamping to the text, and the end to no less than the start, keeps the unsigned location
      // and length below from wrapping.
      s = std::clamp(s, 0L, n);
      e = std::clamp(e, s, n);
      if (e > s) {
        HVTextStorage* ts = d->textStorage();
        ts->beginEditing();
        ts->removeAttribute(HVBackgroundColorAttributeName, {static_cast<unsigned>(s), static_cast<unsigned>(e - s)});
        ts->endEditing();
        if (launcherTrace())
          HVLog("highlight: %@ color to range start: %d length: %d", std::string("removing"), s, e - s);
      }
      for (CodeEditText* v : BWCodeViewsOfDocument(d)) {
        v->setNeedsDisplay(true);
        if (v->window()) v->window()->display();
      }
    }
    // A start of -1 means nothing is coloured, so a second removal touches no text.
    setStart_ = -1;
    setDocument_ = nullptr;
    return;
  }
  TextDocument* d = document();
  if (!d || !d->textStorage()) return;
  long n = static_cast<long>(d->textStorage()->length());
  long s = std::clamp(start(), 0L, n), e = std::clamp(end(), s, n);
  HVColor colour = c ? c->defaultLineHighlightColor() : HVColor::colorWithCalibratedRed(0.75, 0.9, 1.0);
  if (e > s) {
    HVTextStorage* ts = d->textStorage();
    ts->beginEditing();
    ts->addAttribute(HVBackgroundColorAttributeName, colour, {static_cast<unsigned>(s), static_cast<unsigned>(e - s)});
    ts->endEditing();
    if (launcherTrace())
      HVLog("highlight: %@ color to range start: %d length: %d", std::string("adding"), s, e - s);
  }
  // Records the run apart from the mark's own range, because the range may move before the colour
  // is removed. The time is read after the attribute edit, so these positions belong to the text
  // as just coloured.
  setDocument_ = HVWeak<TextDocument>(d);
  setStart_ = s;
  setLength_ = e - s;
  setTime_ = d->currentTime();
  for (CodeEditText* v : BWCodeViewsOfDocument(d)) {
    // A selection of length 0 puts the cursor at the start of the highlighted run.
    if (c && c->defaultTrackPCWithCursor()) v->setSelectedRange({static_cast<unsigned>(s), 0});
    v->setNeedsDisplay(true);
    // Drawn now, in a window that is not the key one too.
    if (v->window()) v->window()->display();
  }
}

// ---- PCMark ----

PCMark::PCMark() { makeAnnotation(HVMake<PCAnnotation>()); }

void PCMark::withFileEditor(TextDocument* document, long start, long end) {
  // The highlight holds a range of its own, so both have to be moved together or the colour and
  // the arrow would part.
  highlight_.withFileEditor(document, start, end, bookmarksController());
  DebuggerBookMark::withFileEditor(document, start, end);
}

void PCMark::setVisible(bool flag) {
  DebuggerBookMark::setVisible(flag);
  highlight_.setVisible(flag, bookmarksController());
}

void PCMark::shutdown() {
  // The background is an attribute in the document's text, not part of the mark; without this step
  // the line would stay coloured.
  highlight_.setVisible(false, bookmarksController());
  DebuggerBookMark::shutdown();
}

void PCMark::dragableAnnotationClick(DragableAnnotation*, int, unsigned modifiers, const HVPoint&) {
  // A click without Shift does nothing, nor does one while no controller is set.
  if ((modifiers & HVShiftKeyMask) && bookmarksController()) bookmarksController()->requestFinishCurrentFrame();
}

void PCMark::dragableAnnotationDidDrag(DragableAnnotation*, const HVPoint& position, unsigned) {
  DragableImageAnnotation* a = annotation();
  if (!a || a->dissolveFraction() < 0.1f) return;
  int line = lineUnderDrop(firstMargin(document()), position.y);
  // Only a request is sent here; the mark's range stays as it was until withFileEditor sets a new
  // one.
  if (line > 0 && bookmarksController()) bookmarksController()->requestContinueUntilLine(line);
}
