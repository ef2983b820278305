/*
 * Gives a text view its selection, text and line lookup, geometry, plain find, mouse tracking and
 * tab stops. Positions are offsets into the text's 16-bit units. Line lookup and colouring go
 * through the MyTextStorage installed at construction, while geometry asks the layout manager once
 * the container inset is taken off. setSelectedRange limits a selection to the text and drops the
 * explicit mark, and find and the pointer tracking select through it. Mouse events go on to
 * HVTextView, except that help mode and Control-Shift drags select the expression under the
 * pointer or start a timed autoscroll.
 */
#include "editor/GenericText.h"

#include <algorithm>
#include <cmath>

#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "core/BWGlobals.h"
#include "dps/HVFont.h"
#include "editor/KillRing.h"
#include "panelor/HVApplication.h"
#include "panelor/HVEvent.h"
#include "panelor/HVHelpManager.h"
#include "panelor/HVWindow.h"
#include "panelor/text/HVHelpAttachment.h"
#include "panelor/text/HVLayoutManager.h"
#include "panelor/text/HVParagraphStyle.h"
#include "panelor/text/HVTextAttributes.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVString.h"

// Several command names share one method: moveToBeginningOfLine: runs moveToBeginningOfParagraph,
// and deleteToEndOfLine: runs deleteToEndOfParagraph. The autoscroll timer asks the run loop for
// doPeriodicAutoscroll: by name, so the spelling here and there must agree.
HV_CLASS_DEFINE(GenericText, {"mark:", HVMethodOf(&GenericText::mark)},
                {"showKillRingWindow:", HVMethodOf(&GenericText::showKillRingWindow)},
                {"setMark:", HVMethodOf(&GenericText::mark)},
                {"selectToMark:", HVMethodOf(&GenericText::selectToMark)},
                {"exchangePointAndMark:", HVMethodOf(&GenericText::exchangePointAndMark)},
                {"moveBackward:", HVMethodOf(&GenericText::moveBackward)},
                {"moveForward:", HVMethodOf(&GenericText::moveForward)},
                {"moveLeft:", HVMethodOf(&GenericText::moveBackward)},
                {"moveRight:", HVMethodOf(&GenericText::moveForward)},
                {"moveUp:", HVMethodOf(&GenericText::moveUp)}, {"moveDown:", HVMethodOf(&GenericText::moveDown)},
                {"moveWordBackward:", HVMethodOf(&GenericText::moveWordBackward)},
                {"moveWordForward:", HVMethodOf(&GenericText::moveWordForward)},
                {"moveToBeginningOfParagraph:", HVMethodOf(&GenericText::moveToBeginningOfParagraph)},
                {"moveToEndOfParagraph:", HVMethodOf(&GenericText::moveToEndOfParagraph)},
                {"moveToBeginningOfLine:", HVMethodOf(&GenericText::moveToBeginningOfParagraph)},
                {"moveToEndOfLine:", HVMethodOf(&GenericText::moveToEndOfParagraph)},
                {"copy:", HVMethodOf(&GenericText::copy)}, {"cut:", HVMethodOf(&GenericText::cut)},
                {"paste:", HVMethodOf(&GenericText::paste)},
                {"killRegion:", HVMethodOf(&GenericText::killRegion)},
                {"deleteToMark:", HVMethodOf(&GenericText::killRegion)},
                {"deleteToEndOfParagraph:", HVMethodOf(&GenericText::deleteToEndOfParagraph)},
                {"deleteToEndOfLine:", HVMethodOf(&GenericText::deleteToEndOfParagraph)},
                {"forwardDeleteWord:", HVMethodOf(&GenericText::forwardDeleteWord)},
                {"deleteWordForward:", HVMethodOf(&GenericText::forwardDeleteWord)},
                {"backwardDeleteWord:", HVMethodOf(&GenericText::backwardDeleteWord)},
                {"deleteWordBackward:", HVMethodOf(&GenericText::backwardDeleteWord)},
                {"deleteForward:", HVMethodOf(&GenericText::deleteForward)},
                {"backDelete:", HVMethodOf(&GenericText::backDelete)},
                {"deleteBackward:", HVMethodOf(&GenericText::backDelete)},
                {"openLine:", HVMethodOf(&GenericText::openLine)},
                {"compressWhitespace:", HVMethodOf(&GenericText::compressWhitespace)},
                {"compressWhitespaceAroundCursor:", HVMethodOf(&GenericText::compressWhitespaceAroundCursor)},
                {"compressWhitespaceForLine:", HVMethodOf(&GenericText::compressWhitespaceForLine)},
                {"reformatMessageExpression:", HVMethodOf(&GenericText::reformatMessageExpression)},
                {"countCRsInFile:", HVMethodOf(&GenericText::countCRsInFile)},
                {"removeCRsInFile:", HVMethodOf(&GenericText::removeCRsInFile)},
                {"transpose:", HVMethodOf(&GenericText::transpose)}, {"yank:", HVMethodOf(&GenericText::yank)},
                {"yankPop:", HVMethodOf(&GenericText::yankPop)},
                {"nextBuffer:", HVMethodOf(&GenericText::nextBuffer)},
                {"prevBuffer:", HVMethodOf(&GenericText::prevBuffer)},
                {"nextFinderListItemCommand:", HVMethodOf(&GenericText::nextFinderListItemCommand)},
                {"prevFinderListItemCommand:", HVMethodOf(&GenericText::prevFinderListItemCommand)},
                {"nextItemCommand:", HVMethodOf(&GenericText::nextItemCommand)},
                {"prevItemCommand:", HVMethodOf(&GenericText::prevItemCommand)},
                {"interrupt:", HVMethodOf(&GenericText::interrupt)}, {"abort:", HVMethodOf(&GenericText::abort)},
                {"toggleProfiling:", HVMethodOf(&GenericText::toggleProfiling)},
                {"writeProfilingInfo:", HVMethodOf(&GenericText::writeProfilingInfo)},
                {"selectToMatchingParen:", HVMethodOf(&GenericText::selectToMatchingParen)},
                {"processOpenBrace:", HVMethodOf(&GenericText::processOpenBrace)},
                {"doPeriodicAutoscroll:", HVMethodOf(&GenericText::doPeriodicAutoscroll)},
                {"whatIs:", HVMethodOf(&GenericText::whatIs)}, {"whatIs3:", HVMethodOf(&GenericText::whatIs3)},
                {"showDefForSelection:", HVMethodOf(&GenericText::showDefForSelection)},
                {"complete:", HVMethodOf(&GenericText::complete)},
                {"doCompletionR:", HVMethodOf(&GenericText::doCompletionR)},
                {"doCompletionWide:", HVMethodOf(&GenericText::doCompletionWide)},
                {"showAllCompletions:", HVMethodOf(&GenericText::showAllCompletions)})

