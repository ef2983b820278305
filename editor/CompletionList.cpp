/*
 * Shows completion candidates in a modal panel and writes the chosen one into the text.
 * showCompletions copies the words, has preparePanel fill the panel and then blocks in the modal
 * loop. During the loop the panel's controls call the target object, which calls back into the
 * shared list. Accept, cancel and close first finish the list and then stop the loop, after which
 * showCompletions hides the panel and lets go of the text.
 */
#include "editor/CompletionList.h"

#include "editor/GenericText.h"
#include "panelor/HVApplication.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVCell.h"
#include "panelor/controls/HVMatrix.h"
#include "panelor/controls/HVScrollView.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVString.h"

namespace {
// The target of the panel's row, accept and cancel actions.
class CompletionPanelTarget : public HVObject, public HVWindowDelegate {
  HV_CLASS(CompletionPanelTarget, HVObject)
 public:
  CompletionPanelTarget() = default;
  void rowClicked(HVObject*) {
    CompletionList& l = CompletionList::shared();
    l.selectRow(l.matrix()->selectedRow());
  }
  void accept(HVObject*) { stop(&CompletionList::acceptCompletion); }
  void cancel(HVObject*) { stop(&CompletionList::cancelCompletion); }
  // The close box keeps whatever row was last clicked.
  bool windowShouldClose(HVWindow*) override {
    stop(&CompletionList::windowShouldClose);
    return true;
  }

 private:
  // The list's method must run before stopModal: showCompletions is then still inside
  // runModalForWindow, so text_ is still set. Stopping the loop lets that call return and clear
  // it.
  void stop(void (CompletionList::*what)()) {
    (CompletionList::shared().*what)();
    if (HVApplication* app = HVApplication::sharedApplicationIfAny()) app->stopModal();
  }
};
}  // namespace

HV_CLASS_DEFINE(CompletionPanelTarget, {"rowClicked:", HVMethodOf(&CompletionPanelTarget::rowClicked)},
                {"accept:", HVMethodOf(&CompletionPanelTarget::accept)},
                {"cancel:", HVMethodOf(&CompletionPanelTarget::cancel)})

HVPanel* CompletionList::preparePanel() {
  // The panel is built once and kept; everything after this block runs again at each call, so
  // title and rows follow the current candidates.
  if (!panel_) {
    // The list holds a reference to the target that the controls point at. controller_ is declared
    // before panel_, so it is released after it.
    controller_ = HVMake<CompletionPanelTarget>();
    panel_ = HVMake<HVPanel>(HVMakeRect(200, 200, 260, 300), HVTitledWindowMask | HVClosableWindowMask);
    panel_->setDelegate(controller_.get());
    auto scroll = HVMake<HVScrollView>(HVMakeRect(10, 50, 240, 240));
    scroll->setHasVerticalScroller(true);
    scroll->setBorderType(HVBorderType::Bezel);
    // Read after the scroller and border are set, since both take room from the 240 by 240 frame.
    HVSize size = scroll->contentSize();
    matrix_ = HVMake<HVMatrix>(HVMakeRect(0, 0, size.width, size.height), HVMatrixMode::List, HVMake<HVCell>(), 0, 1);
    matrix_->setAllowsMultipleSelection(false);
    matrix_->setAllowsEmptySelection(true);
    // The chosen row shows white on the rows' grey.
    matrix_->setDrawsBackground(true);
    matrix_->setBackgroundColor(HVControlColor());
    matrix_->setTarget(controller_.get());
    matrix_->setAction(HVSelector("rowClicked:"));
    matrix_->setDoubleAction(HVSelector("accept:"));
    scroll->setDocumentView(HVRef<HVView>(matrix_.get()));
    panel_->contentView()->addSubview(HVRef<HVView>(scroll.get()));
    auto cancel = HVMake<HVButton>(HVMakeRect(10, 10, 110, 28));
    cancel->setTitle("Cancel");
    cancel->setTarget(controller_.get());
    cancel->setAction(HVSelector("cancel:"));
    auto ok = HVMake<HVButton>(HVMakeRect(140, 10, 110, 28));
    ok->setTitle("OK");
    ok->setTarget(controller_.get());
    ok->setAction(HVSelector("accept:"));
    panel_->contentView()->addSubview(HVRef<HVView>(cancel.get()));
    panel_->contentView()->addSubview(HVRef<HVView>(ok.get()));
  }
  panel_->setTitle(title_);
  // The cells must exist before titles can be set on them; the matrix was made with no rows.
  matrix_->renewRows(numberOfRows(), 1);
  matrix_->setCellSize({matrix_->frame().size.width, 18.0});
  for (int i = 0; i < numberOfRows(); ++i) matrix_->cellAtRow(i, 0)->setStringValue(HVUTF8FromUTF16(titleOfRow(i)));
  // Sizes the matrix to its rows, so that a long list is taller than the scroll view and can be
  // scrolled.
  matrix_->sizeToCells();
  // Clears what an earlier run left selected. With selected_ at -1 the list then opens with no row
  // chosen.
  matrix_->deselectAllCells();
  if (selected_ >= 0) {
    matrix_->selectCellAtRow(selected_, 0);
    matrix_->scrollCellToVisible(selected_, 0);
  }
  return panel_.get();
}

