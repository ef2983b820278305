#include <algorithm>
#include <cmath>

#include "panelor/HVEvent.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVCell.h"
#include "panelor/text/HVParagraphStyle.h"
#include "panelor/text/HVTextAttributes.h"
#include "panelor/text/view/HVTextView.h"

HVTextView* HVCell::setUpFieldEditorAttributes(HVTextView* editor) {
  editor->setSelectable(true);
  editor->setEditable(isEditable());
  auto style = HVMake<HVMutableParagraphStyle>();
  style->setAlignment(alignment());
  // A field shows one line: what does not fit is not wrapped (the editor
  // slides the line sideways instead).
  style->setLineBreakMode(HVLineBreakMode::Clipping);
  editor->setTypingAttributes({{HVFontAttributeName, font()},
                               {HVForegroundColorAttributeName, HVColor::blackColor()},
                               {HVParagraphStyleAttributeName, HVRef<HVParagraphStyle>(style)}});
  editor->setDrawsBackground(true);
  editor->setBackgroundColor(HVColor::whiteColor());
  return editor;
}

bool HVCell::selectWithFrame(const HVRect& rect, HVView* view, HVTextView* editor, HVObject* delegate,
                             const HVRange& selection) {
  HVWindow* window = view ? view->window() : nullptr;
  if (!editor || !window) return false;
  HVRef<HVTextView> hold(editor);
  HVRef<HVCell> holdCell(this);
  // The editor may still be at work for another cell: that editing ends
  // first, unless its delegate refuses.
  if (window->firstResponder() == editor && !window->makeFirstResponder(nullptr)) return false;
  if (editor->superview()) editor->removeFromSuperview();
  editor->setDelegate(nullptr);
  setUpFieldEditorAttributes(editor);
  editor->setHorizontallyResizable(false);
  editor->setVerticallyResizable(false);
  // The text where the cell draws it: 2 points in, the line in the middle.
  double lineHeight = font()->ascender() - font()->descender();
  editor->textContainer()->setLineFragmentPadding(2);
  editor->setTextContainerInset({0, std::max(0.0, std::floor((rect.size.height - lineHeight) / 2))});
  editor->setFrame(rect);
  editor->setString(stringValue());
  editor->setDelegate(delegate);
  view->addSubview(hold);
  if (!window->makeFirstResponder(editor)) {
    endEditing(editor);
    return false;
  }
  editor->setSelectedRange(selection);
  editor->setNeedsDisplay(true);
  return true;
}

bool HVCell::editWithFrame(const HVRect& rect, HVView* view, HVTextView* editor, HVObject* delegate, HVEvent* event) {
  if (!selectWithFrame(rect, view, editor, delegate, {0, 0})) return false;
  if (event) editor->mouseDown(event);
  return true;
}

void HVCell::endEditing(HVTextView* editor) {
  if (!editor) return;
  HVRef<HVTextView> hold(editor);
  editor->setDelegate(nullptr);
  if (HVView* view = editor->superview()) view->setNeedsDisplay(true);
  editor->removeFromSuperview();
}
