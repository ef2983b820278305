/*
 * Keeps editor marks in step with what the breakpoint, program-counter and state managers report.
 * A breakpoint report arrives by number; the viewer looks up the manager's record, asks the
 * sources for the document, converts gdb's line to text positions and attaches the mark there.
 * Gestures on a mark travel the other way, as requests to the manager, and the mark changes when a
 * report returns. updateMovedBreakpoints and syncMarks first bring marks up to date with the
 * edited text, then tell gdb or redraw the margins.
 */
#include "buildrun/BookmarksViewers.h"

#include <algorithm>

#include "editor/CodeEditText.h"
#include "editor/TextDocument.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVLog.h"

bool BWConvertLines(TextDocument* document, int startLine, int endLine, long* startPos, long* endPos) {
  if (!document) return false;
  // The lines may come in either order.
  if (endLine < startLine) std::swap(startLine, endLine);
  long external = document->externalTime();
  *startPos = document->getPositionForLineColumn({std::max(1, startLine), 0}, external);
  // The end: the start of the line after the last one (the text's end
  // after a last line without a newline).
  *endPos = document->getPositionForLineColumn({std::max(1, endLine) + 1, 0}, external);
  return true;
}

void BWScrollRangeToVisible(TextDocument* document, long start, long end, bool select, bool firstResponderOnly) {
  // HVRange is unsigned: without the clamps a negative start or an end before the start would turn
  // into a huge number. Start 40 with end 30 gives length 0.
  HVRange r{static_cast<unsigned>(std::max(0L, start)), static_cast<unsigned>(std::max(0L, end - start))};
  for (CodeEditText* v : BWCodeViewsOfDocument(document)) {
    // A view that is not in a window has no first responder to compare with, so it is passed over.
    if (firstResponderOnly && !(v->window() && v->window()->firstResponder() == v)) continue;
    if (select) v->setSelectedRange(r);
    v->scrollRangeToVisible(r);
    if (firstResponderOnly) break;
  }
}

// ---- BreakpointBookmarksViewer ----

BreakpointBookmarksViewer::BreakpointBookmarksViewer(BreakpointsManager& bp, InferiorStateRM& state,
                                                     DebuggerSources& sources)
    : bp_(bp), state_(state), sources_(sources) {
  // The managers get a pointer to this viewer, and the viewer keeps references to them, so both
  // managers must outlive it.
  bp_.registerObserver(this);
  state_.registerObserver(this);
}

BreakpointBookmarksViewer::~BreakpointBookmarksViewer() {
  bp_.unregisterObserver(this);
  state_.unregisterObserver(this);
  // Marks go after the viewer has left both observer lists, and each is shut down because it holds
  // this viewer as its controller.
  removeAllBreakpointMarks();
}

BreakpointMark* BreakpointBookmarksViewer::findBreakpointMarkNumber(int number) const {
  for (auto& m : marks_)
    if (m->number() == number) return m.get();
  return nullptr;
}

void BreakpointBookmarksViewer::breakpointNumberWasCreated(int number) {
  const Breakpoint* record = bp_.breakpointForNumber(number);
  // A record without a known line (-1) has no place in a text, so it gets no mark.
  if (!record || record->lineNumber() < 0) return;
  // A number that already has a mark is treated as a change, which keeps one mark per breakpoint.
  if (findBreakpointMarkNumber(number)) return breakpointNumberWasModified(number);
  TextDocument* doc = sources_.documentForFile(record->fileName());
  long s = 0, e = 0;
  if (!BWConvertLines(doc, record->lineNumber(), record->lineNumber(), &s, &e)) {
    HVLog("nil FileEditor when creating a breakpoint mark for breakpoint %d (%@:%d)", number,
          record->fileName().empty() ? std::string("nil bp") : record->fileName(), record->lineNumber());
    return;
  }
  auto mark = HVMake<BreakpointMark>();
  mark->setNumber(number);
  mark->setGdbLine(record->lineNumber());
  mark->setBookmarksController(this);
  mark->setEnabled(record->isEnabled());
  mark->withFileEditor(doc, s, e);
  mark->setVisible(true);
  marks_.push_back(mark);
  BWScrollRangeToVisible(doc, s, e, false, false);
}

void BreakpointBookmarksViewer::breakpointNumberWasModified(int number) {
  BreakpointMark* mark = findBreakpointMarkNumber(number);
  const Breakpoint* record = bp_.breakpointForNumber(number);
  if (!mark || !record || record->lineNumber() < 0) return;
  if (mark->enabled() != record->isEnabled()) mark->setEnabled(record->isEnabled());
  mark->setGdbLine(record->lineNumber());
  // The mark already sits on gdb's line, so its position in the text is left alone.
  if (mark->lineNumber() == record->lineNumber()) return;
  TextDocument* doc = sources_.documentForFile(record->fileName());
  long s = 0, e = 0;
  if (!BWConvertLines(doc, record->lineNumber(), record->lineNumber(), &s, &e)) {
    HVLog("nil FileEditor when updating a modified breakpoint mark; breakpoint %d (%@:%d)", number,
          record->fileName().empty() ? std::string("nil bp") : record->fileName(), record->lineNumber());
    return;
  }
  mark->withFileEditor(doc, s, e);
  // The mark now stands where gdb has the breakpoint. Left set, the flag would make
  // updateMovedBreakpoints ask gdb for a move that is not needed.
  mark->setAdjusted(false);
}

void BreakpointBookmarksViewer::breakpointNumberEnabled(int number, bool enabled) {
  if (BreakpointMark* m = findBreakpointMarkNumber(number)) m->setEnabled(enabled);
}

