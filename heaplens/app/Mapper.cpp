/*
 * Keeps an ordered list of rules in step with a browser whose row numbers serve directly as
 * indexes into that list. Add, delete, paste, new and open change the list, then reload both
 * browsers, since the selection is read back from the rows. Applying hands the list to the front
 * process window and keeps the totals it answers, which fill the second browser, where a click
 * filters that window by category. Files and the pasteboard share one property list form. An
 * edited flag, shown on the panel, guards New and Open.
 */
#include "heaplens/app/Mapper.h"

#include <algorithm>
#include <cmath>

#include "dps/HVColor.h"
#include "dps/HVGraphicsContext.h"
#include "heaplens/app/BrowserCell.h"
#include "heaplens/app/MainWindow.h"
#include "panelor/HVApplication.h"
#include "panelor/HVMenuItem.h"
#include "panelor/HVPasteboard.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVSavePanel.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVPropertyList.h"

// Buttons, browsers and menus reach these methods by name, so a string given to setAction must
// match an entry here, colon included. The entry "delete:" leads to deleteRules because delete is
// a reserved word in C++.
HV_CLASS_DEFINE(MapperCell)
HV_CLASS_DEFINE(Mapper,
                {"show", HVMethodOf(&Mapper::show)},
                {"add:", HVMethodOf(&Mapper::add)},
                {"addText:", HVMethodOf(&Mapper::addText)},
                {"addPath:", HVMethodOf(&Mapper::addPath)},
                {"addZone:", HVMethodOf(&Mapper::addZone)},
                {"mapClicked:", HVMethodOf(&Mapper::mapClicked)},
                {"colorsClicked:", HVMethodOf(&Mapper::colorsClicked)},
                {"apply:", HVMethodOf(&Mapper::apply)},
                {"newMapper:", HVMethodOf(&Mapper::newMapper)},
                {"openMapper:", HVMethodOf(&Mapper::openMapper)},
                {"saveMapper:", HVMethodOf(&Mapper::saveMapper)},
                {"saveAsMapper:", HVMethodOf(&Mapper::saveAsMapper)},
                {"report:", HVMethodOf(&Mapper::report)},
                {"copy:", HVMethodOf(&Mapper::copy)},
                {"cut:", HVMethodOf(&Mapper::cut)},
                {"delete:", HVMethodOf(&Mapper::deleteRules)},
                {"paste:", HVMethodOf(&Mapper::paste)},
                {"selectAll:", HVMethodOf(&Mapper::selectAll)},
                {"validateMenuItem:", HVMethodOf(&Mapper::validateMenuItem)})

namespace {

// Holds the one instance. It is null until mapper() first runs and again after releaseShared(), so
// a later mapper() call builds a fresh panel with an empty mapping.
HVRef<Mapper>& shared() {
  static HVRef<Mapper> mapper;
  return mapper;
}

// Buttons left out are passed on as nullopt. The answer matters only to askToSaveBefore; the other
// callers just inform the user.
int alert(const std::string& title, const std::string& message, std::optional<std::string> def = std::nullopt,
          std::optional<std::string> alt = std::nullopt, std::optional<std::string> other = std::nullopt) {
  HVAlertRequest r;
  r.title = title;
  r.message = message;
  r.defaultButton = std::move(def);
  r.alternateButton = std::move(alt);
  r.otherButton = std::move(other);
  return HVRunAlertPanel(r);
}

// Starting directory of the file panels; the root when HOME is not set.
std::string homeDirectory() {
  const char* home = std::getenv("HOME");
  return home ? home : "/";
}

}  // namespace

// --- Rule rows --------------------------------------------------------------------------

void MapperCell::takeSettingsFrom(const HVCell& other) {
  // Rule data moves over only from another MapperCell. A cell of a different class still passes on
  // the inherited settings and leaves this category and type as they were.
  HVBrowserCell::takeSettingsFrom(other);
  if (auto* o = dynamic_cast<const MapperCell*>(&other)) {
    color_ = o->color_;
    mapType_ = o->mapType_;
  }
}

