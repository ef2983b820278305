/*
 * Edits three lists of the launcher's selected record, for arguments, environment variables and
 * DLL paths, and gives the launch code their chosen contents. The Table value ties everything
 * together: it indexes the tables, their scroll views, the record keys and the button actions, so
 * these must keep the same order. Edits go through rows() straight into the record and are then
 * passed on with reportChange(). The selected... getters read the same lists, so they reflect an
 * edit at once.
 */
#include "buildrun/EnvironmentOptions.h"

#include "buildrun/LaunchStore.h"
#include "buildrun/Launcher.h"
#include "core/BWAlerts.h"
#include "panelor/HVApplication.h"
#include "dps/HVImage.h"
#include "panelor/controls/HVTableColumn.h"

HV_CLASS_DEFINE(EnvironmentOptions, {"addArgumentsRow:", HVMethodOf(&EnvironmentOptions::addArgumentsRow)},
                {"removeArgumentsRow:", HVMethodOf(&EnvironmentOptions::removeArgumentsRow)},
                {"addEnvVar:", HVMethodOf(&EnvironmentOptions::addEnvVar)},
                {"removeEnvVar:", HVMethodOf(&EnvironmentOptions::removeEnvVar)},
                {"addDllPath:", HVMethodOf(&EnvironmentOptions::addDllPath)},
                {"removeDllPath:", HVMethodOf(&EnvironmentOptions::removeDllPath)},
                {"tableClicked:", HVMethodOf(&EnvironmentOptions::tableClicked)},
                {"popupDidChange:", HVMethodOf(&EnvironmentOptions::popupDidChange)})

namespace {
// Handed to reportChange() for text edits, toggles, and added or removed argument and environment
// rows. DLL path rows and a new argument selection pass 0 instead.
constexpr double kTypingPause = 1.0;
// Serves both as column identifier and as key in the row's dictionary.
const char* kUse = "UseThisRow";
}  // namespace

EnvironmentOptions::EnvironmentOptions() = default;
// The table pointers are null if the view was not built. The tables' back pointers are cleared in
// case something else still holds them.
EnvironmentOptions::~EnvironmentOptions() {
  for (auto& t : tables_)
    if (t) t->setDataSource(nullptr), t->setDelegate(nullptr);
}

void EnvironmentOptions::makeView(HVView* box) {
  popup_ = HVMake<HVPopUpButton>(HVMakeRect(10, 228, 200, 24));
  popup_->addItemsWithTitles({BWLocalized("Arguments"), BWLocalized("Environment"), BWLocalized("DLL Paths")});
  popup_->setTarget(this);
  popup_->setAction(HVSelector("popupDidChange:"));
  box->addSubview(popup_);
  area_ = HVMake<HVView>(HVMakeRect(10, 40, 420, 180));
  box->addSubview(area_);
  // In the coordinates of area_, whose size it matches, so each of the three tables fills the
  // area.
  const HVRect inside = HVMakeRect(0, 0, 420, 180);
  tables_[Arguments] = table(area_.get(), inside, {"args"}, {BWLocalized("Arguments")}, &scrolls_[Arguments]);
  tables_[Environment] = table(area_.get(), inside, {kUse, "var", "value"},
                               {"", BWLocalized("Variable"), BWLocalized("Value")}, &scrolls_[Environment]);
  tables_[DllPaths] = table(area_.get(), inside, {kUse, "Path"}, {"", BWLocalized("Path")}, &scrolls_[DllPaths]);
  for (int t = 0; t < 3; ++t) {
    // The mark column is not editable as text; tableClicked() handles its clicks instead.
    for (const auto& c : tables_[t]->tableColumns()) c->setEditable(c->identifier() != kUse);
    if (HVTableColumn* use = tables_[t]->tableColumnWithIdentifier(kUse)) use->setWidth(24);
    tables_[t]->setTarget(this);
    tables_[t]->setAction(HVSelector("tableClicked:"));
    // All three are built inside area_, then those not shown are taken out. The references in
    // scrolls_ keep them alive until the pop-up brings them back.
    if (t != shown_) scrolls_[t]->removeFromSuperview();
  }
  // These first actions match the initial shown_, Arguments. popupDidChange() later finds the
  // buttons by the "add" and "remove" at the start of their action names, so new names must keep
  // those prefixes.
  addButton(box, HVMakeRect(250, 8, 86, 26), "Add", "addArgumentsRow:");
  addButton(box, HVMakeRect(344, 8, 86, 26), "Remove", "removeArgumentsRow:");
}

