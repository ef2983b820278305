// The code view: document link, class-wide list, message line, line
// display and go-to-line, remembered selection, excursions, undo.
#include "editor/CodeEditText.h"

#include <algorithm>
#include <cmath>

#include "core/BWAlerts.h"
#include "editor/TextDocument.h"
#include "panelor/HVApplication.h"
#include "panelor/HVEvent.h"
#include "panelor/HVPasteboard.h"
#include "panelor/HVWindow.h"
#include "panelor/print/HVPrintInfo.h"
#include "panelor/print/HVPrintOperation.h"
#include "plinthar/HVClock.h"
#include "plinthar/HVRunLoop.h"
#include "panelor/controls/HVClipView.h"
#include "plinthar/HVString.h"

// Binds command names to the code view's methods and holds the view's basic workings. A view
// refers weakly to its document and shares its text storage; edits pass through mayChangeDocument,
// which deals with read-only files. Losing the focus stashes the selection, and regaining it
// restores the selection if the document's time is still the same. Messages appear in a field
// placed in the scroll view, not in the text, and are cleared by the next command or click. A weak
// class-wide list lets other code reach the live views.
HV_CLASS_DEFINE(CodeEditText, {"yank:", HVMethodOf(&CodeEditText::yankCommand)},
                {"yankPop:", HVMethodOf(&CodeEditText::yankPopCommand)},
                {"paste:", HVMethodOf(&CodeEditText::pasteCommand)},
                {"copyRegion:", HVMethodOf(&CodeEditText::copyRegion)},
                {"insertNewline:", HVMethodOf(&CodeEditText::insertNewlineCommand)},
                {"insertTab:", HVMethodOf(&CodeEditText::insertTabCommand)},
                {"processOpenBrace:", HVMethodOf(&CodeEditText::processOpenBraceCommand)},
                {"indentSelection:", HVMethodOf(&CodeEditText::indentSelectionCommand)},
                {"indentSelectionCommand:", HVMethodOf(&CodeEditText::indentSelectionCommand)},
                {"shiftSelectionRight:", HVMethodOf(&CodeEditText::shiftSelectionRight)},
                {"shiftSelectionLeft:", HVMethodOf(&CodeEditText::shiftSelectionLeft)},
                {"showDefOrOpenSelection:", HVMethodOf(&CodeEditText::showDefOrOpenSelection)},
                {"openSelection:", HVMethodOf(&CodeEditText::openSelectionCommand)},
                {"openSelectionCommand:", HVMethodOf(&CodeEditText::openSelectionCommand)},
                {"openSelectionOtherViewCommand:", HVMethodOf(&CodeEditText::openSelectionOtherViewCommand)},
                {"manPage:", HVMethodOf(&CodeEditText::manPage)},
                {"showLine:", HVMethodOf(&CodeEditText::showLine)},
                {"showLineNumber:", HVMethodOf(&CodeEditText::showLine)},
                {"showMarginView:", HVMethodOf(&CodeEditText::showMarginView)},
                {"undoCommand:", HVMethodOf(&CodeEditText::undoCommand)},
                {"showDefForSelection:", HVMethodOf(&CodeEditText::showDefForSelection)},
                {"isearchForward:", HVMethodOf(&CodeEditText::isearchForward)},
                {"isearchMethodForward:", HVMethodOf(&CodeEditText::isearchMethodForward)},
                {"isearchBackward:", HVMethodOf(&CodeEditText::isearchBackward)},
                {"whatIs:", HVMethodOf(&CodeEditText::whatIs)},
                {"toggleRich:", HVMethodOf(&CodeEditText::toggleRich)},
                {"toggleShowAllCharacters:", HVMethodOf(&CodeEditText::toggleShowAllCharacters)},
                {"printDocument:", HVMethodOf(&CodeEditText::printDocument)},
                {"validateMenuItem:", HVMethodOf(&CodeEditText::validateMenuItemObject)},
                {"reflectCursorPosition:", HVMethodOf(&CodeEditText::reflectCursorPosition)},
                {"redoCommand:", HVMethodOf(&CodeEditText::redoCommand)},
                {"save:", HVMethodOf(&CodeEditText::save)}, {"saveAs:", HVMethodOf(&CodeEditText::saveAs)},
                {"writeToFile:", HVMethodOf(&CodeEditText::writeToFile)},
                {"undo:", HVMethodOf(&CodeEditText::undo)}, {"redo:", HVMethodOf(&CodeEditText::redo)},
                {"regionUndo:", HVMethodOf(&CodeEditText::regionUndo)},
                {"revert:", HVMethodOf(&CodeEditText::revert)},
                {"revertToSaved:", HVMethodOf(&CodeEditText::revert)},
                {"newWindow:", HVMethodOf(&CodeEditText::newWindow)},
                {"showBufferList:", HVMethodOf(&CodeEditText::showBufferList)},
                {"saveAllModifiedCommand:", HVMethodOf(&CodeEditText::saveAllModifiedCommand)},
                {"jumpToSelection:", HVMethodOf(&CodeEditText::jumpToSelection)},
                {"splitIntoTwo:", HVMethodOf(&CodeEditText::splitIntoTwo)},
                {"splitVertically:", HVMethodOf(&CodeEditText::splitIntoTwo)},
                {"takeOver:", HVMethodOf(&CodeEditText::takeOver)},
                {"deleteOtherViews:", HVMethodOf(&CodeEditText::takeOver)},
                {"deleteThisView:", HVMethodOf(&CodeEditText::deleteThisView)},
                {"startKeyboardMacro:", HVMethodOf(&CodeEditText::keyboardMacro)},
                {"endKeyboardMacro:", HVMethodOf(&CodeEditText::keyboardMacro)},
                {"executeKeyboardMacro:", HVMethodOf(&CodeEditText::keyboardMacro)},
                {"killBuffer:", HVMethodOf(&CodeEditText::killBuffer)},
                {"saveFileCommand:", HVMethodOf(&CodeEditText::saveFileCommand)},
                {"saveAsFileCommand:", HVMethodOf(&CodeEditText::saveAsFileCommand)},
                {"insertFileCommand:", HVMethodOf(&CodeEditText::insertFileCommand)},
                {"switchFileCommand:", HVMethodOf(&CodeEditText::switchFileCommand)},
                {"openFileCommand:", HVMethodOf(&CodeEditText::openFileCommand)},
                {"saveAllModifiedQ:", HVMethodOf(&CodeEditText::saveAllModifiedQ)},
                {"killBufferCommandActual:", HVMethodOf(&CodeEditText::killBufferCommandActual)},
                {"saveFileCommandActual:", HVMethodOf(&CodeEditText::saveFileCommandActual)},
                {"saveAsFileCommandActual:", HVMethodOf(&CodeEditText::saveAsFileCommandActual)},
                {"insertFileCommandActual:", HVMethodOf(&CodeEditText::insertFileCommandActual)},
                {"switchFileCommandActual:", HVMethodOf(&CodeEditText::switchFileCommandActual)},
                {"openFileCommandActual:", HVMethodOf(&CodeEditText::openFileCommandActual)},
                {"saveAllModifiedQActual:", HVMethodOf(&CodeEditText::saveAllModifiedQActual)})

