/*
 * Lists modified files in a modal panel, saves the selected ones through a delegate, and reports
 * how the run ended. A caller sets the delegate first, which shows Cancel and Save, and may then
 * give a verb, which swaps in a row of three buttons. runModal refills the list from the delegate,
 * blocks in the modal loop, and returns the code that a button's action stored by way of finish.
 * The panel comes from an interface file or, when that is incomplete, from code; both give the
 * same outlets, so the later steps don't depend on its origin.
 */
#include "projects/SaveModified.h"

#include <cctype>

#include "core/BWAlerts.h"
#include "panelor/HVApplication.h"
#include "panelor/HVGxfLoader.h"
#include "dps/HVGraphicsContext.h"
#include "plinthar/HVLog.h"
#include "panelor/controls/HVBrowserCell.h"
#include "panelor/controls/HVCell.h"
#include "panelor/controls/HVScrollView.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVFormat.h"
#include "projects/FileEditor.h"

HV_CLASS_DEFINE(SaveModified, {"cancel:", HVMethodOf(&SaveModified::cancel)},
                {"noSave:", HVMethodOf(&SaveModified::noSave)}, {"save:", HVMethodOf(&SaveModified::save)},
                {"selectFile:", HVMethodOf(&SaveModified::selectFile)},
                {"selectAll:", HVMethodOf(&SaveModified::selectAll)},
                {"deselectAll:", HVMethodOf(&SaveModified::deselectAll)},
                {"setSavePanel:", HVMethodOf(&SaveModified::setSavePanel)},
                {"setSaveMatrix:", HVMethodOf(&SaveModified::setSaveMatrix)},
                {"setTwoButtons:", HVMethodOf(&SaveModified::setTwoButtons)},
                {"setThreeButtons:", HVMethodOf(&SaveModified::setThreeButtons)})
HV_CLASS_DEFINE(SaveFileCell)

namespace {
// Puts the first letter of a word in upper case and the rest in lower case: "close ALL" becomes
// "Close All". The casts to unsigned char are needed because a negative char is undefined for
// these functions.
std::string capitalized(const std::string& s) {
  std::string out = s;
  bool start = true;
  for (char& c : out) {
    c = start ? char(std::toupper(static_cast<unsigned char>(c))) : char(std::tolower(static_cast<unsigned char>(c)));
    start = std::isspace(static_cast<unsigned char>(c)) != 0;
  }
  return out;
}

HVRef<HVButton> makeButton(HVView* row, const HVRect& frame, const std::string& title, HVObject* target,
                           const char* action) {
  auto b = HVMake<HVButton>(frame);
  b->setTitle(title);
  b->setTarget(target);
  b->setAction(HVSelector(action));
  row->addSubview(b);
  return b;
}

// Gives the buttons in subview order, which the callers rely on: the first is Cancel and the last
// is Save. A null row gives an empty list.
std::vector<HVButton*> buttonsOf(HVView* row) {
  std::vector<HVButton*> out;
  if (row)
    for (const auto& v : row->subviews())
      if (auto* b = dynamic_cast<HVButton*>(v.get())) out.push_back(b);
  return out;
}
}  // namespace

// ---- Rows ----

void SaveFileCell::setFile(HVObject* item, BWShortNames* namer) {
  file_ = HVWeak<HVObject>(item);
  setStringValue(namer && item ? namer->shortNameForFile(item) : std::string());
}

// Worked out anew at each drawing, so a row loses its dark icon at the next redraw after its file
// is saved.
int SaveFileCell::imageIndex() const {
  BWFileItem* item = BWAsFileItem(file_.get());
  return item && item->docEdited() ? 1 : 0;
}

HVSize SaveFileCell::cellSizeForBounds(const HVRect& bounds) const { return {bounds.size.width, 20.0}; }

