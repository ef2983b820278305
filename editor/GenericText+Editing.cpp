// The emacs-style commands of every text view: the mark and selection
// tracking, kills into the kill ring and yanks from it, tab-aware
// deletion, lines and white space, carriage returns, inserting a file.
#include <algorithm>

#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "core/BWGlobals.h"
#include "editor/GenericText.h"
#include "editor/KillRing.h"
#include "panelor/HVApplication.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVString.h"
#include "plinthar/HVTextEncoding.h"

// ---- Mark ----

void GenericText::mark(HVObject*) {
  // The command is a toggle: the first call records the selection's start as the mark, and the
  // next one drops it through clearMark.
  if (!explicitMark_) {
    theMark_ = getSelectionStartPos();
    explicitMark_ = true;
    showMessage("Mark Set (selection tracking on)");
  } else {
    showMessage("Selection tracking off.");
    clearMark();
  }
}

void GenericText::selectToMark(HVObject*) {
  // Takes the union of selection and mark, so the mark may lie on either side: selection 5 to 8
  // with mark 2 gives 2 to 8, with mark 12 gives 5 to 12. A mark inside the selection changes
  // nothing.
  long a = std::min(getSelectionStartPos(), theMark_), b = std::max(getSelectionEndPos(), theMark_);
  setSelectionStart(a, b);
}

void GenericText::exchangePointAndMark(HVObject*) {
  long caret = getSelectionStartPos();
  // The text may have become shorter since the mark was set, so the mark is clamped before the
  // caret goes there.
  long m = std::clamp<long>(theMark_, 0, textLength());
  bool tracking = explicitMark_;
  setSel(m);
  // Mark and tracking flag are written after setSel, from values saved before it, so the exchange
  // holds whatever setSel does to either of them.
  theMark_ = caret;
  explicitMark_ = tracking;
  scrollSelToVisible();
}


// Generates a move command that extends the selection while tracking is on and otherwise moves
// plainly. The flag is set again after the extending move, so one move can't end tracking. The
// scroll argument counts in the plain branch alone.
#define BW_TRACKING_MOVE(name, Plain, Extend, scroll)  \
  void GenericText::name(HVObject* sender) {           \
    if (explicitMark_) {                               \
      HVTextView::Extend(sender);                      \
      explicitMark_ = true;                            \
    } else {                                           \
      HVTextView::Plain(sender);                       \
      if (scroll) scrollSelToVisible();                \
    }                                                  \
  }
BW_TRACKING_MOVE(moveBackward, moveBackward, moveBackwardAndModifySelection, false)
BW_TRACKING_MOVE(moveForward, moveForward, moveForwardAndModifySelection, false)
BW_TRACKING_MOVE(moveUp, moveUp, moveUpAndModifySelection, false)
BW_TRACKING_MOVE(moveDown, moveDown, moveDownAndModifySelection, false)
BW_TRACKING_MOVE(moveWordBackward, moveWordBackward, moveWordBackwardAndModifySelection, true)
BW_TRACKING_MOVE(moveWordForward, moveWordForward, moveWordForwardAndModifySelection, true)
#undef BW_TRACKING_MOVE

namespace {
// Walks back to just after the previous newline, or to 0. In "ab\ncd", position 4 gives 3. A
// position already at a line start stays put. p must not exceed the string's size.
long paragraphStart(const std::u16string& s, long p) {
  while (p > 0 && s[static_cast<std::size_t>(p - 1)] != u'\n') --p;
  return p;
}
// Stops on the newline itself, not after it, or at the end of the text. In "ab\ncd", position 1
// gives 2 and position 3 gives 5.
long paragraphEnd(const std::u16string& s, long p) {
  long n = static_cast<long>(s.size());
  while (p < n && s[static_cast<std::size_t>(p)] != u'\n') ++p;
  return p;
}
}  // namespace

void GenericText::moveToBeginningOfParagraph(HVObject* sender) {
  if (explicitMark_) return extendMarkedSelection(HVSelector("moveToBeginningOfParagraph:"), sender);
  // The caret goes back from the selection's start, while moveToEndOfParagraph goes on from its
  // end, so a selection over several lines leaves from the side the move points to.
  setSel(paragraphStart(string(), getSelectionStartPos()));
  scrollSelToVisible();
}

