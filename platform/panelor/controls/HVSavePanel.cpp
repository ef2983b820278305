/*
 * Builds a modal file chooser around a browser and turns what is selected there into one path or
 * several. The browser calls back for row counts and cell contents, and both answers come from
 * listings_, which caches one directory per column, so row numbers and names agree.
 * runModalForDirectory() points the browser at a directory and blocks until ok() or cancel() stops
 * the session with a code; ok() stores its result only after the delegate has accepted it. The
 * open panel reuses this flow with its own filter, enabling rule and ok(), and without the name
 * field.
 */
#include "panelor/controls/HVSavePanel.h"

#include <algorithm>
#include <filesystem>

#include "panelor/HVApplication.h"
#include "panelor/HVEvent.h"
#include "plinthar/HVFileManager.h"

// The constructor wires the controls by these names, so a name changed here must change there too.
// ok is virtual, so on an open panel this entry runs the override.
HV_CLASS_DEFINE(HVSavePanel,
                {"ok:", HVMethodOf(&HVSavePanel::ok)},
                {"cancel:", HVMethodOf(&HVSavePanel::cancel)},
                {"browserClicked:", HVMethodOf(&HVSavePanel::browserClicked)},
                {"browserDoubleClicked:", HVMethodOf(&HVSavePanel::browserDoubleClicked)},
                {"setRequiredFileType:", HVMethodOf(&HVSavePanel::setRequiredFileType)},
                {"setPrompt:", HVMethodOf(&HVSavePanel::setPrompt)},
                {"setDirectory:", HVMethodOf(&HVSavePanel::setDirectory)},
                {"filename", HVMethodOf(&HVSavePanel::filename)},
                {"runModal", HVMethodOf(&HVSavePanel::runModal)})
HV_CLASS_DEFINE(HVOpenPanel,
                {"setAllowsMultipleSelection:", HVMethodOf(&HVOpenPanel::setAllowsMultipleSelection)},
                {"setCanChooseDirectories:", HVMethodOf(&HVOpenPanel::setCanChooseDirectories)},
                {"setCanChooseFiles:", HVMethodOf(&HVOpenPanel::setCanChooseFiles)},
                {"revert", HVMethodOf(&HVOpenPanel::revert)})

namespace fs = std::filesystem;

HVSavePanel::HVSavePanel() : HVPanel(HVMakeRect(200, 200, 420, 330), HVTitledWindowMask) {
  setTitle("Save");
  // The panel can be run again after it closes, so closing must not release it.
  setReleasedWhenClosed(false);
  setWorksWhenModal(true);
  browser_ = HVMake<HVBrowser>(HVMakeRect(10, 90, 400, 230));
  browser_->setMaxVisibleColumns(3);
  browser_->setDelegate(this);
  browser_->setTarget(this);
  browser_->setAction("browserClicked:");
  browser_->setDoubleAction("browserDoubleClicked:");
  browser_->setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable);
  prompt_ = HVMake<HVTextField>(HVMakeRect(10, 52, 60, 20));
  prompt_->setStringValue("Name:");
  prompt_->setAlignment(HVTextAlignment::Right);
  name_ = HVMake<HVTextField>(HVMakeRect(75, 50, 335, 22));
  name_->setEditable(true);
  name_->setBezeled(true);
  name_->setTarget(this);
  name_->setAction("ok:");
  cancel_ = HVMake<HVButton>(HVMakeRect(230, 10, 85, 26));
  cancel_->setTitle("Cancel");
  cancel_->setTarget(this);
  cancel_->setAction("cancel:");
  // Escape cancels, and Return, set below, presses OK.
  cancel_->setKeyEquivalent("\x1b");
  ok_ = HVMake<HVButton>(HVMakeRect(325, 10, 85, 26));
  ok_->setTitle("OK");
  ok_->setTarget(this);
  ok_->setAction("ok:");
  ok_->setKeyEquivalent("\r");
  for (HVView* v : {static_cast<HVView*>(browser_.get()), static_cast<HVView*>(prompt_.get()),
                    static_cast<HVView*>(name_.get()), static_cast<HVView*>(cancel_.get()),
                    static_cast<HVView*>(ok_.get())})
    contentView()->addSubview(HVRef<HVView>(v));
}