namespace {
// Besides ASCII letters, digits and "_", units from 0xC0 to 0x1FFF count as word characters,
// except 0xD7 and 0xF7, the multiplication and division signs. Units from 0x2000 up end a word.
bool isTokChar(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c < 0x2000);
}
}  // namespace

// Steps back over non-word characters, then to the start of the word before them: in "foo bar", 7
// gives 4 and 4 gives 0. Returns -1 at the start of the text or in an empty one, and 0 when no
// word precedes.
long prevWordPosition(const std::u16string& s, long position) {
  if (position <= 0) return -1;
  long p = std::min<long>(position, static_cast<long>(s.size())) - 1;
  while (p > 0 && !isTokChar(s[p])) --p;
  while (p > 0 && isTokChar(s[p - 1])) --p;
  return p;
}

// The mirror image, giving the end of the next word: in "foo bar", 3 gives 7. With no word ahead
// the result is the text's length, never -1.
long nextWordPosition(const std::u16string& s, long position) {
  long n = static_cast<long>(s.size());
  long p = std::clamp<long>(position, 0, n);
  while (p < n && !isTokChar(s[p])) ++p;
  while (p < n && isTokChar(s[p])) ++p;
  return p;
}

GenericText::GenericText() { setUpGeneric(); }

GenericText::GenericText(const HVRect& frame) : HVTextView(frame) { setUpGeneric(); }