void EnvironmentOptions::popupDidChange(HVObject*) {
  int chosen = popup_ ? popup_->indexOfSelectedItem() : 0;
  // Returns when nothing is selected (a negative index) or when the table is already on view.
  if (chosen < 0 || chosen > 2 || chosen == shown_) return;
  scrolls_[shown_]->removeFromSuperview();
  shown_ = chosen;
  // The area may have changed size while this table was out of it.
  scrolls_[shown_]->setFrame(area_->bounds());
  area_->addSubview(scrolls_[shown_]);
  // The two buttons work on the table shown.
  static const char* adds[] = {"addArgumentsRow:", "addEnvVar:", "addDllPath:"};
  // Both lists follow the order of Table: choosing Environment (1) turns "addArgumentsRow:" into
  // "addEnvVar:", which still begins with "add" and so is found at the next switch.
  static const char* removes[] = {"removeArgumentsRow:", "removeEnvVar:", "removeDllPath:"};
  for (const auto& v : view()->subviews())
    if (auto* b = dynamic_cast<HVControl*>(v.get()); b && b != popup_.get()) {
      std::string a = b->action().name();
      if (a.rfind("add", 0) == 0) b->setAction(HVSelector(adds[shown_]));
      if (a.rfind("remove", 0) == 0) b->setAction(HVSelector(removes[shown_]));
    }
  area_->setNeedsDisplay(true);
}

// Finds the table by identity. One not in tables_ counts as Arguments, so callers get a valid
// index in any case.
EnvironmentOptions::Table EnvironmentOptions::which(HVTableView* t) const {
  for (int i = 0; i < 3; ++i)
    if (tables_[i].get() == t) return static_cast<Table>(i);
  return Arguments;
}

// A missing list, or a value that is not an array, is replaced by an empty array, so merely
// showing a table can add its key to the record. The pointer leads into the record and should be
// fetched anew for each operation, as these methods do.
HVArray* EnvironmentOptions::rows(Table t) const {
  Launcher* l = controller();
  HVValue* record = l ? l->selectedRecordForEditing() : nullptr;
  if (!record || !record->isDictionary()) return nullptr;
  static const char* keys[] = {"args", "env", "dllPaths"};
  HVValue& list = record->dictionary()[keys[t]];
  if (!list.isArray()) list = HVValue(HVArray{});
  return &list.array();
}

int EnvironmentOptions::numberOfRowsInTableView(HVTableView* t) {
  HVArray* r = rows(which(t));
  return r ? static_cast<int>(r->size()) : 0;
}

HVValue EnvironmentOptions::tableViewObjectValue(HVTableView* t, HVTableColumn* column, int row) {
  HVArray* r = rows(which(t));
  if (!r || row < 0 || row >= static_cast<int>(r->size())) return {};
  const HVValue& v = (*r)[static_cast<std::size_t>(row)];
  // Argument rows are plain strings and are returned whole. In the other tables a row is a
  // dictionary, and the column identifier is the key of the value shown.
  if (which(t) == Arguments) return v;
  std::string key = column ? column->identifier() : "";
  if (key == kUse) {
    // Exactly "YES" counts as used; "NO", a missing value or other text leaves the cell blank.
    if (v.get(kUse).stringValue() != "YES") return HVValue("");
    // Without the image, a check mark character stands in for it.
    if (HVRef<HVImage> check = HVImage::imageNamed("check")) return HVValue(check);
    return HVValue("\u2713");
  }
  return v.get(key);
}

void EnvironmentOptions::tableViewSetObjectValue(HVTableView* t, const HVValue& value, HVTableColumn* column, int row) {
  HVArray* r = rows(which(t));
  if (!r || row < 0 || row >= static_cast<int>(r->size())) return;
  HVValue& v = (*r)[static_cast<std::size_t>(row)];
  if (which(t) == Arguments) {
    v = HVValue(value.stringValue());
  } else {
    // The mark changes through toggleUseThisRow() rather than by editing, and a row that is not a
    // dictionary is left as it is.
    if (!column || column->identifier() == kUse || !v.isDictionary()) return;
    v.dictionary()[column->identifier()] = HVValue(value.stringValue());
  }
  reportChange(kTypingPause);
}

bool EnvironmentOptions::tableViewShouldEditTableColumn(HVTableView*, HVTableColumn* column, int) {
  return column && column->identifier() != kUse;
}

// Argument rows have no mark, so that table is refused. In the others, whatever is not "YES", a
// missing value included, becomes "YES", and "YES" becomes "NO".
void EnvironmentOptions::toggleUseThisRow(Table t, int row) {
  HVArray* r = rows(t);
  if (t == Arguments || !r || row < 0 || row >= static_cast<int>(r->size())) return;
  HVValue& v = (*r)[static_cast<std::size_t>(row)];
  if (!v.isDictionary()) return;
  v.dictionary()[kUse] = HVValue(v.get(kUse).stringValue() == "YES" ? "NO" : "YES");
  // A redraw is enough, as the number of rows stays the same.
  tables_[t]->setNeedsDisplay(true);
  reportChange(kTypingPause);
}

void EnvironmentOptions::tableClicked(HVObject* sender) {
  auto* t = dynamic_cast<HVTableView*>(sender);
  // Both indexes must be checked before the column is looked up, since a click can fall outside
  // the cells.
  if (!t || t->clickedColumn() < 0 || t->clickedRow() < 0) return;
  if (t->tableColumns()[static_cast<std::size_t>(t->clickedColumn())]->identifier() == kUse)
    toggleUseThisRow(which(t), t->clickedRow());
}

