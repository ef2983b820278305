/*
 * Shows the Launcher's two executable lists as one table and lets the user edit the second. A row
 * number counts through the project's list and then the added one, so lookups subtract
 * projectCount() from rows beyond the project's. Additions and removals change the Launcher's own
 * array, reload the table and call reportChange(0). Selections made by the code clear
 * shouldNotifyOfChange_ first, so that they are not reported as the user's.
 */
#include "buildrun/ExecPathOptions.h"

#include "buildrun/Launcher.h"
#include "core/BWAlerts.h"
#include "panelor/HVApplication.h"
#include "dps/HVFont.h"
#include "panelor/controls/HVCell.h"
#include "plinthar/HVPath.h"

HV_CLASS_DEFINE(ExecPathOptions, {"addTarget:", HVMethodOf(&ExecPathOptions::addTarget)},
                {"removeTarget:", HVMethodOf(&ExecPathOptions::removeTarget)})

ExecPathOptions::ExecPathOptions() = default;
ExecPathOptions::~ExecPathOptions() {
  // A table still held elsewhere must not call back into a destroyed object. table_ is null when
  // makeView() never ran.
  if (table_) table_->setDataSource(nullptr), table_->setDelegate(nullptr);
}

void ExecPathOptions::makeView(HVView* box) {
  table_ = table(box, HVMakeRect(10, 70, 420, 180), {"name"}, {BWLocalized("Executables")});
  path_ = HVMake<HVTextField>(HVMakeRect(10, 42, 420, 22));
  path_->setEditable(false);
  box->addSubview(path_);
  addButton(box, HVMakeRect(250, 8, 86, 26), "Add...", "addTarget:");
  addButton(box, HVMakeRect(344, 8, 86, 26), "Remove", "removeTarget:");
}

int ExecPathOptions::projectCount() const {
  return controller() ? static_cast<int>(controller()->projectExecutables().size()) : 0;
}

int ExecPathOptions::numberOfRowsInTableView(HVTableView*) {
  return controller() ? projectCount() + static_cast<int>(controller()->otherExecutables().size()) : 0;
}

HVValue ExecPathOptions::tableViewObjectValue(HVTableView*, HVTableColumn*, int row) {
  Launcher* l = controller();
  if (!l || row < 0) return {};
  int n = projectCount();
  const HVArray& list = row < n ? l->projectExecutables() : l->otherExecutables();
  // With two project rows, row 3 reads index 1 of the added list. A row past both lists gives an
  // empty value.
  std::size_t i = static_cast<std::size_t>(row < n ? row : row - n);
  return i < list.size() ? list[i].get("name") : HVValue();
}

void ExecPathOptions::tableViewWillDisplayCell(HVTableView*, HVCell* cell, HVTableColumn*, int row) {
  cell->setFont(HVFont::fontWithName(row < projectCount() ? "Helvetica-Oblique" : "Helvetica", 12));
}

void ExecPathOptions::reload() {
  if (table_) table_->reloadData();
}

void ExecPathOptions::addTargets(const std::vector<std::string>& paths) {
  Launcher* l = controller();
  if (!l || paths.empty()) return;
  for (const std::string& p : paths) {
    HVValue r = HVValue::makeDictionary({{"name", HVValue(HVLastPathComponent(p))},
                                         {"execPath", HVValue(p)},
                                         {"srcPath", HVValue(".")}});
    for (const char* k : {"psrcDirs", "asrcDirs", "args", "env", "dllPaths"}) r.dictionary()[k] = HVValue(HVArray{});
    l->otherExecutablesForEditing().push_back(std::move(r));
  }
  reload();
  reportChange(0);
}

void ExecPathOptions::addTarget(HVObject*) { addTargets(choose(false)); }

void ExecPathOptions::removeTarget(HVObject*) {
  Launcher* l = controller();
  int row = selectedRow();
  if (!l || row < 0) return;
  int n = projectCount();
  HVArray& other = l->otherExecutablesForEditing();
  if (row < n || row - n >= static_cast<int>(other.size())) {
    HVBeep();
  } else {
    // With n = 2, row 3 erases index 1. The selection is then dropped, because the same row number
    // would now name the following record or none.
    other.erase(other.begin() + (row - n));
    table_->deselectAll(nullptr);
  }
  reload();
  reportChange(0);
}

int ExecPathOptions::selectedRow() {
  int row = table_ ? table_->selectedRow() : -1;
  // The lists can shrink under the table's selection, so a row past their end counts as none. The
  // path field is written even then, which clears it.
  if (row >= numberOfRowsInTableView(table_.get())) row = -1;
  if (path_) {
    std::string shown;
    if (row >= 0 && controller()) shown = controller()->absoluteExecutablePath(selectedExecutableDictionary());
    path_->setStringValue(shown);
  }
  return row;
}

HVValue ExecPathOptions::selectedExecutableDictionary() const {
  Launcher* l = controller();
  int row = table_ ? table_->selectedRow() : -1;
  if (!l || row < 0) return {};
  int n = projectCount();
  const HVArray& list = row < n ? l->projectExecutables() : l->otherExecutables();
  std::size_t i = static_cast<std::size_t>(row < n ? row : row - n);
  return i < list.size() ? list[i] : HVValue();
}

void ExecPathOptions::revert() {
  // Comes first because the code below uses table_ without a null check.
  view();
  reload();
  Launcher* l = controller();
  int rows = numberOfRowsInTableView(table_.get());
  if (l && rows > 0 && table_->selectedRow() < 0 && l->selectedExecutable() >= 0 && l->selectedExecutable() < rows) {
    // The callback sets the flag back when it swallows a change. Setting it again after
    // selectRow() covers a call that brings no callback, which would otherwise leave the user's
    // next choice unreported.
    shouldNotifyOfChange_ = false;
    table_->selectRow(l->selectedExecutable(), false);
    shouldNotifyOfChange_ = true;
  }
  selectedRow();
  if (l) l->optionDidChange(this);
}

void ExecPathOptions::updateTargetsList() {
  Launcher* l = controller();
  if (!l || !table_) return;
  // Taken before the lists are computed again, since the old row may then name another executable.
  // Of two rows with the same name the earlier wins, so a project row goes before an added one.
  std::string name = selectedExecutableDictionary().get("name").stringValue();
  l->updateProjectExecutables();
  reload();
  int rows = numberOfRowsInTableView(table_.get());
  for (int r = 0; r < rows; ++r)
    if (tableViewObjectValue(table_.get(), nullptr, r).stringValue() == name) {
      shouldNotifyOfChange_ = false;
      table_->selectRow(r, false);
      shouldNotifyOfChange_ = true;
      selectedRow();
      return;
    }
  // Reached only when the old name is gone from both lists.
  reportChange(0);
}

void ExecPathOptions::tableViewSelectionDidChange(HVTableView*) {
  if (!shouldNotifyOfChange_) {
    shouldNotifyOfChange_ = true;
    return;
  }
  selectedRow();
  reportChange(0);
}