void GenericText::moveToEndOfParagraph(HVObject* sender) {
  if (explicitMark_) return extendMarkedSelection(HVSelector("moveToEndOfParagraph:"), sender);
  setSel(paragraphEnd(string(), getSelectionEndPos()));
  scrollSelToVisible();
}

// The mark is the fixed end of the selection and the caret the opposite one, worked out here
// because the selection itself has just a start and an end. With selection 10 to 20 and mark 10
// the caret is 20; with mark 20 it is 10.
void GenericText::extendMarkedSelection(const HVSelector& move, HVObject* sender) {
  long s = getSelectionStartPos(), e = getSelectionEndPos(), m = theMark_;
  long caret;
  if (m == s)
    caret = e;
  else if (m == e)
    caret = s;
  else {
    BWPrintf("Internal error! (%d...%d), mark=%d", static_cast<int>(s), static_cast<int>(e), static_cast<int>(m));
    caret = s;
  }
  // The two paragraph moves are computed here rather than performed, because their own methods
  // call this one while tracking is on.
  std::string name = move.name();
  if (name == "moveToBeginningOfParagraph:")
    caret = paragraphStart(string(), caret);
  else if (name == "moveToEndOfParagraph:")
    caret = paragraphEnd(string(), caret);
  else {
    // Other moves run from a collapsed caret, and the position they reach is read back as the new
    // moving end.
    setSel(caret);
    perform(move, HVValue(sender));
    caret = getSelectionStartPos();
  }
  // The mark goes first even when the caret has crossed it: mark 10 and a caret moved to 4 are
  // passed as 10, 4. The mark and flag are then stored again, as the selection calls above may
  // have touched them.
  setSelRange(m, caret);
  theMark_ = m;
  explicitMark_ = true;
  displayCaret();
}

// ---- Clipboard ----

void GenericText::copy(HVObject* sender) {
  // An empty selection returns before any state changes, so it neither adds an empty ring item nor
  // ends tracking.
  if (selectedRange().length == 0) return;
  // Cleared before the text goes to the ring, so a copy right after a kill isn't treated as part
  // of that kill.
  lastWasKill_ = false;
  putKillRingText(getSelection(), true);
  clearMark();
  HVTextView::copy(sender);
  // The text is the ring's newest item already: the pasteboard's new
  // change count must not make the next yank take it in again.
  killRing().noteOwnCopy();
}

void GenericText::cut(HVObject* sender) {
  clearMark();
  HVTextView::cut(sender);
}

void GenericText::paste(HVObject* sender) {
  clearMark();
  HVTextView::paste(sender);
}

// ---- Kills ----

void GenericText::deleteSelectionToKillRing(bool forward, const HVRange& before) {
  HVRange r = selectedRange();
  if (r.length == 0) return;
  // The text must be read before the deletion, because the selection no longer holds it
  // afterwards. It reaches the ring once the deletion has been accepted.
  std::u16string killed = getSelection();
  // A refused deletion (a read-only file) kills nothing and leaves the
  // selection as the user had it.
  if (!HVTextView::replaceCharactersInRange(r, u"")) return setSelectedRange(before);
  putKillRingText(killed, forward);
}

void GenericText::killRegion(HVObject*) {
  // Saved before selectToMark widens the selection, so that a refused deletion can bring back the
  // user's own one.
  HVRange before = selectedRange();
  selectToMark(nullptr);
  deleteSelectionToKillRing(true, before);
  continueDeleting();
}

void GenericText::deleteToEndOfParagraph(HVObject*) {
  long p = getSelectionStartPos();
  if (p >= static_cast<long>(textLength())) {
    // Nothing after the caret: no empty kill.
    beep("At end of file.");
    return;
  }
  HVRange line = string().empty() ? HVRange{0, 0} : textStorage()->lineRangeForRange({static_cast<unsigned>(p), 0});
  long s = line.location, l = line.length;
  // Counts from the caret to the end of the line, newline included. In "abc\n" with the caret at 1
  // this is 3, and the next line drops the newline, killing "bc". With the caret at 3 the count is
  // 1 and the newline itself is killed, so repeating the command empties the line and then joins
  // the next one to it.
  long n = l - (p - s);
  if (n > 1 && string()[static_cast<std::size_t>(s + l - 1)] == u'\n') --n;
  HVRange before = selectedRange();
  // setSelectedRange takes a position and a length, whereas setSelectionStart in the word kills
  // takes two positions; mixing them up would kill the wrong stretch.
  setSelectedRange(p, n);
  deleteSelectionToKillRing(true, before);
  scrollSelToVisible();
  displayCaret();
  continueDeleting();
}