namespace {
// Holds the search function shared by all views. It starts empty, and the isearch commands beep
// until one has been set.
CodeEditText::IncrementalSearch& incrementalSearch() {
  static auto* search = new CodeEditText::IncrementalSearch;  // set once by the application; never destroyed
  return *search;
}
}  // namespace

void CodeEditText::setIncrementalSearch(IncrementalSearch search) { incrementalSearch() = std::move(search); }

void CodeEditText::isearchForward(HVObject*) {
  // The two flags ask for a forward search and, when the second is true, for the method variant.
  if (incrementalSearch()) incrementalSearch()(*this, true, false);
  else GenericText::beep();
}
void CodeEditText::isearchMethodForward(HVObject*) {
  if (incrementalSearch()) incrementalSearch()(*this, true, true);
  else GenericText::beep();
}
void CodeEditText::isearchBackward(HVObject*) {
  if (incrementalSearch()) incrementalSearch()(*this, false, false);
  else GenericText::beep();
}

namespace {
// Every live code view; weak, so the list keeps none alive.
std::vector<HVWeak<CodeEditText>>& allViews() {
  // Never destroyed: views the application still holds at exit go after it.
  static auto* list = new std::vector<HVWeak<CodeEditText>>;
  return *list;
}
}  // namespace

CodeEditText::CodeEditText() { setUpCodeEditText(); }

