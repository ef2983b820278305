// The Preferences panel's right half: the comparison font (through the font
// panel) and the filter table.
#include "dps/HVFontManager.h"
#include "juxtal/ui/DiffAppController.h"
#include "juxtal/ui/SmallPanels.h"
#include "panelor/HVEvent.h"
#include "panelor/controls/HVScrollView.h"
#include "panelor/controls/HVTableColumn.h"
#include "plinthar/HVFormat.h"

namespace juxtal::ui {

namespace {

// These serve as header titles and as identifiers, and the identifiers are also the keys given to
// the engine's filter calls. Changing one changes all three uses.
constexpr const char* kColumns[] = {"Extension", "Filter", "Display", "Apply"};

// Switch columns are flipped by a click in filterTableClicked and are closed to text editing.
bool isSwitchColumn(const std::string& id) { return id == "Display" || id == "Apply"; }

}  // namespace

void FilterTableView::keyDown(HVEvent* e) {
  // \x7f is the delete character. Without a callback or a selected row the key takes the inherited
  // path.
  if (e && e->characters() == "\x7f" && onDelete && selectedRow() >= 0) {
    onDelete(selectedRow());
    return;
  }
  HVTableView::keyDown(e);
}

HV_CLASS_DEFINE(FilterTableView)

void PreferencesPanel::setFilterScrollView(HVScrollView* scroll) {
  if (!scroll) return;
  filters_ = HVMake<FilterTableView>(HVRect{{0, 0}, {280, 184}});
  // One width for each entry of kColumns, in the same order.
  const double widths[] = {48, 124, 62, 34};
  for (std::size_t i = 0; i < std::size(kColumns); ++i) {
    auto column = HVMake<HVTableColumn>(kColumns[i]);
    column->setHeaderTitle(kColumns[i]);
    column->setWidth(widths[i]);
    column->setEditable(!isSwitchColumn(kColumns[i]));
    filters_->addTableColumn(column);
  }
  filters_->setAllowsMultipleSelection(false);
  filters_->setDataSource(this);
  filters_->setDelegate(this);
  filters_->setTarget(this);
  // The name must match the entry in this class's HV_CLASS_DEFINE.
  filters_->setActionName("filterTableClicked:");
  // The callback holds a plain pointer to the panel, so it must not be called once the panel is
  // gone.
  filters_->onDelete = [this](int row) { deleteFilterRow(row); };
  filters_->tile();
  scroll->setDocumentView(filters_);
}

// --- Font ------------------------------------------------------------------------------------

std::string PreferencesPanel::fontDescription(const HVFont* font) {
  // One decimal is shown, so size 12 reads "12.0"; no font gives an empty text.
  return font ? HVFormat("%@ %.1f", font->fontName(), font->pointSize()) : std::string();
}

void PreferencesPanel::chooseFont(HVObject*) {
  // The panel becomes key first because the font panel's choice comes to the window's delegate,
  // which is this object; it then reaches changeFont.
  panel_->makeKeyAndOrderFront(nullptr);
  HVFontManager& fm = HVFontManager::sharedFontManager();
  fm.setSelectedFont(app_->defaultFont(), false);
  fm.orderFrontFontPanel(nullptr);
}

void PreferencesPanel::changeFont(HVObject*) {
  HVFontManager& fm = HVFontManager::sharedFontManager();
  // The conversion starts from the current default font. A null result leaves the font, the
  // manager's selection and the field untouched.
  HVRef<HVFont> chosen = fm.convertFont(app_->defaultFont());
  if (!chosen) return;
  app_->setDefaultFont(*chosen);
  fm.setSelectedFont(chosen, false);
  fontField_->setStringValue(fontDescription(chosen.get()));
}

// --- Filter table -----------------------------------------------------------------------------

int PreferencesPanel::numberOfRowsInTableView(HVTableView*) { return app_->engine().numberOfFilterRows(); }

HVValue PreferencesPanel::tableViewObjectValue(HVTableView*, HVTableColumn* column, int row) {
  const std::string id = column ? column->identifier() : std::string();
  // Text columns show the stored value. Switch columns hold "1" for on, and the engine turns that
  // state into the title shown.
  if (!isSwitchColumn(id)) return HVValue(app_->engine().filterValue(id, row));
  const bool on = app_->engine().filterValue(id, row) == "1";
  return HVValue(app_->engine().filterSwitchTitle(id, row, on));
}

void PreferencesPanel::tableViewSetObjectValue(HVTableView* table, const HVValue& value, HVTableColumn* column,
                                               int row) {
  if (!column || isSwitchColumn(column->identifier())) return;
  // Preferences are saved only when the engine reports success, but the table reloads either way,
  // so a refused entry gives way to the stored value.
  if (app_->engine().setFilterValue(column->identifier(), row, value)) app_->savePreferences();
  table->reloadData();
}

bool PreferencesPanel::tableViewShouldEditTableColumn(HVTableView*, HVTableColumn* column, int row) {
  // The last row takes a new extension only.
  if (!column) return false;
  // With 4 rows, row 3 is the one for new entries.
  if (row == app_->engine().numberOfFilterRows() - 1) return column->identifier() == "Extension";
  return !isSwitchColumn(column->identifier());
}

void PreferencesPanel::filterTableClicked(HVObject*) {
  const int row = filters_->clickedRow(), column = filters_->clickedColumn();
  // Clicks outside a cell and in the row for new entries change nothing.
  if (row < 0 || column < 0 || row >= app_->engine().numberOfFilterRows() - 1) return;
  const std::string id = filters_->tableColumns()[static_cast<std::size_t>(column)]->identifier();
  if (!isSwitchColumn(id)) return;
  const bool on = app_->engine().filterValue(id, row) == "1";
  if (app_->engine().setFilterValue(id, row, HVValue(on ? "0" : "1"))) app_->savePreferences();
  filters_->reloadData();
}

void PreferencesPanel::deleteFilterRow(int row) {
  if (app_->engine().deleteFilterRow(row)) app_->savePreferences();
  // Clearing the selection keeps a second press of delete from removing whichever row now has this
  // index.
  filters_->deselectAll(nullptr);
  filters_->reloadData();
}

}  // namespace juxtal::ui