// Without a category the row draws as an ordinary browser cell over its full width. Otherwise the
// inherited drawing, which shows the argument, is confined to the right column.
void MapperCell::drawInteriorWithFrame(const HVRect& frame, HVView* view) {
  if (color_.empty()) {
    HVBrowserCell::drawInteriorWithFrame(frame, view);
    return;
  }
  // Rounding down keeps the column edges on whole units, and the right column takes the remainder:
  // a width of 280 gives 93, 93 and 94.
  double third = std::floor(frame.size.width / 3);
  HVRect left = frame, middle = frame, right = frame;
  left.size.width = third;
  middle.origin.x += third;
  middle.size.width = third;
  right.origin.x += 2 * third;
  right.size.width -= 2 * third;
  HVBrowserCell::drawInteriorWithFrame(right, view);
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  // The inherited drawing covered only the right column, so the background of the other two is
  // filled here, before their text goes on top.
  ctx.setColor(isHighlighted() ? HVColor::whiteColor() : HVControlColor());
  ctx.rectFill({left.origin, {2 * third, frame.size.height}});
  drawText(color_, left, HVColor::blackColor());
  drawText(GenericMapper::typeName(mapType_), middle, HVColor::blackColor());
}

// --- The panel ---------------------------------------------------------------------------

void Mapper::releaseShared() {
  if (auto& p = shared()) {
    p->window()->close();
    p.reset();
  }
}

Mapper* Mapper::mapper() {
  if (!shared()) shared() = HVMake<Mapper>();
  return shared().get();
}

// Builds the whole panel in code and leaves both browsers unloaded; show() or the first change to
// the rules fills them.
Mapper::Mapper() {
  window_ = HVPanel::create(HVMakeRect(820, 100, 460, 330),
                            HVTitledWindowMask | HVClosableWindowMask | HVResizableWindowMask);
  window_->setTitle("Mapper");
  // The panel is held by window_ and shown again after the user closes it, so closing must not
  // release it.
  window_->setReleasedWhenClosed(false);
  window_->setDelegate(this);
  window_->setFrameAutosaveName("Mapper");
  HVView* content = window_->contentView();
  colorBrowser_ = HVMake<HVBrowser>(HVMakeRect(10, 110, 150, 210));
  colorBrowser_->setCellClass(&BrowserCell::staticClass());
  mapBrowser_ = HVMake<HVBrowser>(HVMakeRect(170, 110, 280, 210));
  mapBrowser_->setCellClass(&MapperCell::staticClass());
  mapBrowser_->setAllowsMultipleSelection(true);
  // Both browsers share this object as delegate and target; browserCreateRowsForColumn tells them
  // apart by pointer, and each gets its own action below.
  for (auto* b : {colorBrowser_.get(), mapBrowser_.get()}) {
    b->setMaxVisibleColumns(1);
    b->setDelegate(this);
    b->setTarget(this);
    b->setAutoresizingMask(HVViewHeightSizable | HVViewWidthSizable);
    content->addSubview(HVRef<HVView>(b));
  }
  colorBrowser_->setAction("colorsClicked:");
  mapBrowser_->setAction("mapClicked:");
  auto field = [&](double y, const char* label) {
    auto l = HVMake<HVTextField>(HVMakeRect(10, y, 70, 22));
    l->setStringValue(label);
    l->setEditable(false);
    l->setBezeled(false);
    l->setDrawsBackground(false);
    content->addSubview(l);
    auto f = HVMake<HVTextField>(HVMakeRect(85, y, 250, 22));
    f->setEditable(true);
    f->setBezeled(true);
    f->setAutoresizingMask(HVViewWidthSizable);
    content->addSubview(f);
    return f;
  };
  argField_ = field(76, "Argument:");
  colorField_ = field(46, "Category:");
  mapTypeButton_ = HVMake<HVPopUpButton>(HVMakeRect(345, 76, 105, 24));
  // The order of the titles must match the values of the GenericMapper types, because add(),
  // setArg() and mapClicked() use the item index as the rule type.
  mapTypeButton_->addItemsWithTitles({"Text", "Path", "Zone"});
  content->addSubview(mapTypeButton_);
  auto button = [&](double x, const char* title, const char* action) {
    auto b = HVMake<HVButton>(HVMakeRect(x, 10, 80, 26));
    b->setTitle(title);
    b->setTarget(this);
    b->setAction(action);
    content->addSubview(b);
  };
  button(10, "Add", "add:");
  button(95, "Delete", "delete:");
  button(280, "Report", "report:");
  button(370, "Apply", "apply:");
}