// Selection matters for arguments alone, where the selected row is the one used. The other two
// tables go by their marks, so selecting a row there changes nothing to report.
void EnvironmentOptions::tableViewSelectionDidChange(HVTableView* t) {
  if (which(t) == Arguments) reportChange(0);
}

void EnvironmentOptions::addRow(Table t, HVValue row, double pause) {
  HVArray* r = rows(t);
  if (!r) return HVBeep();
  r->push_back(std::move(row));
  // Reloaded first, so that the table knows the new row before it is selected. With two rows
  // before the call, the new one is selected as row 2.
  tables_[t]->reloadData();
  tables_[t]->selectRow(static_cast<int>(r->size()) - 1, false);
  reportChange(pause);
}

void EnvironmentOptions::removeRow(Table t, double pause) {
  HVArray* r = rows(t);
  int row = tables_[t]->selectedRow();
  if (!r || row < 0 || row >= static_cast<int>(r->size())) return;
  r->erase(r->begin() + row);
  // Otherwise the selection could pass to the row that moves up. Removing an argument row
  // therefore leaves no arguments chosen until the user selects a row again.
  tables_[t]->deselectAll(nullptr);
  tables_[t]->reloadData();
  reportChange(pause);
}

void EnvironmentOptions::addArgumentsRow(HVObject*) { addRow(Arguments, HVValue(""), kTypingPause); }
void EnvironmentOptions::removeArgumentsRow(HVObject*) { removeRow(Arguments, kTypingPause); }
// The new variable starts with an empty name and "NO", so selectedEnvironment() leaves it out
// until the user marks it.
void EnvironmentOptions::addEnvVar(HVObject*) {
  addRow(Environment,
         HVValue::makeDictionary({{"var", HVValue("")}, {"value", HVValue("")}, {kUse, HVValue("NO")}}),
         kTypingPause);
}
void EnvironmentOptions::removeEnvVar(HVObject*) { removeRow(Environment, kTypingPause); }
void EnvironmentOptions::addDllPath(HVObject*) {
  // Adds one row, initially unmarked, for each directory chosen; an empty choice adds nothing.
  for (const std::string& p : choose(true))
    addRow(DllPaths, HVValue::makeDictionary({{"Path", HVValue(p)}, {kUse, HVValue("NO")}}), 0);
}
void EnvironmentOptions::removeDllPath(HVObject*) { removeRow(DllPaths, 0); }

// Gives -1 before the view is built, which selectedArgumentsString() treats like no selection.
int EnvironmentOptions::selectedArgumentsRow() const {
  return tables_[Arguments] ? tables_[Arguments]->selectedRow() : -1;
}

// An empty result can mean no record, no selection or an empty argument row;
// selectedArgumentsRow() tells whether a row is selected.
std::string EnvironmentOptions::selectedArgumentsString() const {
  HVArray* r = rows(Arguments);
  int row = selectedArgumentsRow();
  return r && row >= 0 && row < static_cast<int>(r->size()) ? (*r)[static_cast<std::size_t>(row)].stringValue() : "";
}

std::vector<std::string> EnvironmentOptions::selectedArgumentsArray() const {
  return BWLaunchStore::factorizeArgs(selectedArgumentsString());
}

// Later rows win: with A=1 and A=2 both marked, the result holds A=2. The map is ordered by name,
// not by row.
std::map<std::string, std::string> EnvironmentOptions::selectedEnvironment() const {
  std::map<std::string, std::string> out;
  if (HVArray* r = rows(Environment))
    for (const HVValue& v : *r)
      if (v.get(kUse).stringValue() == "YES") out[v.get("var").stringValue()] = v.get("value").stringValue();
  return out;
}

// Unlike the environment, this keeps the order of the rows and any duplicates among the marked
// ones.
std::vector<std::string> EnvironmentOptions::selectedDllPaths() const {
  std::vector<std::string> out;
  if (HVArray* r = rows(DllPaths))
    for (const HVValue& v : *r)
      if (v.get(kUse).stringValue() == "YES") out.push_back(v.get("Path").stringValue());
  return out;
}

void EnvironmentOptions::revert() {
  // Called first for its effect: makeView() fills the tables that are used below without a null
  // test.
  view();
  for (auto& t : tables_) t->reloadData();
  HVTableView* args = tables_[Arguments].get();
  Launcher* l = controller();
  if (showPreferredRow_) {
    // Cleared at the first call even if no row can be restored, so later calls take the other
    // branch and leave no argument row selected.
    showPreferredRow_ = false;
    int stored = l ? l->selectedArguments() : -1;
    // The stored row may no longer exist: with three rows, a stored 3 is ignored and 2 is
    // selected.
    if (stored >= 0 && stored < numberOfRowsInTableView(args)) args->selectRow(stored, false);
  } else {
    args->deselectAll(nullptr);
  }
}