GenericText::~GenericText() = default;

void GenericText::setUpGeneric() {
  postNotifications_ = true;
  // lineFromPosition and positionFromLine use the result of myTextStorage() directly, so a storage
  // put in this one's place must be a MyTextStorage too.
  replaceTextStorage(HVMake<MyTextStorage>());
  setRichText(false);
}

MyTextStorage* GenericText::myTextStorage() const { return dynamic_cast<MyTextStorage*>(textStorage()); }

KillRing& GenericText::killRing() const { return killRing_ ? *killRing_ : KillRing::shared(); }
void GenericText::showKillRingWindow(HVObject* sender) { killRing().showKillRingWindow(sender); }

// ---- Selection ----

void GenericText::setSelectedRange(long location, long length) {
  unsigned n = textLength();
  if (length < 0) length = 0;
  // Cast to unsigned, a negative location becomes huge and so lands at the text's end like any
  // start past it. In a text of 10, (8, 5) selects {8, 2} and (-1, 3) selects {10, 0}.
  unsigned loc = static_cast<unsigned long>(location) > n ? n : static_cast<unsigned>(location);
  clearMark();
  HVTextView::setSelectedRange(HVRange{loc, static_cast<unsigned>(std::min<long>(length, n - loc))});
}

// Unlike setSelectedRange this does not limit the range to the text's length, so the caller must
// pass an end inside it. An end before the start gives an empty selection.
void GenericText::setSelStartEnd(long start, long end) {
  clearMark();
  HVTextView::setSelectedRange(HVRange{static_cast<unsigned>(std::max<long>(0, start)),
                                       static_cast<unsigned>(std::max<long>(0, end - start))});
}

// Takes the two ends in either order, as when one is an anchor and the other moves.
void GenericText::setSelRange(long a, long b) { setSelectionStart(std::min(a, b), std::max(a, b)); }

int GenericText::getSelectionStartLine() { return lineFromPosition(getSelectionStartPos()); }
int GenericText::getSelectionEndLine() { return lineFromPosition(getSelectionEndPos()); }

void GenericText::getLineRange(int* first, int* last) {
  long s = getSelectionStartPos(), e = getSelectionEndPos();
  int a = lineFromPosition(s), b = lineFromPosition(e);
  if (e > s && b > a && getCharacterAtPosition(e - 1) == '\n') {
    // The line the selection's final newline ends, not the one after it.
    b = lineFromPosition(e - 1);
  }
  if (first) *first = a;
  if (last) *last = b;
}

std::u16string GenericText::getSelection() const {
  HVRange r = selectedRange();
  return string().substr(r.location, r.length);
}

void GenericText::scrollSelToVisible() { scrollRangeToVisible(selectedRange()); }
void GenericText::bringSelToTop() { scrollRangeToVisible({selectedRange().location, 0}); }
void GenericText::bringSelToBottom() { scrollRangeToVisible({HVMaxRange(selectedRange()), 0}); }

// ---- Text access ----

int GenericText::getCharacterAtPosition(long position) const {
  // Answering -1 outside the text lets scanners run off either end without checking bounds
  // themselves.
  if (position < 0 || position >= static_cast<long>(textLength())) return -1;
  return string()[static_cast<std::size_t>(position)];
}

std::u16string GenericText::getTextForPositionsFromText(long a, long b, const std::u16string& text) {
  long n = static_cast<long>(text.size());
  // Both ends are clamped before they are compared, so in a text of 5 the range 3 to 99 gives the
  // last two characters, and 9 to 7 gives an empty string without the message.
  a = std::clamp<long>(a, 0, n);
  b = std::clamp<long>(b, 0, n);
  if (a > b) {
    BWPrintf("pos1 (%d) > pos2 (%d), returning empty string", static_cast<int>(a), static_cast<int>(b));
    return u"";
  }
  return text.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
}