void Mapper::show() {
  reloadBrowsers();
  argField_->selectText(nullptr);
  window_->makeKeyAndOrderFront();
}

// Prepares a rule from outside the panel. The argument and type are then known, so the cursor goes
// to the category, the part still to be typed. Nothing is added until the user chooses Add.
void Mapper::setArg(const std::string& arg, int mapType) {
  argField_->setStringValue(arg);
  mapTypeButton_->selectItemAtIndex(mapType);
  colorField_->selectText(nullptr);
}

void Mapper::setCurPath(const std::string& path) {
  curPath_ = path;
  if (path.empty()) {
    window_->setTitle("Mapper");
    return;
  }
  // Without a slash find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole
  // string. The extension is cut only when something precedes the dot: "/a/web.mapper" shows as
  // "web", while "/a/.mapper" stays ".mapper".
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  window_->setTitle(HVFormat("Mapper  \u2014  %@", name));
}

// Keep the flag and the window's edited mark together by changing them only here.
void Mapper::setEdited(bool edited) {
  edited_ = edited;
  window_->setDocumentEdited(edited);
}

// Rows are made anew from mapping_ and colors_. A caller that wants rows selected afterwards must
// call selectRules() after this, as apply() does with the selection it read beforehand.
void Mapper::reloadBrowsers() {
  colorBrowser_->loadColumnZero();
  mapBrowser_->loadColumnZero();
}

void Mapper::browserCreateRowsForColumn(HVBrowser* browser, int column, HVMatrix* matrix) {
  // Both lists are flat: only column zero has rows, and each cell is marked as a leaf.
  if (column != 0) return;
  if (browser == mapBrowser_.get()) {
    matrix->renewRows(static_cast<int>(mapping_.size()), 1);
    for (std::size_t i = 0; i < mapping_.size(); ++i) {
      auto* cell = dynamic_cast<MapperCell*>(matrix->cellAtRow(static_cast<int>(i), 0));
      if (!cell) continue;
      const GenericMapper& rule = *mapping_[i];
      std::string title = rule.arg();
      // Only the last component of a path is shown, so "/usr/lib/libfoo" reads "../libfoo". The
      // cell title is therefore not the argument; mapClicked() takes that from the rule itself.
      if (rule.mapType() == GenericMapper::Path) title = "../" + title.substr(title.find_last_of('/') + 1);
      cell->setStringValue(title);
      cell->setColor(rule.color());
      cell->setMapType(rule.mapType());
      cell->setLeaf(true);
      cell->setLoaded(true);
    }
    return;
  }
  // Rows follow the order of the sorted keys, not that of colors_, so colorsClicked() identifies a
  // category by its title rather than its row.
  auto keys = sortedKeysBySize(colors_);
  matrix->renewRows(static_cast<int>(keys.size()), 1);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto* cell = dynamic_cast<BrowserCell*>(matrix->cellAtRow(static_cast<int>(i), 0));
    if (!cell) continue;
    cell->setStringValue(keys[i]);
    cell->setLeaf(true);
    cell->setLoaded(true);
    cell->setNumItems(static_cast<std::int64_t>(colors_[keys[i]]));
  }
}