void SaveFileCell::drawInteriorWithFrame(const HVRect& frame, HVView* view) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  ctx.setColor(isHighlighted() ? HVColor::whiteColor() : HVControlColor());
  ctx.rectFill(frame);
  // A page with a folded corner, 12 by 16, in an 18-point square at the left.
  const bool edited = imageIndex() == 1;
  const bool flipped = view && view->isFlipped();
  const double x = frame.origin.x + 4, h = 16, w = 12, fold = 4;
  const double y = frame.origin.y + (frame.size.height - h) / 2;
  // Points are given from the page's lower left corner with y upwards. In a flipped view dy is
  // turned over so that the fold stays at the top: with y = 2 and h = 16, dy = 16 gives 2 there,
  // and 18 in an unflipped view.
  auto at = [&](double dx, double dy) { return HVPoint{x + dx, flipped ? y + h - dy : y + dy}; };
  ctx.newPath();
  ctx.moveTo(at(0, 0).x, at(0, 0).y);
  ctx.lineTo(at(w, 0).x, at(w, 0).y);
  ctx.lineTo(at(w, h - fold).x, at(w, h - fold).y);
  ctx.lineTo(at(w - fold, h).x, at(w - fold, h).y);
  ctx.lineTo(at(0, h).x, at(0, h).y);
  ctx.closePath();
  // Unsaved changes darken the page (black at a third over it).
  ctx.setColor(edited ? HVColor::colorWithCalibratedWhite(0.63, 1.0) : HVColor::whiteColor());
  ctx.fill();
  // The outline is made again for the stroke, since a PostScript fill uses up the current path.
  // The second piece is the crease of the fold, from (8, 16) down to (8, 12) and across to (12,
  // 12).
  ctx.newPath();
  ctx.moveTo(at(0, 0).x, at(0, 0).y);
  ctx.lineTo(at(w, 0).x, at(w, 0).y);
  ctx.lineTo(at(w, h - fold).x, at(w, h - fold).y);
  ctx.lineTo(at(w - fold, h).x, at(w - fold, h).y);
  ctx.lineTo(at(0, h).x, at(0, h).y);
  ctx.closePath();
  ctx.moveTo(at(w - fold, h).x, at(w - fold, h).y);
  ctx.lineTo(at(w - fold, h - fold).x, at(w - fold, h - fold).y);
  ctx.lineTo(at(w, h - fold).x, at(w, h - fold).y);
  ctx.setColor(edited ? HVColor::blackColor() : HVColor::darkGrayColor());
  ctx.stroke();
  HVRect text = frame;
  text.origin.x += 20;
  text.size.width -= 20;
  drawText(stringValue(), text, isEnabled() ? HVColor::blackColor() : HVColor::darkGrayColor());
}

// ---- The panel ----

SaveModified* SaveModified::sharedInstance() {
  static HVRef<SaveModified> shared = [] {
    auto panel = HVMake<SaveModified>();
    panel->init();
    return panel;
  }();
  return shared.get();
}

void SaveModified::init() {
  // The loader has to run first, as it sets the outlets that the other tests read. The counts
  // matter because setExtraText indexes three buttons and other methods take the first and last
  // without a check.
  fromFile_ = HVLoadGxfNamed("SaveModified", this) && panel_ && matrix_ && buttonsOf(twoButtons_.get()).size() == 2 &&
              buttonsOf(threeButtons_.get()).size() == 3;
  if (!fromFile_) {
    // Quitting must still be able to save: the same panel, made here.
    HVLog("The interface file SaveModified could not be loaded; the panel is made without it");
    buildInCode();
  }
  panel_->setTitle(BWLocalized("Save Modified Files"));
  prepareList();
  for (HVView* row : {twoButtons_.get(), threeButtons_.get()}) {
    auto buttons = buttonsOf(row);
    // Return saves, Escape cancels.
    buttons.front()->setKeyEquivalent("\x1b");
    buttons.front()->setTitle(BWLocalized("Cancel"));
    buttons.back()->setKeyEquivalent("\r");
  }
  buttonsOf(twoButtons_.get()).back()->setTitle(BWLocalized("Save"));
  // Two-button mode to begin with.
  threeButtons_->removeFromSuperview();
}