void BreakpointBookmarksViewer::breakpointNumberWasDeleted(int number) {
  if (BreakpointMark* m = findBreakpointMarkNumber(number)) removeBreakpointMark(m);
}

void BreakpointBookmarksViewer::inferiorStateDidChange(int state) {
  // The numbers belong to the debugger session, so the marks end with it.
  if (state == InferiorStateRM::NoDebugger) removeAllBreakpointMarks();
}

void BreakpointBookmarksViewer::breakpointDidSelect(int number) {
  BreakpointMark* m = findBreakpointMarkNumber(number);
  // Selects in the focused view alone; when no view of the document is first responder, nothing
  // scrolls.
  if (m && m->document()) BWScrollRangeToVisible(m->document(), m->start(), m->end(), true, true);
}

void BreakpointBookmarksViewer::removeBreakpointMark(BreakpointMark* mark) {
  // marks_ may hold the last reference, so this one keeps the mark alive through shutdown. Erasing
  // first also means a look-up by number during shutdown no longer finds it. A null mark removes
  // nothing.
  HVRef<BreakpointMark> keep(mark);
  std::erase_if(marks_, [&](auto& m) { return m.get() == mark; });
  if (mark) mark->shutdown();
}

void BreakpointBookmarksViewer::removeAllBreakpointMarks() {
  while (!marks_.empty()) removeBreakpointMark(marks_.back().get());
}

void BreakpointBookmarksViewer::updateMovedBreakpoints() {
  for (auto& m : marks_) {
    // Must come first: it brings the mark's line and its adjusted flag up to date with the edits
    // before they are read.
    m->textEditsChangedLinePosition();
    if (!m->adjusted()) continue;
    bp_.requestMoveBreakpointNumber(m->number(), m->lineNumber());
    m->setGdbLine(m->lineNumber());
    m->setAdjusted(false);
  }
}

void BreakpointBookmarksViewer::syncMarks() {
  for (auto& m : marks_) {
    // The file was closed and opened again (its old document gone, or
    // kept without a view): the mark goes into the document shown now, at
    // its breakpoint's line.
    bool shown = m->document() && !BWCodeViewsOfDocument(m->document()).empty();
    // The record is needed just for marks out of sight. The look-up below never opens a file, so a
    // refresh cannot bring back one the user closed.
    const Breakpoint* record = shown ? nullptr : bp_.breakpointForNumber(m->number());
    TextDocument* doc = record ? sources_.openDocumentForFile(record->fileName()) : nullptr;
    if (doc && doc != m->document()) {
      long s = 0, e = 0;
      if (BWConvertLines(doc, record->lineNumber(), record->lineNumber(), &s, &e)) m->withFileEditor(doc, s, e);
    }
    // The line is settled before the margins are drawn, or the image would appear at the old line.
    m->textEditsChangedLinePosition();
    m->syncMargins();
  }
}

// This and the two requests below leave the mark untouched; it follows once the manager reports
// the change.
void BreakpointBookmarksViewer::requestSetBreakpointNumberEnabled(int number, bool enabled) {
  bp_.requestSetBreakpointNumberEnabled(number, enabled);
}
void BreakpointBookmarksViewer::requestMoveBreakpointNumber(int number, int line) {
  bp_.requestMoveBreakpointNumber(number, line);
}
void BreakpointBookmarksViewer::requestDeleteBreakpointNumber(int number) {
  bp_.requestDeleteBreakpointNumber(number);
}

// ---- PCBookmarksViewer ----

PCBookmarksViewer::PCBookmarksViewer(InferiorPCRM& pc, InferiorStateRM& state, DebuggerSources& sources)
    : pc_(pc), state_(state), sources_(sources) {
  pc_.registerObserver(this);
  state_.registerObserver(this);
}

PCBookmarksViewer::~PCBookmarksViewer() {
  pc_.unregisterObserver(this);
  state_.unregisterObserver(this);
  if (mark_) mark_->shutdown();
}

void PCBookmarksViewer::inferiorPCChangedToFile(const std::string& file, int startLine, int endLine) {
  TextDocument* doc = sources_.showDocumentForFile(file);
  long s = 0, e = 0;
  // Without a document s and e stay 0, and the mark is detached from its former text instead of
  // pointing at a stale line.
  if (!BWConvertLines(doc, startLine, endLine, &s, &e)) doc = nullptr;
  // The mark is made on the first stop and then moved from place to place, so there is never a
  // second one.
  if (!mark_) {
    mark_ = HVMake<PCMark>();
    mark_->setBookmarksController(this);
  }
  mark_->withFileEditor(doc, s, e);
  mark_->setVisible(true);
  if (doc) BWScrollRangeToVisible(doc, s, e, false, false);
}

void PCBookmarksViewer::inferiorStateDidChange(int state) {
  // In these states there is no stopped line to show. Other states leave the mark where it is.
  if (state == InferiorStateRM::Loaded || state == InferiorStateRM::Running || state == InferiorStateRM::Exited ||
      state == InferiorStateRM::NoDebugger)
    makeNotVisibleAndNoFileEditor();
}

void PCBookmarksViewer::makeNotVisibleAndNoFileEditor() {
  if (!mark_) return;
  mark_->setVisible(false);
  // Letting go of the document as well as hiding keeps the mark from referring to a text that may
  // close.
  mark_->withFileEditor(nullptr, 0, 0);
}

void PCBookmarksViewer::didRemoveFileEditor(TextDocument* document) {
  if (mark_ && mark_->document() == document) makeNotVisibleAndNoFileEditor();
}

void PCBookmarksViewer::syncMarks() {
  if (mark_) mark_->syncMargins();
}