CodeEditText::CodeEditText(const HVRect& frame) : GenericText(frame) { setUpCodeEditText(); }

void CodeEditText::setUpCodeEditText() {
  // Both constructors come through here, so a view made without a frame also has a selection,
  // accepts file drops and is in the list.
  setSel(0);
  registerForDraggedTypes({HVFilenamesPboardType});
  allViews().push_back(HVWeak<CodeEditText>(this));
}

CodeEditText::~CodeEditText() {
  auto& list = allViews();
  // During destruction the weak entry may already read as null, so a null entry is accepted in
  // place of this view's own. One entry is removed; other dead ones go when the list is next asked
  // for.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    CodeEditText* v = it->get();
    if (v == this || v == nullptr) {
      // A reverse iterator's base lies one element further on, so next(it).base() is the entry
      // that it refers to.
      list.erase(std::next(it).base());
      break;
    }
  }
  // The field is a subview of the scroll view and would stay on screen after this view is gone.
  if (messageField_) messageField_->removeFromSuperview();
}

std::vector<CodeEditText*> CodeEditText::listOfCodeEditTexts() {
  std::vector<CodeEditText*> out;
  // Dead entries are swept out first, so the result holds no null. The pointers are plain ones and
  // keep no view alive.
  std::erase_if(allViews(), [](auto& w) { return w.get() == nullptr; });
  for (auto& w : allViews()) out.push_back(w.get());
  return out;
}

void CodeEditText::forceDisplayAll() {
  auto views = listOfCodeEditTexts();
  for (auto it = views.rbegin(); it != views.rend(); ++it) (*it)->setNeedsDisplay(true);
}

// ---- Document ----

void CodeEditText::setDocument(TextDocument* document) {
  document_ = HVWeak<TextDocument>(document);
  // A null document drops the link but leaves the present text storage in place, so the view still
  // has text to show.
  if (document) replaceTextStorage(HVRef<HVTextStorage>(document->textStorage()));
}

TextDocument* CodeEditText::document() const { return document_.get(); }

bool CodeEditText::readOnly() const {
  TextDocument* d = document();
  // Either the view's own flag or the document's is enough.
  return readOnly_ || (d && d->readOnly());
}

bool CodeEditText::mayChangeDocument(std::optional<std::u16string>* typed) {
  TextDocument* d = document();
  if (!d || !d->readOnly()) return true;
  // A read-only document is asked whether it should be made writable. If not, the change is
  // refused with a message; if so, it may go ahead. A view without a document is not restricted
  // here.
  if (!d->shouldMakeWritable()) {
    beep("File is read only.");
    alertBuffer();
    return false;
  }
  std::optional<std::u16string> ahead = alertBuffer();
  // Text handed back by the alert goes to callers that pass a place for it.
  if (typed) *typed = std::move(ahead);
  return true;
}

bool CodeEditText::shouldChangeTextInRange(const HVRange& range, const std::u16string& replacement) {
  if (!mayChangeDocument(nullptr)) return false;
  return GenericText::shouldChangeTextInRange(range, replacement);
}

bool CodeEditText::replaceCharactersInRange(const HVRange& range, const std::u16string& text) {
  std::optional<std::u16string> typed;
  if (!mayChangeDocument(&typed)) return false;
  // Text returned by the alert is put behind the replacement, in the same change, so it follows
  // what was being inserted.
  return GenericText::replaceCharactersInRange(range, typed ? text + *typed : text);
}

bool CodeEditText::printDocument(HVObject*) {
  // A copy, so that fitting to the page width does not alter the shared print settings.
  HVRef<HVPrintInfo> info = HVPrintInfo::sharedPrintInfo()->copy();
  info->setHorizontalPagination(HVPrintingPaginationMode::Fit);
  info->setVerticallyCentered(false);
  // The page is printed on white, and the screen color is put back once the operation has run,
  // whether or not it succeeded.
  HVColor background = backgroundColor();
  setBackgroundColor(HVColor::whiteColor());
  bool printed = HVPrintOperation::printOperationWithView(this, info.get())->runOperation();
  setBackgroundColor(background);
  return printed;
}