std::u16string GenericText::getTextForPositions(long a, long b) const {
  return getTextForPositionsFromText(a, b, string());
}

// The end is the start of line n + 1, so the newline of line n is part of the result. An m below 1
// starts at the beginning of the text; an n below 1 gives an empty string.
std::u16string GenericText::getTextForLines(int m, int n) {
  long a = m < 1 ? 0 : positionFromLine(m);
  long b = n < 1 ? 0 : positionFromLine(n + 1);
  return getTextForPositions(a, b);
}

// Cuts at the first newline wherever it is, whereas getTextForLineSansNL takes off only a final
// one.
std::u16string GenericText::stringSansNL(const std::u16string& s) {
  auto nl = s.find(u'\n');
  return nl == std::u16string::npos ? s : s.substr(0, nl);
}

std::u16string GenericText::getTextForLineSansNL(int n) {
  std::u16string line = getTextForLine(n);
  if (!line.empty() && line.back() == u'\n') line.pop_back();
  return line;
}

std::u16string GenericText::getTextForLineSansBlanks(int n) {
  std::u16string line = getTextForLineSansNL(n);
  std::size_t a = line.find_first_not_of(u" \t");
  // A line of blanks alone has to leave here; past this point a non-blank is certain, so the
  // search for the last one succeeds.
  if (a == std::u16string::npos) return u"";
  line.erase(0, a);
  std::size_t b = line.find_last_not_of(u" \t");
  line.erase(b + 1);
  return line;
}

// The result runs right up to position, so whatever separates the word from it is included: in
// "foo  ", position 5 gives "foo  ", not "foo".
std::u16string GenericText::getWordPriorTo(long position) const {
  long start = backwardWordPosition(position);
  if (start < 0 || position <= 0) return u"";
  return getTextForPositions(start, position);
}

std::u16string GenericText::getWordSubsequentTo(long position) const {
  return getTextForPositions(position, forwardWordPosition(position));
}

// The floor of 0 comes before the cast, which would turn a negative count into an enormous size.
std::u16string GenericText::generateBlanks(int n) { return std::u16string(static_cast<std::size_t>(std::max(0, n)), u' '); }

// ---- Lines and geometry ----

int GenericText::lineFromPosition(long position) { return myTextStorage()->lineFromCharacterPosition(position); }
unsigned GenericText::positionFromLine(long line) { return myTextStorage()->characterPositionFromLine(line); }

// Gives the top of a line in view coordinates. Character positions serve as glyph indexes here, as
// in positionFromPoint and drawRect, which relies on one glyph per character.
double GenericText::yPositionForLine(long line) {
  unsigned n = textLength();
  if (n == 0) return textContainerInset().height;
  unsigned p = positionFromLine(line);
  HVLayoutManager* lm = layoutManager();
  // A line starting at the text's end has no glyph to ask about, so the last glyph stands in:
  // after a final newline the line begins at the bottom of that glyph's line, otherwise it is that
  // same line.
  if (p >= n) {
    HVRect r = lm->lineFragmentRectForGlyphAtIndex(n - 1);
    double y = string()[n - 1] == u'\n' ? HVMaxY(r) : r.origin.y;
    return y + textContainerInset().height;
  }
  return lm->lineFragmentRectForGlyphAtIndex(p).origin.y + textContainerInset().height;
}

int GenericText::lineNumberForYCoordinate(double y) { return lineFromPosition(positionFromPoint({0, y})); }