CompletionList& CompletionList::shared() {
  static CompletionList list;
  return list;
}

void CompletionList::showCompletions(const std::vector<CompletionRecord>& records, int index, GenericText* text,
                                     long priorWordLength, const std::u16string& originalCompletion) {
  text_ = text;
  priorWordLength_ = priorWordLength;
  original_ = originalCompletion;
  // Done before the test for no records, so an empty call leaves an empty list and not the rows of
  // the last run.
  rows_.clear();
  selected_ = -1;
  if (records.empty()) return;
  for (const auto& r : records) rows_.push_back(r.word);
  title_ = HVFormat("%d completions", static_cast<int>(rows_.size()));
  // index counts from 1. With 5 records, index 3 selects row 2, while 0 or 6 leaves selected_ at
  // -1.
  if (index > 0 && index - 1 < numberOfRows()) selected_ = index - 1;
  showing_ = true;
  // A runner takes the place of the panel and must do its work before it returns, because text_ is
  // cleared right after.
  if (runner_) {
    runner_(*this);
  } else if (HVApplication* app = HVApplication::sharedApplicationIfAny()) {
    HVPanel* panel = preparePanel();
    panel->makeKeyAndOrderFront(nullptr);
    panel->makeFirstResponder(matrix_.get());
    app->runModalForWindow(panel);
    panel->orderOut(nullptr);
  }
  // Repeats what finish does, for a run that ended without accept, cancel or close.
  showing_ = false;
  text_ = nullptr;
}

std::u16string CompletionList::titleOfRow(int row) const {
  const std::u16string& w = stringToInsert(row);
  // Only words that begin with "/" or "~" count as paths; others are shown whole, even with a
  // slash inside.
  if (w.empty() || (w[0] != '/' && w[0] != '~')) return w;
  std::size_t end = w.size() - 1;  // a final "/" stays with its name
  // The search starts before the last character. "/usr/lib/" has end 8, finds the slash at 4 and
  // gives "lib/"; "/usr/bin" gives "bin". A lone "/" has end 0, where end - 1 would wrap around,
  // so it is shown whole.
  std::size_t slash = end == 0 ? std::u16string::npos : w.rfind(u'/', end - 1);
  return slash == std::u16string::npos ? w : w.substr(slash + 1);
}

void CompletionList::selectRow(int row) {
  // A row outside the list, such as -1 for no selection, changes neither the selection nor the
  // text.
  if (row < 0 || row >= numberOfRows()) return;
  selected_ = row;
  if (text_) text_->changeCompletion(rows_[static_cast<std::size_t>(row)], priorWordLength_);
}

void CompletionList::acceptCompletion() {
  // Needed even though a click has already changed the text: the row selected at opening may be
  // accepted without a click. With no row selected the text stays as it is.
  if (selected_ >= 0 && text_) text_->changeCompletion(rows_[static_cast<std::size_t>(selected_)], priorWordLength_);
  finish();
}

void CompletionList::cancelCompletion() {
  // Must come before finish, which clears original_.
  if (text_) text_->changeCompletion(original_, priorWordLength_);
  finish();
}

void CompletionList::windowShouldClose() { finish(); }

// Leaves rows_ and selected_ alone, so the chosen row can still be read after the list closes.
void CompletionList::finish() {
  showing_ = false;
  original_.clear();
}