void HVSavePanel::setPrompt(const std::string& p) { prompt_->setStringValue(p); }

// Stacks the content from the bottom: buttons, name field, accessory, then the browser in what is
// left, at least 60 high. With content 330 high, a name field and an accessory of 30, y is 86 and
// acc 38, so the browser starts at 124 and is 330 - 86 - 38 - 10 = 196 high.
void HVSavePanel::layout() {
  double acc = accessory_ ? accessory_->frame().size.height + 8 : 0;
  double fieldBand = hasNameField_ ? 40 : 0;
  prompt_->setHidden(!hasNameField_);
  name_->setHidden(!hasNameField_);
  double y = 46 + fieldBand;
  if (accessory_) accessory_->setFrameOrigin({10, y});
  HVRect c = contentView()->bounds();
  browser_->setFrame(HVMakeRect(10, y + acc, c.size.width - 20, std::max(60.0, c.size.height - y - acc - 10)));
  if (hasNameField_) {
    prompt_->setFrameOrigin({10, 52});
    name_->setFrameOrigin({75, 50});
  }
}

void HVSavePanel::setAccessoryView(HVRef<HVView> v) {
  // The old view must leave the panel before its reference is replaced. Null just removes it, and
  // layout() gives its space back to the browser.
  if (accessory_) accessory_->removeFromSuperview();
  accessory_ = std::move(v);
  if (accessory_) contentView()->addSubview(accessory_);
  layout();
}

// Answers from the cache while the column still shows the same directory, else reads the disk. The
// reference holds only until the next call that resizes or clears listings_.
const HVSavePanel::Listing& HVSavePanel::listingForColumn(int column) {
  std::string dir = browser_->pathToColumn(column);
  if (static_cast<int>(listings_.size()) > column && listings_[static_cast<std::size_t>(column)].path == dir)
    return listings_[static_cast<std::size_t>(column)];
  // Besides making room, this drops the deeper columns, which were listed under the directory that
  // has just been replaced.
  listings_.resize(static_cast<std::size_t>(column) + 1);
  Listing& l = listings_[static_cast<std::size_t>(column)];
  l.path = dir;
  l.entries.clear();
  auto names = HVFileManager::defaultManager().directoryContentsAtPath(dir);
  // A directory that cannot be read stays an empty column.
  if (names) {
    std::sort(names->begin(), names->end());
    for (const auto& n : *names) {
      if (n.empty() || n[0] == '.') continue;  // hidden files stay hidden
      std::string full = (fs::path(dir) / n).string();
      bool isDir = false;
      // Fills isDir, and skips a name that no longer exists by the time it is looked up.
      if (!HVFileManager::defaultManager().fileExistsAtPath(full, &isDir)) continue;
      if (showsFile(full, isDir)) l.entries.emplace_back(n, isDir);
    }
  }
  return l;
}

bool HVSavePanel::showsFile(const std::string& path, bool) {
  // Without a delegate everything is shown; the directory flag matters only to the open panel's
  // override.
  auto* d = panelDelegate();
  return !d || d->panelShouldShowFilename(this, path);
}

int HVSavePanel::browserNumberOfRowsInColumn(HVBrowser*, int column) {
  return static_cast<int>(listingForColumn(column).entries.size());
}

void HVSavePanel::browserWillDisplayCell(HVBrowser*, HVBrowserCell* cell, int row, int column) {
  const Listing& l = listingForColumn(column);
  // The browser may ask for a row the listing does not have, for instance after a directory was
  // read again with fewer names.
  if (row < 0 || row >= static_cast<int>(l.entries.size())) return;
  const auto& [name, isDir] = l.entries[static_cast<std::size_t>(row)];
  cell->setStringValue(name);
  // Directories are branches that open a further column; files are leaves. directory() and both
  // ok() methods tell them apart by this flag later.
  cell->setLeaf(!isDir);
  cell->setEnabled(enablesFile((fs::path(l.path) / name).string(), isDir));
}