unsigned GenericText::positionFromPoint(const HVPoint& point) {
  HVSize inset = textContainerInset();
  HVPoint p{point.x - inset.width, point.y - inset.height};
  double fraction = 0;
  unsigned n = textLength();
  unsigned g = layoutManager()->glyphIndexForPoint(p, &fraction);
  // Leaving here for an empty text also keeps the unsigned n - 1 below from wrapping round.
  if (n == 0 || g >= n) return n;
  // Below the last line, or past the last glyph of the text, lies its end.
  if (g == n - 1) {
    HVRect last = layoutManager()->lineFragmentRectForGlyphAtIndex(g);
    // In "ab" the right half of the b gives 2 and the left half 1. A final newline is exempt from
    // the fraction test, so a point to the right of the last line's text stays before the newline
    // instead of jumping to the empty line after it.
    if (p.y >= HVMaxY(last) || (string()[g] != u'\n' && fraction > 0.5)) return n;
  }
  return g;
}

// ---- Display ----

void GenericText::disableFlushWindows() {
  if (HVWindow* w = window()) w->disableFlushWindow();
}
void GenericText::reenableFlushWindows() {
  if (HVWindow* w = window()) w->enableFlushWindow();
}
void GenericText::flushWindows() {
  if (HVWindow* w = window()) w->flushWindow();
}

void GenericText::drawRect(const HVRect& rect) {
  // Colour what is about to be drawn (and nothing more) first.
  if (MyTextStorage* ts = myTextStorage()) {
    HVSize inset = textContainerInset();
    // The rectangle to draw is in view coordinates, the layout's in those of the container, so the
    // inset comes off first.
    HVRect inContainer{{rect.origin.x - inset.width, rect.origin.y - inset.height}, rect.size};
    ts->ensureColoringForRange(layoutManager()->glyphRangeForBoundingRect(inContainer));
  }
  HVTextView::drawRect(rect);
}

// ---- Help markers ----

HVRange GenericText::rangeForMarkerName(const std::string& name) const {
  const HVTextStorage* ts = textStorage();
  const std::u16string& s = string();
  for (std::size_t i = s.find(HVAttachmentCharacter); ts && i != std::u16string::npos;
       i = s.find(HVAttachmentCharacter, i + 1)) {
    auto* marker = ts->attributeAtIndex(HVAttachmentAttributeName, static_cast<unsigned>(i), nullptr)
                       .object<HVHelpAttachment>();
    // Only a help attachment with no file name and exactly this marker name will do; other
    // attachments are passed over and the first match wins.
    if (!marker || !marker->fileName().empty() || marker->markerName() != name) continue;
    // A marker that is the last character has nothing after it whose font could be asked for, so
    // the answer is an empty range at the end.
    if (i + 1 >= s.size()) return {static_cast<unsigned>(s.size()), 0};
    HVRange run{static_cast<unsigned>(i + 1), 0};
    // Called for its last argument alone: it sets run to the stretch around this position that
    // shares one font value.
    ts->attributeAtIndex(HVFontAttributeName, static_cast<unsigned>(i + 1), &run);
    return run;
  }
  // This location means "not found" and is what findMarker tests for, so the two must change
  // together.
  return {0x7fffffff, 0};
}

bool GenericText::findMarker(const std::string& name) {
  HVRange r = rangeForMarkerName(name);
  if (r.location == 0x7fffffff) return false;
  setSelectedRange(r);
  scrollSelToVisible();
  return true;
}

// ---- Plain find ----

namespace {
// Finds needle lying wholly within [from, to) and returns its start, or -1, also for an empty
// needle. In "abcab" with "ab" over 0 to 5 the last possible start is 3, which a backward search
// returns, while a forward one returns 0. Ignoring case folds only A to Z.
long searchIn(const std::u16string& hay, long from, long to, const std::u16string& needle, bool ignoreCase,
              bool backwards) {
  if (needle.empty() || to - from < static_cast<long>(needle.size())) return -1;
  auto eq = [&](char16_t a, char16_t b) {
    if (!ignoreCase) return a == b;
    auto low = [](char16_t c) -> char16_t { return (c >= u'A' && c <= u'Z') ? c + 32 : c; };
    return low(a) == low(b);
  };
  long last = to - static_cast<long>(needle.size());
  auto at = [&](long i) {
    for (std::size_t k = 0; k < needle.size(); ++k)
      if (!eq(hay[static_cast<std::size_t>(i) + k], needle[k])) return false;
    return true;
  };
  if (backwards) {
    for (long i = last; i >= from; --i)
      if (at(i)) return i;
  } else {
    for (long i = from; i <= last; ++i)
      if (at(i)) return i;
  }
  return -1;
}
}  // namespace