// Scans from the top, so the result is ascending. Callers rely on this: back() is the lowest
// selected rule on screen, and deleteRules() erases in reverse. When no cell is highlighted, the
// matrix's own selected row stands in.
std::vector<int> Mapper::selectedRules() const {
  std::vector<int> rows;
  HVMatrix* m = mapBrowser_->matrixInColumn(0);
  if (!m) return rows;
  for (int r = 0; r < m->numberOfRows(); ++r)
    if (HVCell* c = m->cellAtRow(r, 0); c && c->isHighlighted()) rows.push_back(r);
  if (rows.empty() && m->selectedRow() >= 0) rows.push_back(m->selectedRow());
  return rows;
}

void Mapper::selectRules(const std::vector<int>& rows) {
  HVMatrix* m = mapBrowser_->matrixInColumn(0);
  if (!m) return;
  m->deselectAllCells();
  for (int r : rows)
    if (r >= 0 && r < m->numberOfRows()) {
      if (HVCell* c = m->cellAtRow(r, 0)) c->setHighlighted(true);
      m->selectCellAtRow(r, 0);
    }
  // Selecting a cell may disturb the highlight of rows handled before it, so a second pass
  // highlights the whole set again. selectedRules() reads highlights, and a lost one would drop
  // its rule from the next command.
  for (int r : rows)
    if (HVCell* c = m->cellAtRow(r, 0)) c->setHighlighted(true);
}

void Mapper::add(HVObject* sender) {
  switch (mapTypeButton_->indexOfSelectedItem()) {
    case GenericMapper::Path:
      addPath(sender);
      break;
    case GenericMapper::Text:
      addText(sender);
      break;
    case GenericMapper::Zone:
      addZone(sender);
      break;
    default:
      alert("Add", HVFormat("Unknown category mapping type %d", mapTypeButton_->indexOfSelectedItem()));
  }
}

// Answers false, with the mapping untouched, when either field is empty.
bool Mapper::addGeneric(int mapType, const std::string& operation) {
  // Ends any edit in progress first, so that the fields hold what the user has just typed.
  window_->endEditingFor(nullptr);
  std::string color = colorField_->stringValue(), arg = argField_->stringValue();
  if (color.empty()) {
    alert(operation, "Missing category field");
    return false;
  }
  if (arg.empty()) {
    alert(operation, "Missing arg field");
    return false;
  }
  auto selected = selectedRules();
  // A new rule goes directly after the last selected one, or to the front when none is selected.
  // With rows 1 and 3 selected it becomes row 4.
  std::size_t at = selected.empty() ? 0 : static_cast<std::size_t>(selected.back()) + 1;
  mapping_.insert(mapping_.begin() + static_cast<std::ptrdiff_t>(at), GenericMapper::make(mapType, color, arg));
  setEdited(true);
  reloadBrowsers();
  selectRules({static_cast<int>(at)});
  return true;
}

// Shows the last selected rule in the fields. They are a copy, not a link: changing them and
// choosing Add inserts another rule below and leaves this one as it was.
void Mapper::mapClicked(HVObject*) {
  auto selected = selectedRules();
  if (selected.empty()) return;
  const GenericMapper& rule = *mapping_[static_cast<std::size_t>(selected.back())];
  argField_->setStringValue(rule.arg());
  colorField_->setStringValue(rule.color());
  mapTypeButton_->selectItemAtIndex(rule.mapType());
  window_->makeFirstResponder(nullptr);
}

// Null when the application has no main window or when that window's delegate is not a MainWindow;
// the commands that need a process window then do nothing.
MainWindow* Mapper::frontProcessWindow() const {
  HVWindow* main = HVApplication::sharedApplication()->mainWindow();
  return main ? dynamic_cast<MainWindow*>(main->delegate()) : nullptr;
}