void CodeEditText::setBackgroundColor(const HVColor& color) {
  GenericText::setBackgroundColor(color);
  // Keeps the caret visible against the background: a white component of 0.5 gives a black caret,
  // 0.3 a white one.
  setInsertionPointColor(color.whiteComponent() > 0.4 ? HVColor::blackColor() : HVColor::whiteColor());
}

bool CodeEditText::showsAllCharacters() const { return layoutManager()->showsControlCharacters(); }

void CodeEditText::toggleShowAllCharacters(HVObject*) {
  layoutManager()->setShowsControlCharacters(!showsAllCharacters());
  // Showing control characters changes how much room the text takes, so the view is measured again
  // before it is redrawn.
  sizeToFit();
  setNeedsDisplay(true);
}
HVObject* CodeEditText::fileEditor() const { return document_.get(); }
std::string CodeEditText::fileName() const { return document() ? document()->fileName() : ""; }
int CodeEditText::currentTime() const { return document() ? document()->currentTime() : 0; }
bool CodeEditText::docEdited() const { return document() && document()->isEdited(); }

// Tells whether the text is source code that can be indented. Rich text and views without a
// document are not. The part after the last dot decides, with case counting: a.b.cpp qualifies,
// Makefile and x.CPP do not.
bool CodeEditText::isIndentable() const {
  if (!document() || isRichText()) return false;
  std::string name = document()->fileName();
  auto dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  for (const char* e : {"c", "h", "m", "mm", "M", "H", "cc", "cpp", "cxx", "hpp", "hh"})
    if (ext == e) return true;
  return false;
}

// Null both when the host is gone and when the object set is not a CodeEditHost, so callers test
// it before use.
CodeEditHost* CodeEditText::host() const { return dynamic_cast<CodeEditHost*>(host_.get()); }

// ---- Message line ----

void CodeEditText::showMessage(const std::string& message) {
  // The old message goes first; an empty message therefore just clears the line.
  clearMessageNow();
  if (message.empty()) return;
  message_ = BWLocalized(message);
  placeMessageField();
}

void CodeEditText::beep(const std::string& message) {
  // The sound is made without text, and the text goes to the message line. An empty message beeps
  // and clears the line.
  GenericText::beep(std::string());
  showMessage(message);
}

void CodeEditText::clearMessageNow() {
  message_.clear();
  if (messageField_ && messageField_->superview()) {
    HVView* sv = messageField_->superview();
    // The area must be marked while the field still has a superview and frame; afterwards its
    // image would be left behind.
    sv->setNeedsDisplayInRect(messageField_->frame());
    messageField_->removeFromSuperview();
  }
}

void CodeEditText::placeMessageField() {
  // The field is placed in the scroll view, so it keeps its place when the text scrolls. A view
  // without one shows no message.
  auto* clip = dynamic_cast<HVClipView*>(superview());
  HVView* scroll = clip ? clip->superview() : nullptr;
  if (!scroll) return;
  if (!messageField_) messageField_ = HVMake<MessageField>();
  messageField_->setStringValue(message_);
  double w = std::round(frame().size.width);
  HVSize size = messageField_->cell()->cellSizeForBounds(HVMakeRect(0, 0, w, 10));
  // Slightly wider than the text but no wider than the view: a message 90 wide gets 92, and one of
  // 400 in a view of 300 is held to 300.
  size.width = std::min(size.width + 2, w);
  size.height += 2;
  HVRect vis = visibleRect();
  // Aligned with the right edge of the visible part, then converted, since the frame is set in the
  // scroll view's coordinates.
  HVPoint origin = convertPointToView({vis.origin.x + vis.size.width - size.width, vis.origin.y}, scroll);
  messageField_->setFrame(HVRect{origin, size});
  if (messageField_->superview() != scroll) scroll->addSubview(messageField_);
  messageField_->setNeedsDisplay(true);
}