std::string HVSavePanel::pathForCell(int row, int column) {
  // Asks for the loaded cell because its name is filled in lazily by browserWillDisplayCell().
  // Without a cell the path is empty.
  HVBrowserCell* c = browser_->loadedCellAtRow(row, column);
  if (!c) return {};
  return (fs::path(browser_->pathToColumn(column)) / c->stringValue()).string();
}

void HVSavePanel::reloadListings() {
  // Must come before setPath(): the directories keep their paths, so the old listings would
  // otherwise be used again.
  listings_.clear();
  if (!browser_->isLoaded()) return;
  // The path is the selection as far as it is still listed.
  browser_->setPath(browser_->path());
}

std::string HVSavePanel::directory() const {
  int column = browser_->selectedColumn();
  // With nothing selected the answer is the first column's directory, or the stored one before the
  // browser has loaded.
  if (column < 0) return browser_->isLoaded() ? browser_->pathToColumn(0) : directory_;
  auto* cell = dynamic_cast<HVBrowserCell*>(browser_->selectedCellInColumn(column));
  // With the directory lib selected in /usr the answer is /usr/lib; with a file selected there it
  // is /usr.
  if (cell && !cell->isLeaf()) return browser_->path();
  return browser_->pathToColumn(column);
}

void HVSavePanel::setDirectory(const std::string& dir) {
  directory_ = dir.empty() ? "/" : dir;
  listings_.clear();
  // If the path cannot be followed to its end, the directory becomes as much of it as the browser
  // reached.
  if (!browser_->setPath(directory_)) directory_ = browser_->path();
}

int HVSavePanel::runModalForDirectory(const std::string& directory, const std::string& file) {
  HVRef<HVSavePanel> hold(this);
  // Cleared first, so a cancelled run leaves no path from an earlier one.
  filename_.clear();
  // An empty directory means the one used last.
  setDirectory(directory.empty() ? directory_ : directory);
  if (!file.empty()) {
    HVMatrix* m = browser_->matrixInColumn(browser_->lastColumn());
    // Looks for the file in the last column, the directory just opened, and selects it if listed.
    // The name field gets the name either way, so a file that does not exist yet can be proposed.
    for (int r = 0; m && r < m->numberOfRows(); ++r)
      if (browser_->loadedCellAtRow(r, browser_->lastColumn())->stringValue() == file) {
        browser_->selectRowInColumn(r, browser_->lastColumn());
        break;
      }
  }
  name_->setStringValue(file);
  makeKeyAndOrderFront();
  if (hasNameField_) makeFirstResponder(name_.get());
  // Blocks until ok() or cancel() stops the session. Any code other than OK counts as a cancel, so
  // a session ended in another way chooses nothing.
  int code = HVApplication::sharedApplication()->runModalForWindow(this);
  orderOut(nullptr);
  return code == HVOKButton ? HVOKButton : HVCancelButton;
}

void HVSavePanel::browserClicked(HVObject*) {
  // A file clicked in a save panel gives its name to the field.
  auto* cell = dynamic_cast<HVBrowserCell*>(browser_->selectedCell());
  // Clicking a directory keeps the name typed so far, so the user can look for a place without
  // losing it.
  if (hasNameField_ && cell && cell->isLeaf()) name_->setStringValue(cell->stringValue());
}

void HVSavePanel::browserDoubleClicked(HVObject* sender) {
  auto* cell = dynamic_cast<HVBrowserCell*>(browser_->selectedCell());
  // A double click on a directory does not confirm the panel.
  if (cell && cell->isLeaf()) ok(sender);
}