void Mapper::colorsClicked(HVObject*) {
  MainWindow* w = frontProcessWindow();
  HVCell* cell = colorBrowser_->selectedCell();
  if (!w || !cell) return;
  std::string color = cell->stringValue();
  // The totals date from the last Apply, and a different process window may have come to the front
  // since, so the category is checked against the present one before filtering.
  if (w->validColor(color))
    w->filterWithColor(color);
  else
    alert("Set Category", HVFormat("Category %@ doesn't exist in this context", color));
}

void Mapper::apply(HVObject*) {
  MainWindow* w = frontProcessWindow();
  if (!w) return;
  // The selection must be read before the reload rebuilds the rows. The rules do not change here,
  // so the same row numbers still fit afterwards.
  auto selected = selectedRules();
  colors_ = w->applyWithMapping(mapping_);
  reloadBrowsers();
  selectRules(selected);
}

// True means the calling command may go on and discard the mapping: either nothing was edited or
// the user chose the button named after the command. Save opens the save panel and ends the
// command there; Cancel just ends it.
bool Mapper::askToSaveBefore(const std::string& command) {
  if (!edited_) return true;
  int answer = alert("New", "Current mapper has been edited.", "Save", "Cancel", command);
  if (answer == HVAlertDefaultReturn) {
    saveAsMapper(nullptr);
    return false;
  }
  return answer == HVAlertOtherReturn;
}

void Mapper::newMapper(HVObject*) {
  if (!askToSaveBefore("New")) return;
  mapping_.clear();
  // The totals belong to the discarded rules, so they go too.
  colors_.clear();
  setCurPath("");
  setEdited(false);
  reloadBrowsers();
}

bool Mapper::openPath(const std::string& path) {
  auto data = HVFileManager::defaultManager().contentsAtPath(path);
  if (!data || data->bytes.empty()) {
    alert("Open", HVFormat("Unable to read %@", path));
    return false;
  }
  auto plist = HVPropertyListTryFromString(std::string(data->bytes.begin(), data->bytes.end()));
  if (!plist || !plist->isArray()) {
    alert("Open", HVFormat("Unable to parse %@", path));
    return false;
  }
  std::vector<std::string> bad;
  // Entries that cannot be understood are collected and reported one by one, while the valid ones
  // still load. The current mapping is replaced only after reading and parsing have succeeded, so
  // an earlier failure leaves it intact.
  Mapping rules = GenericMapper::propertyListToMapping(*plist, &bad);
  for (const auto& b : bad) alert("Invalid Mapping", HVFormat("Unknown category mapping string: %@", b));
  mapping_ = std::move(rules);
  setEdited(false);
  setCurPath(path);
  reloadBrowsers();
  return true;
}

void Mapper::openMapper(HVObject*) {
  if (!askToSaveBefore("Open")) return;
  // The panel is made once and kept, so later openings start from the directory it holds rather
  // than from home.
  if (!openPanel_) {
    openPanel_ = HVMake<HVOpenPanel>();
    openPanel_->setDirectory(homeDirectory());
  }
  if (openPanel_->runModalForDirectory(openPanel_->directory(), "", {"mapper"}) != HVOKButton) return;
  openPath(openPanel_->filename());
}

bool Mapper::saveToPath(const std::string& path) {
  std::string text = HVPropertyListToString(GenericMapper::mappingToPropertyList(mapping_)) + "\n";
  // The atomic write keeps an existing file whole if saving fails. The edited mark is cleared only
  // after success, so a failed save still prompts before New or Open.
  if (!HVFileManager::defaultManager().writeAtomically(path, text)) {
    alert("Save As", HVFormat("Unable to save %@", path));
    return false;
  }
  setEdited(false);
  return true;
}

void Mapper::saveAsMapper(HVObject*) {
  if (!savePanel_) {
    savePanel_ = HVMake<HVSavePanel>();
    savePanel_->setRequiredFileType("mapper");
    savePanel_->setDirectory(homeDirectory());
  }
  if (savePanel_->runModal() != HVOKButton) return;
  // The new path is adopted only once the file is written; otherwise a later Save would go to a
  // file that was never made.
  if (saveToPath(savePanel_->filename())) setCurPath(savePanel_->filename());
}

