// The filter table editor of DiffController: the data source and delegate
// of the Preferences panel's table.
#include "juxtal/DiffController.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVFormat.h"

namespace juxtal {

namespace {

// A missing key reads as an empty string, so incomplete rows need no special handling by the
// callers.
std::string field(const HVValue& entry, const std::string& key) {
  const HVValue* v = entry.find(key);
  return v ? v->stringValue() : std::string();
}

}  // namespace

// One row more than the table has: the blank last row, where a new extension is typed.
int DiffController::numberOfFilterRows() const { return static_cast<int>(conversionPrograms().count()) + 1; }

std::string DiffController::filterValue(const std::string& column, int row) const {
  const HVValue table = conversionPrograms();
  if (row < 0 || static_cast<std::size_t>(row) >= table.count()) return "";
  return field(table.at(static_cast<std::size_t>(row)), column);
}

std::string DiffController::filterSwitchTitle(const std::string& column, int row, bool on) const {
  if (row < 0 || row >= numberOfFilterRows() - 1) return "";
  if (column == "Apply") return on ? "Yes" : "No";
  if (column == "Display") return on ? "Original" : "Filtered";
  return "";
}

// Edits a table taken from conversionPrograms and stores it back whole. Each refusal returns
// before the store, so the stored table stays as it was.
bool DiffController::setFilterValue(const std::string& column, int row, const HVValue& value) {
  HVValue table = conversionPrograms();
  const std::string text = value.stringValue();
  const auto rows = static_cast<int>(table.count());
  // A row equal to the count is valid here, since it is the blank row.
  if (row < 0 || row > rows) return false;
  if (column == "Extension") {
    // Lookup stops at the first row with a matching extension, so a second one would never be
    // used. The edited row is skipped, so its own extension can be entered again.
    for (int i = 0; i < rows; ++i) {
      if (i == row || field(table.at(static_cast<std::size_t>(i)), "Extension") != text) continue;
      HVRunAlertPanel({"Juxtal",
                       HVFormat("A filter for this extension already exists (%@).",
                                field(table.at(static_cast<std::size_t>(i)), "Filter")),
                       "OK",
                       {},
                       {}});
      return false;
    }
  }
  // A new row starts only from a non-empty extension. Its filter is empty, which convertFile takes
  // as nothing to run.
  if (row == rows) {
    if (column != "Extension" || text.empty()) return false;
    table.append(HVValue::makeDictionary({{"Extension", text}, {"Filter", ""}, {"Display", "0"}, {"Apply", "1"}}));
  } else {
    table.array()[static_cast<std::size_t>(row)].set(column, value.isString() ? value.string() : value.description());
  }
  setConversionPrograms(table);
  // Called after the store, so a listener that asks the controller gets the new table.
  if (filtersChanged_) filtersChanged_(table);
  return true;
}

bool DiffController::deleteFilterRow(int row) {
  HVValue table = conversionPrograms();
  // The blank last row is refused too, as its index equals the count.
  if (row < 0 || static_cast<std::size_t>(row) >= table.count()) return false;
  table.array().erase(table.array().begin() + row);
  setConversionPrograms(table);
  if (filtersChanged_) filtersChanged_(table);
  return true;
}

}  // namespace juxtal