void SaveModified::buildInCode() {
  panel_ = HVPanel::create(HVRect{{400, 300}, {360, 300}}, 3);
  HVView* content = panel_->contentView();
  auto label = HVMake<HVTextField>(HVRect{{16, 264}, {328, 20}});
  label->setStringValue(BWLocalized("Modified files:"));
  label->setEditable(false);
  label->setBezeled(false);
  label->setDrawsBackground(false);
  content->addSubview(label);
  auto scroll = HVMake<HVScrollView>(HVRect{{16, 56}, {328, 200}});
  scroll->setHasVerticalScroller(true);
  matrix_ = HVMake<HVMatrix>(HVRect{{0, 0}, {310, 0}}, HVMatrixMode::List, HVMake<SaveFileCell>(), 0, 1);
  scroll->setDocumentView(matrix_);
  content->addSubview(scroll);
  twoButtons_ = HVMake<HVView>(HVRect{{16, 16}, {328, 28}});
  makeButton(twoButtons_.get(), HVRect{{0, 0}, {100, 28}}, "Cancel", this, "cancel:");
  makeButton(twoButtons_.get(), HVRect{{220, 0}, {108, 28}}, "Save", this, "save:");
  threeButtons_ = HVMake<HVView>(HVRect{{16, 16}, {328, 28}});
  makeButton(threeButtons_.get(), HVRect{{0, 0}, {100, 28}}, "Cancel", this, "cancel:");
  makeButton(threeButtons_.get(), HVRect{{110, 0}, {100, 28}}, "", this, "noSave:");
  makeButton(threeButtons_.get(), HVRect{{220, 0}, {108, 28}}, "", this, "save:");
  content->addSubview(twoButtons_);
  content->addSubview(threeButtons_);
}

// The list: file rows, several selectable, a click shows that file.
void SaveModified::prepareList() {
  // The prototype comes before the rows, so that the cells made later by renewRows are
  // SaveFileCell objects, which revert counts on when it gives them their files.
  matrix_->setPrototype(HVMake<SaveFileCell>());
  matrix_->setMode(HVMatrixMode::List);
  matrix_->renewRows(0, 1);
  matrix_->setCellSize(HVSize{matrix_->frame().size.width, 20});
  matrix_->setIntercellSpacing(HVSize{0, 0});
  matrix_->setTarget(this);
  matrix_->setAction(HVSelector("selectFile:"));
}

// An object of the wrong class becomes null in these four setters, and init then builds the panel
// in code.
void SaveModified::setSavePanel(HVObject* o) { panel_ = HVRef<HVPanel>(dynamic_cast<HVPanel*>(o)); }
void SaveModified::setSaveMatrix(HVObject* o) { matrix_ = HVRef<HVMatrix>(dynamic_cast<HVMatrix*>(o)); }
void SaveModified::setTwoButtons(HVObject* o) { twoButtons_ = HVRef<HVView>(dynamic_cast<HVView*>(o)); }
void SaveModified::setThreeButtons(HVObject* o) { threeButtons_ = HVRef<HVView>(dynamic_cast<HVView*>(o)); }

// Puts one row of buttons where the other was.
void SaveModified::useRow(HVView* row) {
  HVView* other = row == twoButtons_.get() ? threeButtons_.get() : twoButtons_.get();
  if (other->superview()) other->removeFromSuperview();
  if (!row->superview()) panel_->contentView()->addSubview(HVRef<HVView>(row));
  three_ = row == threeButtons_.get();
  row->setNeedsDisplay(true);
}

void SaveModified::setDelegate(BWModifiedFiles* delegate, HVObject* delegateObject) {
  // The delegate is a bare pointer and must outlive the run; the object beside it is held weakly
  // and is asked about open files in removeFileBackups. Going back to two buttons here means that
  // a verb must be set after the delegate.
  delegate_ = delegate;
  delegateObject_ = HVWeak<HVObject>(delegateObject);
  useRow(twoButtons_.get());
}

void SaveModified::setExtraText(const std::string& verb) {
  // For the verb "quit", untranslated, the second button reads "Quit anyway" and the third "Save
  // and quit".
  std::string v = BWLocalized(verb);
  useRow(threeButtons_.get());
  auto buttons = buttonsOf(threeButtons_.get());
  buttons[0]->setTitle(BWLocalized("Cancel"));
  buttons[1]->setTitle(HVFormat(BWLocalized("%@ anyway"), capitalized(v)));
  buttons[2]->setTitle(HVFormat(BWLocalized("Save and %@"), v));
}

std::vector<HVButton*> SaveModified::panelButtons() const { return buttonsOf(three_ ? threeButtons_.get() : twoButtons_.get()); }

HVButton* SaveModified::cancelButton() const { return panelButtons().front(); }

