#include "projects/SaveModified.h"

#include <cctype>

#include "core/BWAlerts.h"
#include "panelor/HVApplication.h"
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
                {"deselectAll:", HVMethodOf(&SaveModified::deselectAll)})

namespace {
std::string capitalized(const std::string& s) {
  std::string out = s;
  bool start = true;
  for (char& c : out) {
    c = start ? char(std::toupper(static_cast<unsigned char>(c))) : char(std::tolower(static_cast<unsigned char>(c)));
    start = std::isspace(static_cast<unsigned char>(c)) != 0;
  }
  return out;
}

HVRef<HVButton> makeButton(const HVRect& frame, const std::string& title, HVObject* target, const char* action) {
  auto b = HVMake<HVButton>(frame);
  b->setTitle(title);
  b->setTarget(target);
  b->setAction(HVSelector(action));
  return b;
}
}  // namespace

SaveModified* SaveModified::sharedInstance() {
  static HVRef<SaveModified> shared = HVMake<SaveModified>();
  return shared.get();
}

SaveModified::SaveModified() {
  panel_ = HVPanel::create(HVRect{{400, 300}, {360, 300}}, 3);
  panel_->setTitle(BWLocalized("Save Modified Files"));
  HVView* content = panel_->contentView();
  // From the bottom: the buttons, the list, its label.
  auto label = HVMake<HVTextField>(HVRect{{16, 264}, {328, 20}});
  label->setStringValue(BWLocalized("Modified files:"));
  label->setEditable(false);
  label->setBezeled(false);
  label->setDrawsBackground(false);
  content->addSubview(label);
  auto scroll = HVMake<HVScrollView>(HVRect{{16, 56}, {328, 200}});
  scroll->setHasVerticalScroller(true);
  auto prototype = HVMake<HVBrowserCell>();
  prototype->setLeaf(true);
  matrix_ = HVMake<HVMatrix>(HVRect{{0, 0}, {310, 0}}, HVMatrixMode::List, prototype, 0, 1);
  matrix_->setCellSize(HVSize{310, 20});
  matrix_->setIntercellSpacing(HVSize{0, 0});
  matrix_->setTarget(this);
  matrix_->setAction(HVSelector("selectFile:"));
  scroll->setDocumentView(matrix_);
  content->addSubview(scroll);
  cancel_ = makeButton(HVRect{{16, 16}, {100, 28}}, BWLocalized("Cancel"), this, "cancel:");
  anyway_ = makeButton(HVRect{{126, 16}, {100, 28}}, "", this, "noSave:");
  save_ = makeButton(HVRect{{236, 16}, {108, 28}}, BWLocalized("Save"), this, "save:");
  // Return saves, Escape cancels.
  save_->setKeyEquivalent("\r");
  cancel_->setKeyEquivalent("\x1b");
  content->addSubview(cancel_);
  content->addSubview(save_);
}

void SaveModified::setDelegate(BWModifiedFiles* delegate, HVObject* delegateObject) {
  delegate_ = delegate;
  delegateObject_ = HVWeak<HVObject>(delegateObject);
  if (three_) {
    anyway_->removeFromSuperview();
    save_->setTitle(BWLocalized("Save"));
    three_ = false;
  }
}

void SaveModified::setExtraText(const std::string& verb) {
  std::string v = BWLocalized(verb);
  if (!three_) panel_->contentView()->addSubview(anyway_);
  three_ = true;
  cancel_->setTitle(BWLocalized("Cancel"));
  anyway_->setTitle(HVFormat(BWLocalized("%@ anyway"), capitalized(v)));
  save_->setTitle(HVFormat(BWLocalized("Save and %@"), v));
  panel_->contentView()->setNeedsDisplay(true);
}

std::vector<HVButton*> SaveModified::panelButtons() const {
  if (three_) return {cancel_.get(), anyway_.get(), save_.get()};
  return {cancel_.get(), save_.get()};
}

HVButton* SaveModified::fixButtons() {
  auto buttons = panelButtons();
  for (std::size_t i = 0; i + 1 < buttons.size(); ++i) buttons[i]->setImage(HVRef<HVImage>());
  return buttons.back();
}

void SaveModified::revert() {
  items_ = delegate_ ? delegate_->modifiedFilesIncludingNewFiles(strict_) : std::vector<HVRef<HVObject>>();
  matrix_->renewRows(int(items_.size()), 1);
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (HVCell* cell = matrix_->cellAtRow(int(i), 0))
      cell->setStringValue(delegate_ ? delegate_->shortNameForFile(items_[i].get()) : std::string());
  matrix_->sizeToCells();
  fixButtons();
  matrix_->setAllowsEmptySelection(true);
  selectAll(nullptr);
  panel_->display();
}

int SaveModified::runModal() {
  revert();
  runReturn_ = 0;
  HVApplication::sharedApplication()->runModalForWindow(panel_.get());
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
  if (HVApplication* app = HVApplication::sharedApplicationIfAny(); app && app->modalWindow() == panel_.get())
    app->stopModalWithCode(code);
}

void SaveModified::cancel(HVObject*) { finish(0); }
void SaveModified::noSave(HVObject*) { finish(-1); }

void SaveModified::save(HVObject*) {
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
    bool closes = !asker || !asker->respondsToSelector(HVSelector("keepsFileOpen:")) ||
                  !asker->perform(HVSelector("keepsFileOpen:"), HVValue(*it)).boolValue();
    if (!closes) continue;
    doc->cancelFutureAutosaves();
    if (doc->potentialBackupFileExists()) doc->removeBackupFile();
  }
}

void SaveModified::selectFile(HVObject*) {
  int row = matrix_->selectedRow();
  if (delegate_ && row >= 0 && row < int(items_.size())) delegate_->showFile(items_[row].get());
}

void SaveModified::selectAll(HVObject*) {
  if (!items_.empty()) matrix_->setSelectionFrom(0, int(items_.size()) - 1, 0, true);
  matrix_->setNeedsDisplay(true);
}

void SaveModified::deselectAll(HVObject*) {
  matrix_->deselectAllCells();
  matrix_->setNeedsDisplay(true);
}