void GenericText::forwardDeleteWord(HVObject*) {
  HVRange before = selectedRange();
  long s = getSelectionStartPos();
  // The word is sought from the selection's end while the kill begins at its start, so selected
  // text goes together with the word after it.
  long e = forwardWordPosition(getSelectionEndPos());
  setSelectionStart(s, e);
  deleteSelectionToKillRing(true, before);
  displayCaret();
  continueDeleting();
  didChangeText();
}

void GenericText::backwardDeleteWord(HVObject*) {
  HVRange before = selectedRange();
  long s = backwardWordPosition(getSelectionStartPos());
  if (s < 0) s = 0;
  setSelectionStart(s, getSelectionEndPos());
  // The false tells putKillRingText that this text was killed backwards, unlike the other kills,
  // which pass true.
  deleteSelectionToKillRing(false, before);
  continueDeleting();
  didChangeText();
}

// ---- Character deletion ----

bool GenericText::expandTabsWhenDeleting() {
  // Read once and kept for the life of the process, so a later change of the default has no effect
  // until the next launch. The default is negative: setting it makes a tab go as one character.
  static const bool expand = !isDefaultTrue("doNotExpandTabsWhenDeleting");
  return expand;
}

// Swaps a tab for the blanks that fill the same columns. The tab must already be selected, since
// the selection is what gets replaced; position serves to find its column.
void GenericText::replaceTabAtPosition(long position) {
  long start = paragraphStart(string(), position);
  long c = 0;
  // Columns are counted from the line's start, an earlier tab jumping to the next multiple of
  // ZRTabWidth. If that width were 8, a tab after "ab" would start at column 2 and become 6
  // blanks, and one at column 8 would become 8.
  for (long i = start; i < position; ++i) c = string()[static_cast<std::size_t>(i)] == u'\t' ? (c / ZRTabWidth + 1) * ZRTabWidth : c + 1;
  long spaces = (c / ZRTabWidth + 1) * ZRTabWidth - c;
  HVTextView::replaceCharactersInRange(selectedRange(), generateBlanks(static_cast<int>(spaces)));
}

void GenericText::deleteForward(HVObject* sender) {
  long p = getSelectionStartPos();
  if (selectedRange().length) return HVTextView::deleteForward(sender);
  if (p >= static_cast<long>(textLength())) return beep("At end of file.");
  if (getCharacterAtPosition(p) == '\t' && expandTabsWhenDeleting()) {
    setSelectedRange(p, 1);
    replaceTabAtPosition(p);
    // The caret goes in front of the blanks, so the delete takes the first of them: a tab worth 4
    // blanks leaves 3.
    setSel(p);
    deleteForward(sender);
    didChangeText();
    return;
  }
  HVTextView::deleteForward(sender);
}

void GenericText::backDelete(HVObject* sender) {
  if (selectedRange().length) return HVTextView::deleteBackward(sender);
  long p = getSelectionStartPos();
  // Must come before the tab test, which looks at the character at p - 1.
  if (p == 0) return beep("Beginning of file.");
  if (getCharacterAtPosition(p - 1) == '\t' && expandTabsWhenDeleting()) {
    setSelectedRange(p - 1, 1);
    replaceTabAtPosition(p - 1);
    backDelete(sender);
    didChangeText();
    return;
  }
  HVTextView::deleteBackward(sender);
}

// ---- Lines and white space ----

void GenericText::openLine(HVObject*) {
  long p = getSelectionStartPos();
  // Collapses a selection without deleting it. The caret is set to p again after the insertion, so
  // it stays before the new newline and the rest of the line moves down.
  setSel(p);
  HVTextView::replaceCharactersInRange({static_cast<unsigned>(p), 0}, u"\n");
  setSel(p);
}

