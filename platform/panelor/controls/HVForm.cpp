#include "panelor/controls/HVForm.h"

#include <algorithm>

#include "panelor/HVEvent.h"
#include "panelor/HVWindow.h"

HV_CLASS_DEFINE(HVForm,
                {"addEntry:", HVMethodOf(&HVForm::addEntry)},
                {"removeEntryAtIndex:", HVMethodOf(&HVForm::removeEntryAtIndex)},
                {"indexOfSelectedItem", HVMethodOf(&HVForm::indexOfSelectedItem)},
                {"selectTextAtIndex:", HVMethodOf(&HVForm::selectTextAtIndex)},
                {"setEntryWidth:", HVMethodOf(&HVForm::setEntryWidth)},
                {"setInterlineSpacing:", HVMethodOf(&HVForm::setInterlineSpacing)},
                {"setTitleWidth:", HVMethodOf(&HVForm::setTitleWidth)},
                {"editorReturned:", HVMethodOf(&HVForm::editorReturned)})

namespace {
// The field over an entry: Tab goes to the next entry of the form.
class HVFormEditor : public HVTextField {
  HV_CLASS(HVFormEditor, HVTextField)
 public:
  using HVTextField::HVTextField;
  HVWeak<HVForm> form;
  void doCommandBySelector(const HVSelector& sel) override {
    if (sel.name() == "insertTab:" && form.get()) {
      HVRef<HVForm> f(form.get());
      f->editorTabbed();
      return;
    }
    HVTextField::doCommandBySelector(sel);
  }
};
}  // namespace

HV_CLASS_DEFINE(HVFormEditor)

HVForm::HVForm() : HVForm(HVRect{}) {}
HVForm::HVForm(const HVRect& frame)
    : HVMatrix(frame, HVMatrixMode::Track, HVRef<HVCell>(HVMake<HVFormCell>()), 0, 1) {
  setCellSize({frame.size.width > 0 ? frame.size.width : 200, 22});
  setIntercellSpacing({0, 4});
}

void HVForm::alignTitles() {
  double w = titleWidth_;
  if (w <= 0)
    for (const auto& c : cells()) {
      auto* f = static_cast<HVFormCell*>(c.get());
      f->setTitleWidth(0);
      w = std::max(w, f->titleWidth());
    }
  for (const auto& c : cells()) static_cast<HVFormCell*>(c.get())->setTitleWidth(w);
  setNeedsDisplay(true);
}

HVFormCell* HVForm::addEntry(const std::string& title) { return insertEntry(title, numberOfRows()); }

HVFormCell* HVForm::insertEntry(const std::string& title, int index) {
  index = std::clamp(index, 0, numberOfRows());
  if (editor_) endEditing();
  insertRow(index);
  auto* c = dynamic_cast<HVFormCell*>(cellAtRow(index, 0));
  if (!c) {
    auto made = HVMake<HVFormCell>();
    c = made.get();
    putCell(made, index, 0);
  }
  c->setTitle(title);
  c->setStringValue("");
  alignTitles();
  sizeToCells();
  return c;
}

void HVForm::removeEntryAtIndex(int index) {
  if (editor_) endEditing();
  removeRow(index);
  alignTitles();
  sizeToCells();
}

HVFormCell* HVForm::cellAtIndex(int index) const { return dynamic_cast<HVFormCell*>(cellAtRow(index, 0)); }

int HVForm::indexOfCellWithTag(int tag) const {
  for (int i = 0; i < numberOfRows(); ++i)
    if (cellAtRow(i, 0)->tag() == tag) return i;
  return -1;
}

int HVForm::indexOfSelectedItem() const { return editing_ >= 0 ? editing_ : selectedRow(); }

void HVForm::setEntryWidth(double w) {
  setCellSize({w, cellSize().height});
  sizeToCells();
}
void HVForm::setInterlineSpacing(double s) {
  setIntercellSpacing({0, s});
  sizeToCells();
}
void HVForm::setTitleWidth(double w) {
  titleWidth_ = w;
  alignTitles();
}
void HVForm::setTitleFont(HVRef<HVFont> f) {
  for (const auto& c : cells()) static_cast<HVFormCell*>(c.get())->setTitleFont(f);
  alignTitles();
}

void HVForm::selectTextAtIndex(int index) {
  HVFormCell* cell = cellAtIndex(index);
  if (!cell || !cell->isEnabled() || !cell->isEditable()) return;
  if (editor_) endEditing();
  editing_ = index;
  selectCellAtRow(index, 0);
  auto ed = HVMake<HVFormEditor>(cell->textRectForBounds(cellFrameAtRow(index, 0)));
  ed->form = this;
  ed->setEditable(true);
  ed->setBezeled(true);
  ed->setFont(cell->font());
  ed->setStringValue(cell->stringValue());
  ed->setDelegate(this);
  ed->setTarget(this);
  ed->setAction("editorReturned:");
  editor_ = ed;
  addSubview(editor_);
  if (window()) window()->makeFirstResponder(editor_.get());
}

void HVForm::endEditing() {
  if (!editor_ || ending_) return;
  ending_ = true;
  HVRef<HVTextField> field = editor_;
  HVRef<HVForm> hold(this);
  if (HVFormCell* c = cellAtIndex(editing_)) c->setStringValue(field->stringValue());
  editor_.reset();
  editing_ = -1;
  if (window() && window()->firstResponder() == field.get()) window()->makeFirstResponder(nullptr);
  field->removeFromSuperview();
  ending_ = false;
  setNeedsDisplay(true);
}

void HVForm::mouseDown(HVEvent* e) {
  HVPoint p = convertPointFromView(e->locationInWindow(), nullptr);
  int row, column;
  if (getRowColumnForPoint(p, &row, &column)) selectTextAtIndex(row);
}

void HVForm::controlTextDidEndEditing(HVTextField* f) {
  if (f == editor_.get()) endEditing();
}

void HVForm::editorReturned(HVObject* sender) {
  if (sender != editor_.get()) return;
  HVRef<HVForm> hold(this);
  int index = editing_;
  if (HVFormCell* c = cellAtIndex(index)) {
    c->setStringValue(editor_->stringValue());
    selectCellAtRow(index, 0);
    sendAction(!c->action().empty() ? c->action() : action(), c->target() ? c->target() : target());
  }
}

void HVForm::editorTabbed() {
  int next = editing_ + 1 < numberOfRows() ? editing_ + 1 : 0;
  endEditing();
  selectTextAtIndex(next);
}
