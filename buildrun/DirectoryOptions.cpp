/*
 * Edits the source directories stored in the launcher's selected record, showing two of its arrays
 * as one table. Rows below projectCount() come from "psrcDirs" and cannot be changed; later rows
 * index "asrcDirs" after that count is subtracted. The arrays are not cached: the data source
 * methods look the record up again at every call, so the table follows the launcher's selection
 * once revert() reloads it.
 */
#include "buildrun/DirectoryOptions.h"

#include "buildrun/Launcher.h"
#include "core/BWAlerts.h"
#include "panelor/HVApplication.h"
#include "dps/HVFont.h"
#include "panelor/controls/HVCell.h"
#include "panelor/controls/HVTableColumn.h"

HV_CLASS_DEFINE(DirectoryOptions, {"addDirectory:", HVMethodOf(&DirectoryOptions::addDirectory)},
                {"removeDirectory:", HVMethodOf(&DirectoryOptions::removeDirectory)})

DirectoryOptions::DirectoryOptions() = default;
// The table's data source and delegate point back here, so both are cleared in case something else
// still holds the table. table_ is null if the view was not built.
DirectoryOptions::~DirectoryOptions() {
  if (table_) table_->setDataSource(nullptr), table_->setDelegate(nullptr);
}

void DirectoryOptions::makeView(HVView* box) {
  mainDir_ = HVMake<HVTextField>(HVMakeRect(10, 228, 420, 22));
  mainDir_->setEditable(false);
  box->addSubview(mainDir_);
  table_ = table(box, HVMakeRect(10, 40, 420, 180), {"dir"}, {BWLocalized("Source Directories")});
  if (HVTableColumn* c = table_->tableColumnWithIdentifier("dir")) c->setEditable(true);
  addButton(box, HVMakeRect(250, 8, 86, 26), "Add...", "addDirectory:");
  addButton(box, HVMakeRect(344, 8, 86, 26), "Remove", "removeDirectory:");
}

int DirectoryOptions::projectCount() const {
  Launcher* l = controller();
  HVValue* r = l ? l->selectedRecordForEditing() : nullptr;
  const HVValue* dirs = r ? r->find("psrcDirs") : nullptr;
  return dirs && dirs->isArray() ? static_cast<int>(dirs->array().size()) : 0;
}

// Creates the list when it is missing or not an array, so even counting rows can put an empty
// "asrcDirs" into the record. The pointer leads into the record itself; null means no usable
// record.
HVArray* DirectoryOptions::added() const {
  Launcher* l = controller();
  HVValue* r = l ? l->selectedRecordForEditing() : nullptr;
  if (!r || !r->isDictionary()) return nullptr;
  HVValue& list = r->dictionary()["asrcDirs"];
  if (!list.isArray()) list = HVValue(HVArray{});
  return &list.array();
}

int DirectoryOptions::numberOfRowsInTableView(HVTableView*) {
  HVArray* a = added();
  return a ? projectCount() + static_cast<int>(a->size()) : 0;
}

HVValue DirectoryOptions::tableViewObjectValue(HVTableView*, HVTableColumn*, int row) {
  Launcher* l = controller();
  HVValue* r = l ? l->selectedRecordForEditing() : nullptr;
  if (!r || row < 0) return {};
  int n = projectCount();
  // A row below n proves "psrcDirs" is an array, since projectCount() gives 0 otherwise.
  if (row < n) return r->get("psrcDirs").array()[static_cast<std::size_t>(row)];
  HVArray* a = added();
  return a && row - n < static_cast<int>(a->size()) ? (*a)[static_cast<std::size_t>(row - n)] : HVValue();
}

void DirectoryOptions::tableViewSetObjectValue(HVTableView*, const HVValue& value, HVTableColumn*, int row) {
  int n = projectCount();
  HVArray* a = added();
  // With two project rows, row 1 is refused and row 2 writes added entry 0.
  if (!a || row < n || row - n >= static_cast<int>(a->size())) return;
  (*a)[static_cast<std::size_t>(row - n)] = HVValue(value.stringValue());
  reportChange(0);
}

void DirectoryOptions::tableViewWillDisplayCell(HVTableView*, HVCell* cell, HVTableColumn*, int row) {
  cell->setFont(HVFont::fontWithName(row < projectCount() ? "Helvetica-Oblique" : "Helvetica", 12));
}

void DirectoryOptions::addDirectories(const std::vector<std::string>& paths) {
  HVArray* a = added();
  // Without a record this beeps; an empty choice returns silently.
  if (!a) return HVBeep();
  if (paths.empty()) return;
  for (const std::string& p : paths) a->push_back(HVValue(p));
  table_->reloadData();
  reportChange(0);
}

void DirectoryOptions::addDirectory(HVObject*) {
  // Tested before choosing, so the user is not asked for directories that have nowhere to go.
  if (!added()) return HVBeep();
  addDirectories(choose(true));
}

void DirectoryOptions::removeDirectory(HVObject*) {
  int row = table_ ? table_->selectedRow() : -1;
  if (row < 0) return;
  int n = projectCount();
  HVArray* a = added();
  if (!a || row < n || row - n >= static_cast<int>(a->size())) {
    HVBeep();
  } else {
    // With n = 2, row 3 erases added entry 1. The selection is dropped so that it does not pass to
    // the directory that moves up.
    a->erase(a->begin() + (row - n));
    table_->deselectAll(nullptr);
    reportChange(0);
  }
  table_->reloadData();
}

void DirectoryOptions::revert() {
  // Called for its effect, as the result is unused: the field and table set below come from
  // makeView().
  view();
  Launcher* l = controller();
  mainDir_->setStringValue(l ? l->executableSourceDirectory() : "");
  table_->reloadData();
}