void GenericText::compressWhitespaceIncludeNewlines(bool newlines) {
  auto white = [&](int c) { return c == ' ' || c == '\t' || (newlines && c == '\n'); };
  batchUndos();
  pushExcursion();
  long s = getSelectionStartPos(), e = getSelectionEndPos(), L = textLength();
  // With no selection the range grows by one character each way, so white space on either side of
  // the caret is found.
  if (s == e) {
    if (e > 0) s = e - 1;
    if (e < L) e = e + 1;
  }
  while (s > 0 && white(getCharacterAtPosition(s))) --s;
  while (true) {
    while (s < e && !white(getCharacterAtPosition(s))) ++s;
    if (s >= e) break;
    // A run is followed to its real end, even past e. In "a", two blanks, a tab, a blank, "b" with
    // the caret at 2, s is 1 and t is 5, so four characters become one blank.
    long t = s;
    while (t < L && white(getCharacterAtPosition(t))) ++t;
    HVTextView::replaceCharactersInRange({static_cast<unsigned>(s), static_cast<unsigned>(t - s)}, u" ");
    // The text has shrunk by k, so both limits move back with it; otherwise the loop would run
    // beyond the wanted range. e may drop below s, which ends the loop.
    long k = (t - s) - 1;
    e -= k;
    L -= k;
    s += 1;
  }
  popExcursion();
  unbatchUndos();
}

void GenericText::compressWhitespaceForLine(HVObject*) {
  pushExcursion();
  // From the line's start the widened range takes in the newline before it, so that newline and
  // the indent become one blank: "ab\n  cd" turns into "ab cd". The outer excursion is needed
  // because the caret is moved before the inner one is pushed.
  setSel(paragraphStart(string(), getSelectionStartPos()));
  compressWhitespaceIncludeNewlines(true);
  popExcursion();
  displayCaret();
}

// ---- Carriage returns ----

int GenericText::countCRsAndRemove(bool remove) {
  std::vector<unsigned> at;
  const std::u16string& s = string();
  for (std::size_t i = s.find(u'\r'); i != std::u16string::npos; i = s.find(u'\r', i + 1)) at.push_back(static_cast<unsigned>(i));
  if (remove && !at.empty()) {
    HVTextStorage* ts = textStorage();
    ts->beginEditing();
    // Goes from last to first so that the positions still to come stay valid: with CRs at 2 and 5,
    // removing 2 first would shift the other to 4.
    for (auto it = at.rbegin(); it != at.rend(); ++it) ts->replaceCharactersInRange(HVRange{*it, 1}, std::u16string());
    ts->endEditing();
    // The old selection start may now lie past the end of the shorter text.
    setSel(std::min<long>(getSelectionStartPos(), textLength()));
    didChangeText();
  }
  return static_cast<int>(at.size());
}

void GenericText::countCRsInFile(HVObject*) {
  int n = countCRsAndRemove(false);
  if (n == 0)
    showMessage("No CRs in file");
  else if (n == 1)
    showMessage("1 CR in file");
  else
    showMessage(HVFormat("%d CRs in file", n));
}

void GenericText::removeCRsInFile(HVObject*) {
  countCRsAndRemove(true);
  showMessage("CRs removed.");
}

// ---- Files and replacement ----

void GenericText::insertFileWithName(const std::string& path) {
  std::optional<HVData> bytes = HVFileManager::defaultManager().contentsAtPath(HVStandardizingPath(path));
  if (!bytes) return showMessage("Unable to open file.");
  // UTF-8, or one character a byte when the file is not UTF-8: nothing lost.
  HVDecodedText text = HVDecodeText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  HVTextView::replaceCharactersInRange(selectedRange(), text.text);
}

void GenericText::replaceSelIfDifferent(const std::u16string& text) {
  // Equal text makes no edit at all; the caret just moves to where it would stand after a
  // replacement.
  if (text == getSelection()) return setSel(getSelectionEndPos());
  HVTextView::replaceCharactersInRange(selectedRange(), text);
}

// ---- Transpose and yank ----