HVButton* SaveModified::fixButtons() {
  auto buttons = panelButtons();
  // The test i + 1 < size leaves out the last button, whose image stays, and doesn't wrap round on
  // an empty list as size - 1 would.
  for (std::size_t i = 0; i + 1 < buttons.size(); ++i) buttons[i]->setImage(HVRef<HVImage>());
  return buttons.back();
}

void SaveModified::revert() {
  // The references in items_ keep the files alive until runModal clears the list, and row i of the
  // matrix belongs to items_[i].
  items_ = delegate_ ? delegate_->modifiedFilesIncludingNewFiles(strict_) : std::vector<HVRef<HVObject>>();
  matrix_->renewRows(int(items_.size()), 1);
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (auto* cell = dynamic_cast<SaveFileCell*>(matrix_->cellAtRow(int(i), 0))) cell->setFile(items_[i].get(), delegate_);
  matrix_->sizeToCells();
  fixButtons();
  matrix_->setAllowsEmptySelection(true);
  selectAll(nullptr);
  panel_->display();
}

int SaveModified::runModal() {
  revert();
  // A run ended by something other than the panel's own buttons thus reports cancelled.
  runReturn_ = 0;
  HVApplication::sharedApplication()->runModalForWindow(panel_.get());
  // The backups go before items_ is cleared, because that list names the documents.
  if (runReturn_ == -1) removeFileBackups();
  items_.clear();
  return runReturn_;
}

bool SaveModified::rowSelected(int row) const {
  HVCell* cell = matrix_->cellAtRow(row, 0);
  for (HVCell* c : matrix_->selectedCells())
    if (c == cell) return true;
  return false;
}

void SaveModified::finish(int code) {
  runReturn_ = code;
  panel_->orderOut(this);
  // The loop is stopped only when this panel is the modal window, so an action sent outside a run
  // can't end another panel's run.
  if (HVApplication* app = HVApplication::sharedApplicationIfAny(); app && app->modalWindow() == panel_.get())
    app->stopModalWithCode(code);
}

void SaveModified::cancel(HVObject*) { finish(0); }
void SaveModified::noSave(HVObject*) { finish(-1); }

void SaveModified::save(HVObject*) {
  // Saving goes on after a failure: with three rows selected and the second one failing, the third
  // is still tried and the result is -2. Rows not selected don't count, so with nothing selected
  // the result is 1.
  bool allSaved = true;
  for (int row = 0; row < int(items_.size()); ++row) {
    if (!rowSelected(row)) continue;
    bool saved = delegate_ && delegate_->attemptToSaveFile(items_[row].get());
    allSaved = allSaved && saved;
    matrix_->setNeedsDisplay(true);
  }
  panel_->display();
  finish(allSaved ? 1 : -2);
}

void SaveModified::removeFileBackups() {
  // Only the documents that really close lose their autosave files: this
  // runs once the caller has agreed to go on without saving, and a caller
  // that keeps its documents open (a closing project window whose files
  // stay in other windows) removes nothing here.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    auto* doc = BWAsDocument(it->get());
    if (!doc) continue;
    HVObject* asker = delegateObject_.get();
    // A document keeps its backup only when the delegate's object is still there, responds to
    // keepsFileOpen: and answers true.
    bool closes = !asker || !asker->respondsToSelector(HVSelector("keepsFileOpen:")) ||
                  !asker->perform(HVSelector("keepsFileOpen:"), HVValue(*it)).boolValue();
    if (!closes) continue;
    // Pending autosaves are cancelled first, so that none can write the backup again after it is
    // removed.
    doc->cancelFutureAutosaves();
    if (doc->potentialBackupFileExists()) doc->removeBackupFile();
  }
}

void SaveModified::selectFile(HVObject*) {
  int row = matrix_->selectedRow();
  if (delegate_ && row >= 0 && row < int(items_.size())) delegate_->showFile(items_[row].get());
}

void SaveModified::selectAll(HVObject*) {
  // An empty list would give a last row of -1.
  if (!items_.empty()) matrix_->setSelectionFrom(0, int(items_.size()) - 1, 0, true);
  matrix_->setNeedsDisplay(true);
}

void SaveModified::deselectAll(HVObject*) {
  matrix_->deselectAllCells();
  matrix_->setNeedsDisplay(true);
}
