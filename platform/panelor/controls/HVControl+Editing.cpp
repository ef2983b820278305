/*
 * Runs a text editing session between a control, one of its cells and the window's field editor.
 * editCell opens the session and records the cell and editor, the text callbacks pass its progress
 * to the editing delegate and to observers, and it closes either by storing the text
 * (textDidEndEditing) or by dropping it (abortEditing). editedCell_ and editor_ are set and
 * cleared together, so code that finds a current editor uses the cell without checking it.
 */
#include "panelor/HVWindow.h"
#include "panelor/controls/HVControl.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVString.h"

// With an event the caret goes where the mouse fell and `selection` is ignored.
bool HVControl::editCell(HVCell* cell, const HVRect& rect, const HVRange& selection, HVEvent* event) {
  HVWindow* w = window();
  if (!w || !cell) return false;
  HVRef<HVControl> hold(this);
  HVRef<HVCell> holdCell(cell);
  HVRef<HVTextView> editor(dynamic_cast<HVTextView*>(w->fieldEditor(true, this)));
  if (!editor) return false;
  bool placed = event ? cell->editWithFrame(rect, this, editor.get(), this, event)
                      : cell->selectWithFrame(rect, this, editor.get(), this, selection);
  if (!placed) return false;
  // Recorded only after the editor is in place, so a refusal starts no session.
  editedCell_ = holdCell;
  editor_ = editor.get();
  setNeedsDisplay(true);
  return true;
}

// Stores the text typed so far in the cell and leaves the session open.
void HVControl::validateEditing() {
  if (HVTextView* editor = currentEditor()) editedCell_->setStringValue(HVUTF8FromUTF16(editor->string()));
}

void HVControl::abortEditing() {
  HVRef<HVTextView> editor(currentEditor());
  if (!editor) return;
  HVRef<HVControl> hold(this);
  editedCell_->endEditing(editor.get());
  // Forgetting the session before the responder changes makes any late editor callback fail the
  // currentEditor test and do nothing. The cell keeps its old value.
  editedCell_.reset();
  editor_.reset();
  // Without a delegate the editor gives up first responder unasked.
  if (HVWindow* w = window(); w && w->firstResponder() == editor.get()) w->makeFirstResponder(nullptr);
  setNeedsDisplay(true);
}

// Cancelling puts the cell's stored value back with the caret at its end, but editing goes on.
// After validateEditing that value is the text stored then.
bool HVControl::tryToPerform(const HVSelector& action, const HVValue& arg) {
  if (action == HVSelector("cancelOperation:"))
    if (HVTextView* editor = currentEditor()) {
      editor->setString(editedCell_->stringValue());
      editor->setSelectedRange({editor->textLength(), 0});
      return true;
    }
  return HVView::tryToPerform(action, arg);
}

void HVControl::notifyEditing(const char* notification, HVTextView* editor,
                              void (HVControlTextDelegate::*call)(HVControl*, HVTextView*)) {
  // The delegate hears first, then the observers; either may release the control, hence the hold.
  HVRef<HVControl> hold(this);
  if (auto* d = dynamic_cast<HVControlTextDelegate*>(editingDelegate())) (d->*call)(this, editor);
  HVNotificationCenter::defaultCenter()->post(notification, HVValue(static_cast<HVObject*>(this)),
                                              {{"HVFieldEditor", HVValue(static_cast<HVObject*>(editor))}});
}

void HVControl::textDidBeginEditing(HVTextView& editor) {
  if (&editor == currentEditor())
    notifyEditing(HVControlTextDidBeginEditingNotification, &editor, &HVControlTextDelegate::controlTextDidBeginEditing);
}

void HVControl::textDidChange(HVTextView& editor) {
  if (&editor == currentEditor())
    notifyEditing(HVControlTextDidChangeNotification, &editor, &HVControlTextDelegate::controlTextDidChange);
}

// A delegate can refuse the end; without one, or for an editor that is not in use here, the answer
// is yes.
bool HVControl::textShouldEndEditing(HVTextView& editor) {
  if (&editor != currentEditor()) return true;
  auto* d = dynamic_cast<HVControlTextDelegate*>(editingDelegate());
  return !d || d->controlTextShouldEndEditing(this, &editor);
}

// The value is stored and the session cleared before anyone is told, so a listener finds the new
// value in the cell and can start another edit without its fields being wiped here. The local
// references keep the old cell and editor usable for the calls that follow.
void HVControl::textDidEndEditing(HVTextView& editor, int movement) {
  if (&editor != currentEditor()) return;
  HVRef<HVControl> hold(this);
  HVRef<HVTextView> holdEditor(&editor);
  HVRef<HVCell> cell = editedCell_;
  cell->setStringValue(HVUTF8FromUTF16(editor.string()));
  cell->endEditing(&editor);
  editedCell_.reset();
  editor_.reset();
  // Return and Tab end while the editor is still first responder; it is
  // out of the view now, so the window takes over until someone else does.
  if (movement != HVTextViewDelegate::Other)
    if (HVWindow* w = window(); w && w->firstResponder() == &editor) w->makeFirstResponder(nullptr);
  setNeedsDisplay(true);
  notifyEditing(HVControlTextDidEndEditingNotification, &editor, &HVControlTextDelegate::controlTextDidEndEditing);
  didEndEditing(cell.get(), movement);
}