void GenericText::transpose(HVObject*) {
  long p = getSelectionStartPos(), n = textLength();
  if (n < 2 || p == 0) return beep();
  // At the end of the text or of a line the pair is the two characters before the caret: "abc"
  // with the caret at 3 becomes "acb". Elsewhere it is the pair around it: caret 1 gives "bac" and
  // moves to 2.
  if (p == n || getCharacterAtPosition(p) == '\n') {
    if (p < 2) return beep();
    p -= 1;
  }
  std::u16string two{string()[static_cast<std::size_t>(p)], string()[static_cast<std::size_t>(p - 1)]};
  HVTextView::replaceCharactersInRange({static_cast<unsigned>(p - 1), 2}, two);
  setSel(p + 1);
}

void GenericText::yank(HVObject*) {
  std::optional<std::string> text = killRing().topOfKillRingN(0);
  if (!text) return;
  std::u16string t = HVUTF16FromUTF8(*text);
  HVRange r = selectedRange();
  if (!HVTextView::replaceCharactersInRange(r, t)) return;
  // Remembers where the yanked text lies so that yankPop can replace it. The length is counted in
  // UTF-16 units of the converted text, not in bytes of the ring's UTF-8.
  yankRange_ = {r.location, static_cast<unsigned>(t.size())};
  yankDepth_ = 0;
  lastWasYank_ = true;
}

void GenericText::yankPop(HVObject*) {
  // The caret must still be an empty selection right behind the yanked text: after 5 characters
  // yanked at 10 it has to be at 15. Otherwise yankRange_ can't be relied on to cover that text.
  if (!lastWasYank_ || !(selectedRange() == HVRange{HVMaxRange(yankRange_), 0})) return beep();
  // Each pop asks for one item further, -1, then -2, until a new yank sets the depth back to 0.
  std::optional<std::string> text = killRing().topOfKillRingN(-(++yankDepth_));
  if (!text) return beep();
  std::u16string t = HVUTF16FromUTF8(*text);
  if (!HVTextView::replaceCharactersInRange(yankRange_, t)) return;
  yankRange_.length = static_cast<unsigned>(t.size());
  lastWasYank_ = true;
}

// ---- Forwarded to the project window ----

namespace {
// Does nothing when the view has no editor or the editor lacks the method. The buffer commands
// make the same test themselves because they show a message in that case.
void forward(GenericText& view, const char* selector, const HVValue& arg) {
  HVObject* e = view.editor();
  if (e && e->respondsToSelector(selector)) e->perform(selector, arg);
}
}  // namespace

void GenericText::nextBuffer(HVObject*) {
  HVObject* e = editor();
  if (!e || !e->respondsToSelector("nextBuffer:")) return showMessage("This operation is not supported in a \"tear off\" window.");
  e->perform("nextBuffer:", HVValue(static_cast<HVObject*>(this)));
}

void GenericText::prevBuffer(HVObject*) {
  HVObject* e = editor();
  if (!e || !e->respondsToSelector("prevBuffer:")) return showMessage("This operation is not supported in a \"tear off\" window.");
  e->perform("prevBuffer:", HVValue(static_cast<HVObject*>(this)));
}

void GenericText::nextFinderListItemCommand(HVObject*) { forward(*this, "gotoNextFinderListItem:", HVValue(true)); }
void GenericText::prevFinderListItemCommand(HVObject*) { forward(*this, "gotoNextFinderListItem:", HVValue(false)); }
void GenericText::nextItemCommand(HVObject*) { forward(*this, "gotoNextBuilderListItem:", HVValue(true)); }
void GenericText::prevItemCommand(HVObject*) { forward(*this, "gotoNextBuilderListItem:", HVValue(false)); }
void GenericText::interrupt(HVObject* sender) { forward(*this, "interrupt:", HVValue(sender)); }

void GenericText::abort(HVObject* sender) {
  // The prompt is cancelled whether or not tracking is on, and the beep sounds in both cases.
  forward(*this, "cancelPrompt:", HVValue(sender));
  if (explicitMark_) {
    showMessage("Selection tracking off.");
    clearMark();
  }
  HVBeep();
}

void GenericText::toggleProfiling(HVObject*) { showMessage("Brimwork not compiled for profiling"); }
void GenericText::writeProfilingInfo(HVObject*) { showMessage("Brimwork not compiled for profiling"); }