void CodeEditText::doCommandBySelector(const HVSelector& sel) {
  // A message speaks of the previous command, so it is cleared before the next one runs, which may
  // show its own.
  clearMessage();
  GenericText::doCommandBySelector(sel);
}

// ---- Focus ----

bool CodeEditText::becomeFirstResponder() {
  if (!GenericText::becomeFirstResponder()) return false;
  // A negative time means nothing was stashed. A differing time means the document changed without
  // the stash being adjusted, so the old positions may no longer fit.
  if (stashTime_ >= 0 && stashTime_ == currentTime()) restoreSelection();
  noteCursorMoved();
  HVApplication* app = HVApplication::sharedApplicationIfAny();
  // Remembers the event that brought the focus; mouseDown compares against it to recognize the
  // click that did so.
  firstResponderEvent_ = app && app->currentEvent() ? HVRef<HVEvent>(app->currentEvent()) : nullptr;
  return true;
}

bool CodeEditText::resignFirstResponder() {
  if (!GenericText::resignFirstResponder()) return false;
  // Done after the base class has agreed, so a refusal leaves the earlier stash untouched.
  stashSelection();
  setNeedsDisplay(true);
  return true;
}

void CodeEditText::mouseDown(HVEvent* e) {
  clearMessageNow();
  // The click that gave the view the focus may be meant for that alone. If tossed, it leaves the
  // restored selection as it is.
  if (firstResponderEvent_ && firstResponderEvent_.get() == e) {
    setNeedsDisplay(true);
    firstResponderEvent_ = nullptr;
    if (tossFirstMouseEvent(e)) return;
  }
  // Ends the current undo step before the click can move the caret.
  if (TextDocument* d = document()) d->closeTopUndo();
  GenericText::mouseDown(e);
}

// Decides whether a focusing click is a plain click. It returns true for a quick release near the
// start, which is consumed; holding the button or dragging returns false, and mouseDown goes on to
// select text.
bool CodeEditText::tossFirstMouseEvent(HVEvent* first) {
  HVApplication* app = HVApplication::sharedApplicationIfAny();
  if (!app || !first) return false;
  // Serves as a time limit: the first periodic event comes after half a second, and the interval
  // is so long that no second one matters.
  app->startPeriodicEventsAfterDelay(0.5, 1e6);
  HVPoint start = first->locationInWindow();
  bool tossed = false;
  while (true) {
    HVRef<HVEvent> e = app->nextEventMatchingMask(HVLeftMouseUpMask | HVLeftMouseDraggedMask | HVPeriodicMask,
                                                  HVDistantFuture, HVEventTrackingRunLoopMode, true);
    if (!e || e->type() == HVEventType::Periodic) break;
    if (e->type() == HVEventType::LeftMouseUp) {
      tossed = true;
      break;
    }
    HVPoint p = e->locationInWindow();
    // The larger of the horizontal and vertical distances, rounded. A move of 7 is still a click,
    // one of 8 a drag.
    double d = std::max(std::round(std::abs(p.x - start.x)), std::round(std::abs(p.y - start.y)));
    if (d > 7) {
      // The event was already taken from the queue, so it is put back at the front for the
      // selection tracking to find.
      app->postEvent(e, true);  // the drag goes on as usual
      break;
    }
  }
  // Every way out of the loop leads here, so the periodic events do not keep running.
  app->stopPeriodicEvents();
  return tossed;
}

// ---- Line display and go-to-line ----

std::string CodeEditText::lineRangeString() {
  int first, last;
  getLineRange(&first, &last);
  // One line gives "12", several give "12:15", the form that setStartEndFromString reads back.
  return first == last ? std::to_string(first) : std::to_string(first) + ":" + std::to_string(last);
}

void CodeEditText::showLine1(bool makeWindowKey) {
  if (CodeEditHost* h = host()) h->showLineNumberRange(lineRangeString(), makeWindowKey);
}