bool GenericText::findText(const std::u16string& text, bool ignoreCase, bool backwards, bool wrap) {
  const std::u16string& s = string();
  long n = static_cast<long>(s.size()), a = getSelectionStartPos(), b = getSelectionEndPos();
  long hit;
  if (!backwards) {
    // Starting at the selection's end makes a repeated find move on from the hit it has just
    // selected.
    hit = searchIn(s, b, n, text, ignoreCase, false);
    // The wrapped search reaches just far enough for a hit that starts before b and runs across
    // it: with b 5 and a needle of 3 it stops at 7, so the last start tried is 4, and 5 onward has
    // been searched already.
    if (hit < 0 && wrap) hit = searchIn(s, 0, std::min(n, b + static_cast<long>(text.size()) - 1), text, ignoreCase, false);
  } else {
    hit = searchIn(s, 0, a, text, ignoreCase, true);
    if (hit < 0 && wrap) hit = searchIn(s, a, n, text, ignoreCase, true);
  }
  if (hit < 0) return false;
  setSelectionStart(hit, hit + static_cast<long>(text.size()));
  scrollSelToVisible();
  return true;
}

// ---- Hooks ----

HVObject* GenericText::editor() const {
  HVWindow* w = window();
  HVObject* d = w ? w->delegate() : nullptr;
  if (!d) return nullptr;
  // The window's delegate is asked by name, so it needs no particular type; without a window, a
  // delegate or an answer to "editor" the result is null. The caller gets a bare pointer and no
  // ownership.
  if (d->respondsToSelector("editor")) {
    HVValue v = d->perform("editor", HVValue());
    return v.isObject() ? v.object().get() : nullptr;
  }
  return nullptr;
}

// The message is dropped here, and the kill ring's setting decides whether there is a sound.
void GenericText::beep(const std::string&) {
  if (killRing().beepsAllowed()) HVBeep();
}
void GenericText::beep() { beep(std::string()); }
void GenericText::tink() { killRing().tink(); }

void GenericText::continueDeleting() { killContinues_ = true; }

void GenericText::putKillRingText(const std::u16string& text, bool forward) {
  std::string utf8 = HVUTF8FromUTF16(text);
  // While lastWasKill_ stays set, further kills grow one kill ring item, with forward passed on to
  // addToCurrentKillRingItem. A mouse click clears the flag, so the kill after it starts a new
  // item.
  if (lastWasKill_)
    killRing().addToCurrentKillRingItem(utf8, forward);
  else
    killRing().newKillRingItem(utf8);
  killContinues_ = false;
  lastWasKill_ = true;
}

void GenericText::doKeyBindingTransitionActions(const HVSelector*) {}

// ---- Mouse ----

void GenericText::mouseDown(HVEvent* e) {
  // An open completion run works on the word before the selection, so it is ended before the click
  // can move the selection.
  considerCancellingCompletion(nullptr);
  doKeyBindingTransitionActions(nullptr);
  lastWasKill_ = false;
  lastWasYank_ = false;
  autoscrolling_ = false;
  HVTextView::mouseDown(e);
  if (e->clickCount() == 2) {
    HVRange r = selectedRange();
    int c = r.length == 1 ? getCharacterAtPosition(r.location) : -1;
    // The test for c < 128 comes before the narrowing to char, without which a unit such as 0x0128
    // could pass for "(", 0x28.
    if (c > 0 && c < 128 && std::string_view("([{)]}").find(static_cast<char>(c)) != std::string_view::npos)
      selectToMatchingParen(nullptr);
  }
}

void GenericText::mouseDragged(HVEvent* e) {
  unsigned f = e->modifierFlags();
  if ((f & HVControlKeyMask) && (f & HVShiftKeyMask)) return mouseDragged1(e);
  HVTextView::mouseDragged(e);
}

