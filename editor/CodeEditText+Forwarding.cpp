// Commands a code view passes on: to its document (save, revert, undo), to
// the project window it lies in, or to itself under another name. The file
// commands that open a panel wait for the key event that asked for them to
// finish: they run from the event loop, and a burst of the same request runs
// once.
#include "core/services/BWDocumentServices.h"
#include "editor/CodeEditText.h"
#include "editor/TextDocument.h"
#include "plinthar/HVRunLoop.h"

namespace {
HVValue self(CodeEditText* v) { return HVValue(static_cast<HVObject*>(v)); }

// Sends the selector to the view's project window when it answers it.
bool toEditor(CodeEditText& view, const char* selector, const HVValue& arg) {
  HVObject* e = view.editor();
  if (!e || !e->respondsToSelector(selector)) return false;
  e->perform(selector, arg);
  return true;
}
}  // namespace

BWFileDocument* CodeEditText::fileDocument() const { return BWAsDocument(document()); }

bool CodeEditText::save(HVObject*) {
  BWFileDocument* d = fileDocument();
  return d && d->save(this);
}

bool CodeEditText::saveAs(HVObject*) {
  BWFileDocument* d = fileDocument();
  return d && d->saveAs(this);
}

bool CodeEditText::writeToFile(HVObject*) {
  BWFileDocument* d = fileDocument();
  return d && d->writeToFile(this);
}

// A file document keeps its edited mark through its own undo.
void CodeEditText::undo(HVObject*) {
  if (BWFileDocument* f = fileDocument()) f->undo(this);
  else if (TextDocument* d = document())
    d->undo(this);
}

void CodeEditText::redo(HVObject*) {
  if (BWFileDocument* f = fileDocument()) f->redo(this);
  else if (TextDocument* d = document())
    d->redo(this);
}

void CodeEditText::regionUndo(HVObject*) {
  if (TextDocument* d = document()) d->regionUndo(this);
}

void CodeEditText::revert(HVObject*) {
  BWFileDocument* d = fileDocument();
  if (!d || !d->doRevert(this)) return;
  toEditor(*this, "fileDidRevert:", HVValue(static_cast<HVObject*>(document())));
}

void CodeEditText::newWindow(HVObject*) {
  toEditor(*this, "editFileInNewWindow:", HVValue(static_cast<HVObject*>(document())));
}
void CodeEditText::showBufferList(HVObject*) { toEditor(*this, "showBufferList:", self(this)); }
void CodeEditText::saveAllModifiedCommand(HVObject*) { toEditor(*this, "saveAllModified:", self(this)); }
void CodeEditText::jumpToSelection(HVObject*) { scrollSelToVisible(); }
void CodeEditText::recenterIfSelectionNotVisible() { scrollRangeToVisible({selectedRange().location, 0}); }

void CodeEditText::splitIntoTwo(HVObject*) {
  CodeEditHost* h = host();
  if (!h || !h->isInEditor(this) || !toEditor(*this, "splitTextIntoTwo:", self(this)))
    showMessage("This operation is not supported in a \"tear off\" window.");
}

void CodeEditText::takeOver(HVObject*) {
  CodeEditHost* h = host();
  if (!h || !h->isInEditor(this) || !toEditor(*this, "takeTextOver:", self(this)))
    showMessage("This operation is not supported in a \"tear off\" window.");
}

void CodeEditText::keyboardMacro(HVObject*) { beep("Keyboard macros are not supported."); }

// ---- Deferred file commands ----

void CodeEditText::later(const char* twin) {
  HVRunLoop* loop = HVRunLoop::currentRunLoop();
  loop->cancelPreviousPerformRequests(this, HVSelector(twin), self(this));
  loop->performSelector(this, HVSelector(twin), self(this), 0);
}

void CodeEditText::killBufferCommandActual(HVObject*) { toEditor(*this, "showKillFilePanel", HVValue()); }
void CodeEditText::saveFileCommandActual(HVObject* sender) { save(sender); }
void CodeEditText::saveAsFileCommandActual(HVObject* sender) { saveAs(sender); }
void CodeEditText::insertFileCommandActual(HVObject*) { toEditor(*this, "promptForAndInsertFileIn:", self(this)); }
void CodeEditText::switchFileCommandActual(HVObject*) { toEditor(*this, "showSwitchFilePanel", HVValue()); }
void CodeEditText::openFileCommandActual(HVObject*) { toEditor(*this, "showOpenFilePanel", HVValue()); }
void CodeEditText::saveAllModifiedQActual(HVObject*) { toEditor(*this, "saveAllModifiedQuery:", self(this)); }