// Reads "7" or "10:20" into a half-open range: the first gives 7 and 8, the second 10 and 21. On
// false, start and end are left unset.
bool CodeEditText::setStartEndFromString(const std::string& text, int* start, int* end) {
  long numbers[2] = {0, 0};
  bool digits[2] = {false, false};
  int which = 0;
  for (char c : text) {
    // Blanks are skipped wherever they stand, even between digits, so "1 2" reads as 12.
    if (c == ' ' || c == '\t') continue;
    if (c >= '0' && c <= '9') {
      // Beyond any file's length: held at the largest line there can be.
      numbers[which] = std::min<long>(numbers[which] * 10 + (c - '0'), kMaxLineNumber);
      digits[which] = true;
    } else if (c == ':' && which == 0) {
      which = 1;
    } else {
      return false;
    }
  }
  // A number is needed before the colon and, if there is a colon, after it; "5:" and ":5" are
  // refused.
  if (!digits[0] || (which == 1 && !digits[1])) return false;
  long a = numbers[0], b = which == 1 ? numbers[1] : numbers[0];
  // Lines count from 1; the range is inclusive, as the line display shows.
  if (a < 1 || b < a) return false;
  *start = static_cast<int>(a);
  *end = static_cast<int>(b + 1);
  return true;
}

void CodeEditText::setLineRangeFromString(const std::string& text) {
  int a, b;
  // Malformed text beeps without a message and leaves the selection alone.
  if (!setStartEndFromString(text, &a, &b)) return beep(std::string());
  long len = static_cast<long>(string().size());
  // The line of the end position is the last line. A start beyond it is brought back to it.
  int lines = lineFromPosition(len);
  if (a > lines) a = lines;
  long s = std::min<long>(positionFromLine(a), len);
  // b is the line after the range, so its start ends the selection. In a text of 100 lines,
  // "90:200" gives b = 201 and the selection runs to the end.
  long e = b > lines ? len : std::min<long>(positionFromLine(b), len);
  setSelStartEnd(s, e);
  scrollSelToVisible();
}

// ---- Remembered selection and excursions ----

void CodeEditText::stashSelection() {
  long s = getSelectionStartPos(), e = getSelectionEndPos();
  // Without a valid selection the earlier stash is kept.
  if (s == -1 || e == -1) return;
  savedSp0_ = s;
  savedSpN_ = e;
  // The document's time is stored with the positions, to be compared when the focus returns.
  stashTime_ = currentTime();
}

void CodeEditText::restoreSelection() { setSelStartEnd(savedSp0_, savedSpN_); }

// Carries the remembered positions across an edit that replaces start to end with newLength
// characters, so they keep pointing at the same text. Excursions are adjusted in the same way.
void CodeEditText::adjustStashedSelection(long start, long end, long newLength) {
  savedSp0_ = transformPosition(savedSp0_, start, end, newLength, true);
  savedSpN_ = transformPosition(savedSpN_, start, end, newLength, false);
  // Brings the stash up to the document's present time; otherwise becomeFirstResponder would
  // discard positions that have just been corrected. An unset stash stays unset.
  if (stashTime_ >= 0) stashTime_ = currentTime();
  for (HVRange& r : excursions_) {
    long s = transformPosition(r.location, start, end, newLength, true);
    long e = transformPosition(HVMaxRange(r), start, end, newLength, false);
    // If the edit leaves the end before the start, the range becomes empty instead of its unsigned
    // length wrapping around.
    r = HVRange{static_cast<unsigned>(s), static_cast<unsigned>(std::max(e, s) - s)};
  }
}

// Excursions form a stack, so nested pushes are undone in reverse order.
void CodeEditText::pushExcursion() { excursions_.push_back(selectedRange()); }

void CodeEditText::popExcursion() {
  // A pop without a matching push leaves the selection alone.
  if (excursions_.empty()) return;
  setSelectedRange(excursions_.back());
  excursions_.pop_back();
}

// ---- Undo ----

void CodeEditText::batchUndos() {
  // Undo batching belongs to the document, not the view, so edits through its other views fall
  // into the same batch.
  if (TextDocument* d = document()) d->batchUndos();
}

void CodeEditText::unbatchUndos() {
  if (TextDocument* d = document()) d->unbatchUndos();
}

// The command names lead to the same methods as the plain undo: and redo: actions.
void CodeEditText::undoCommand(HVObject* sender) { undo(sender); }
void CodeEditText::redoCommand(HVObject* sender) { redo(sender); }