// A repeat of the autoscroll may still be pending, so it is cancelled along with the flag before
// the base class sees the event.
void GenericText::mouseUp(HVEvent* e) {
  autoscrolling_ = false;
  if (HVRunLoop* loop = HVRunLoop::currentRunLoop())
    loop->cancelPreviousPerformRequests(this, HVSelector("doPeriodicAutoscroll:"), HVValue());
  HVTextView::mouseUp(e);
}

bool GenericText::inHelpMode() { return HVHelpManager::isContextHelpModeActive(); }

void GenericText::mouseMoved(HVEvent* e) {
  if (inHelpMode()) mouseDragged1(e);
}

void GenericText::mouseDragged1(HVEvent* e) {
  if (locationIsInsideP(e->locationInWindow())) {
    autoscrolling_ = false;
    reflectMouseLocation(e);
  } else {
    // The flag must be set before the call, since doPeriodicAutoscroll returns at once without it.
    // When the event is a plain mouse move, as in help mode, that method clears the flag again and
    // does not scroll.
    autoscrolling_ = true;
    doPeriodicAutoscroll(nullptr);
  }
}

// Puts the caret at the pointer, lets expandSelectionForFind widen it, and either selects the
// result and calls whatIs3 or puts the earlier selection back.
void GenericText::reflectMouseLocation(HVEvent* e) {
  HVRange before = selectedRange();
  long p = positionFromPoint(convertPointFromView(e->locationInWindow(), nullptr));
  long s = p, t = p;
  setSel(p);
  // The expansion may settle on a word that ends before the pointer: in "foo )" position 4 yields
  // 0 to 3, which p <= t rejects. Comparing with the earlier selection keeps whatIs3 from running
  // again for every move within the same expression.
  if (expandSelectionForFind(&s, &t) && s <= p && p <= t && !(HVRange{static_cast<unsigned>(s), static_cast<unsigned>(t - s)} == before)) {
    setSelectionStart(s, t);
    whatIs3(nullptr);
  } else {
    HVTextView::setSelectedRange(before);
  }
}

void GenericText::doPeriodicAutoscroll(HVObject*) {
  // Repeats only while the button that started it is still down: a
  // button let go (anywhere) ends it.
  HVApplication* app = HVApplication::sharedApplicationIfAny();
  HVEvent* e = app ? app->currentEvent() : nullptr;
  if (!autoscrolling_ || !e || e->type() == HVEventType::LeftMouseUp ||
      (e->type() != HVEventType::LeftMouseDragged && e->type() != HVEventType::LeftMouseDown)) {
    autoscrolling_ = false;
    return;
  }
  // With the pointer back inside, the repetition ends; a later drag outside starts it anew through
  // mouseDragged1.
  if (locationIsInsideP(e->locationInWindow())) {
    autoscrolling_ = false;
    return;
  }
  autoscroll(e);
  if (HVRunLoop* loop = HVRunLoop::currentRunLoop()) {
    // Each drag event outside the view also comes through here, so the pending request is
    // cancelled first; otherwise requests would pile up and the scrolling speed up.
    loop->cancelPreviousPerformRequests(this, HVSelector("doPeriodicAutoscroll:"), HVValue());
    loop->performSelector(this, HVSelector("doPeriodicAutoscroll:"), HVValue(), 0.1);
  }
}

bool GenericText::locationIsInsideP(const HVPoint& windowPoint) {
  HVPoint p = convertPointFromView(windowPoint, nullptr);
  return HVPointInRect(p, visibleRect());
}

// Returns true even when simpleExpansion finds nothing; the two positions are then unchanged, so
// callers must look at them and not just at the result.
bool GenericText::expandSelectionForFind(long* start, long* end) {
  simpleExpansion(start, end);
  return true;
}