void Mapper::saveMapper(HVObject* sender) {
  if (curPath_.empty())
    saveAsMapper(sender);
  else
    saveToPath(curPath_);
}

void Mapper::report(HVObject*) {
  MainWindow* w = frontProcessWindow();
  if (!w) return;
  // Reports have a panel of their own, so their file type and directory stay apart from those used
  // for saving mappings.
  if (!reportPanel_) {
    reportPanel_ = HVMake<HVSavePanel>();
    reportPanel_->setRequiredFileType("report");
    reportPanel_->setDirectory(homeDirectory());
  }
  if (reportPanel_->runModal() == HVOKButton) w->reportToPath(reportPanel_->filename());
}

void Mapper::copy(HVObject*) {
  Mapping rules;
  // The list for the pasteboard is built from copies, so the originals stay in mapping_. With no
  // selection the pasteboard keeps its earlier contents.
  for (int r : selectedRules()) rules.push_back(mapping_[static_cast<std::size_t>(r)]->copy());
  if (rules.empty()) return;
  HVValue plist = GenericMapper::mappingToPropertyList(rules);
  auto pb = HVPasteboard::generalPasteboard();
  // Two forms are offered: the property list that paste() reads back, and the same list as text
  // for other programs.
  pb->declareTypes({MapperPboardType, HVStringPboardType}, this);
  pb->setPropertyList(plist, MapperPboardType);
  pb->setString(HVPropertyListToString(plist), HVStringPboardType);
}

void Mapper::deleteRules(HVObject*) {
  auto rows = selectedRules();
  if (rows.empty()) return;
  // Erases from the highest row down so that the remaining numbers stay valid. For rows 1 and 3,
  // erasing 1 first would move the rule at 3 to 2.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) mapping_.erase(mapping_.begin() + *it);
  reloadBrowsers();
  setEdited(true);
}

void Mapper::cut(HVObject* sender) {
  // Copying comes first because deletion removes the selected rules it reads.
  copy(sender);
  deleteRules(sender);
}

void Mapper::paste(HVObject*) {
  auto pb = HVPasteboard::generalPasteboard();
  auto plist = pb->propertyListForType(MapperPboardType);
  if (!plist) return;
  // Passing null for the list of bad entries means that, unlike openPath(), nothing is reported
  // for them.
  Mapping rules = GenericMapper::propertyListToMapping(*plist, nullptr);
  auto selected = selectedRules();
  std::size_t at = selected.empty() ? 0 : static_cast<std::size_t>(selected.back()) + 1;
  std::vector<int> inserted;
  for (auto& rule : rules) {
    inserted.push_back(static_cast<int>(at));
    // Advancing the position with each insertion keeps the pasted rules in order: after selected
    // row 2, two rules land at 3 and 4. Both numbers are kept so the new rows can be selected.
    mapping_.insert(mapping_.begin() + static_cast<std::ptrdiff_t>(at++), std::move(rule));
  }
  reloadBrowsers();
  selectRules(inserted);
  setEdited(true);
}

void Mapper::selectAll(HVObject*) {
  std::vector<int> all;
  for (std::size_t i = 0; i < mapping_.size(); ++i) all.push_back(static_cast<int>(i));
  selectRules(all);
}

bool Mapper::validateMenuItem(HVMenuItem* item) {
  std::string action = item ? item->action().name() : std::string();
  if (action == "selectAll:" || action == "copy:" || action == "cut:" || action == "delete:")
    return !selectedRules().empty();
  // Paste needs the editor's own pasteboard type; plain text alone does not enable it.
  if (action == "paste:")
    return HVPasteboard::generalPasteboard()->availableTypeFromArray({MapperPboardType}).has_value();
  return true;
}