void HVSavePanel::ok(HVObject*) {
  // The field may still be editing (Return keeps it so): its text is current.
  std::string name = name_->stringValue();
  // The slash test also protects the join below: fs::path drops the directory when the right side
  // is absolute.
  if (name.empty() || name.find('/') != std::string::npos) {
    // Names are one component: a path typed in is not a name here.
    HVBeep();
    return;
  }
  // The type is given without its dot. With txt required, notes becomes notes.txt and notes.md
  // becomes notes.md.txt. This comes before the delegate is asked, so it judges the final path.
  if (!requiredType_.empty() && fs::path(name).extension() != "." + requiredType_) name += "." + requiredType_;
  std::string path = (fs::path(directory()) / name).string();
  if (auto* d = panelDelegate())
    if (!d->panelIsValidFilename(this, path)) return;
  filename_ = path;
  HVApplication::sharedApplication()->stopModalWithCode(HVOKButton);
}

void HVSavePanel::cancel(HVObject*) { HVApplication::sharedApplication()->stopModalWithCode(HVCancelButton); }

// --- Open panel ------------------------------------------------------------------------

HVOpenPanel::HVOpenPanel() {
  setTitle("Open");
  // Must be set before layout(), which hides the field and gives its band to the browser.
  hasNameField_ = false;
  layout();
}

void HVOpenPanel::setAllowsMultipleSelection(bool f) {
  multiple_ = f;
  browser()->setAllowsMultipleSelection(f);
}

int HVOpenPanel::runModalForDirectory(const std::string& directory, const std::string& file,
                                      const std::vector<std::string>& types) {
  // The filter must be in place before the base method runs, since that lists the directories
  // through showsFile().
  types_ = types;
  filenames_.clear();
  return HVSavePanel::runModalForDirectory(directory, file);
}

void HVOpenPanel::setFilterTypes(const std::vector<std::string>& types) {
  types_ = types;
  revert();
}

void HVOpenPanel::revert() { reloadListings(); }

bool HVOpenPanel::showsFile(const std::string& path, bool isDirectory) {
  // Directories pass whatever the filter, so the user can reach files inside them.
  if (!isDirectory && !types_.empty()) {
    std::string ext = fs::path(path).extension().string();
    // Removes the dot to match the list: archive.tar.gz is compared as gz. A file without an
    // extension compares as an empty string, so most filters leave it out. Case counts.
    if (!ext.empty()) ext.erase(0, 1);
    if (std::find(types_.begin(), types_.end(), ext) == types_.end()) return false;
  }
  return HVSavePanel::showsFile(path, isDirectory);
}

// Directories stay enabled even when they cannot be chosen, because they must still open; ok()
// leaves them out then.
bool HVOpenPanel::enablesFile(const std::string&, bool isDirectory) { return isDirectory || chooseFiles_; }

void HVOpenPanel::ok(HVObject*) {
  HVBrowser* b = browser();
  int column = b->selectedColumn();
  std::vector<std::string> chosen;
  if (column >= 0) {
    HVMatrix* m = b->matrixInColumn(column);
    for (int r = 0; r < m->numberOfRows(); ++r) {
      HVCell* cell = m->cellAtRow(r, 0);
      // Highlighting marks the selected cells, one or several, in the column selected last.
      if (!cell->isHighlighted()) continue;
      auto* bc = dynamic_cast<HVBrowserCell*>(cell);
      bool isDir = bc && !bc->isLeaf();
      // Kinds that may not be chosen are skipped, not refused: with a file and a directory
      // highlighted and only files allowed, the file alone is returned.
      if ((isDir && !canChooseDirectories()) || (!isDir && !canChooseFiles())) continue;
      chosen.push_back(pathForCell(r, column));
    }
  }
  // Nothing selected but directories may be chosen: the directory shown.
  if (column < 0 && canChooseDirectories()) chosen.push_back(directory());
  if (chosen.empty()) {
    HVBeep();
    return;
  }
  // One refused path keeps the panel open and stores none of them.
  if (auto* d = panelDelegate())
    for (const auto& p : chosen)
      if (!d->panelIsValidFilename(this, p)) return;
  filenames_ = chosen;
  HVApplication::sharedApplication()->stopModalWithCode(HVOKButton);
  // filename() answers the first.
  setChosenFilename(chosen.front());
}