// Works only from a caret inside the text, with both positions equal. On a "[" it takes the
// stretch to the matching bracket, elsewhere a word; on false neither position has been touched.
bool GenericText::simpleExpansion(long* start, long* end) {
  long n = textLength();
  if (*start != *end || *start < 0 || *start >= n) return false;
  if (getCharacterAtPosition(*start) == '[') {
    long m = matchCharAtPosition(*start);
    if (m < 0) return false;
    *end = m;
    return true;
  }
  // Going forward to a word's end and back again finds its start from anywhere in it: in "foo
  // bar", 5 goes to 7 and then to 4, giving 4 to 7.
  long q = backwardWordPosition(forwardWordPosition(*start));
  if (q < 0) return false;
  if (q <= *start) {
    *start = q;
    *end = forwardWordPosition(q);
    return true;
  }
  if (forwardWordPosition(q) == *start) {
    *end = *start;
    *start = q;
    return true;
  }
  return false;
}

// A refusal by the hook or the base class leaves everything as it was. Once focus is given up, a
// half-typed two-key binding is dropped, so it cannot join with a key typed after focus returns.
bool GenericText::resignFirstResponder() {
  if (!allowResignFirstResponder()) return false;
  if (!HVTextView::resignFirstResponder()) return false;
  doKeyBindingTransitionActions(nullptr);
  pendingKeys_.clear();
  return true;
}

// ---- Tab stops ----

namespace {
// Tab stops together with the character width they were built for; -1 matches no real width, so
// the first request builds them.
struct TabStops {
  double width = -1;
  std::vector<HVTextTab> tabs;
};
}  // namespace

// Keeps one list for plain and one for rich text. The returned reference is to that shared list,
// whose contents are replaced when a later call measures another width.
const std::vector<HVTextTab>& GenericText::tabStopsArray(bool rich) {
  static TabStops plain, richStops;
  TabStops& t = rich ? richStops : plain;
  std::optional<std::string> name = getDefaultValue(rich ? "RichTextFont" : "PlainTextFont");
  float size = getDefaultFloatValue(rich ? "RichTextFontSize" : "PlainTextFontSize");
  HVRef<HVFont> font = name ? HVFont::fontWithName(*name, size > 0 ? size : 12) : nullptr;
  // A font name that is unset or unknown falls back to the user's font, fixed-pitch for plain
  // text, and a size of 0 or less becomes 12.
  if (!font) font = rich ? HVFont::userFontOfSize(size > 0 ? size : 12) : HVFont::userFixedPitchFontOfSize(size > 0 ? size : 12);
  double w = font->widthOfString("n");
  if (w <= 0) w = font->maximumAdvancement().width;
  if (w != t.width) {
    t.tabs.clear();
    // Stops lie at whole multiples of the tab width: with w 6 and a ZRTabWidth of 4 they would be
    // at 24, 48 and so on up to 2376.
    for (int i = 1; i <= 99; ++i) t.tabs.emplace_back(HVTabType::Left, i * w * ZRTabWidth);
    t.width = w;
  }
  return t.tabs;
}

void GenericText::setupTabStopsInRange(const HVRange& range) {
  // The default style is shared, so the stops are set on a copy.
  auto style = HVParagraphStyle::defaultParagraphStyle()->mutableCopy();
  style->setTabStops(tabStopsArray(isRichText()));
  HVTextAttributes attrs = textLength() == 0 ? typingAttributes() : HVTextAttributes{};
  attrs.set(HVParagraphStyleAttributeName, HVRef<HVParagraphStyle>(style));
  HVRange r = HVIntersectionRange(range, {0, textLength()});
  if (r.length) textStorage()->addAttribute(HVParagraphStyleAttributeName, HVRef<HVParagraphStyle>(style), r);
  HVTextAttributes typing = typingAttributes();
  // Typed text takes its style from the typing attributes, so they get the stops as well; in an
  // empty view they are the only place to put them.
  typing.set(HVParagraphStyleAttributeName, HVRef<HVParagraphStyle>(style));
  setTypingAttributes(textLength() == 0 ? attrs : typing);
}

void GenericText::setupTabStops() { setupTabStopsInRange({0, textLength()}); }
