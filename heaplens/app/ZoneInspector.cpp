/*
 * Keeps one shared panel whose browser lists a process window's zones with their totals.
 * Notifications lead to checkOutMainWindow, which adopts a new process window and reloads column
 * zero; the browser then turns to its delegate method here, which asks that window for the totals
 * and fills the rows. The buttons work on the selected row: one makes the process window forget
 * the zone's stacks, the other hands the zone's name to the rule editor.
 */
#include "heaplens/app/ZoneInspector.h"

#include "heaplens/app/BrowserCell.h"
#include "heaplens/app/Mapper.h"
#include "panelor/HVApplication.h"
#include "panelor/HVMenuItem.h"
#include "plinthar/HVNotification.h"
#include "plinthar/HVNotificationCenter.h"

// The constructor refers to these methods by the same strings for its buttons and observers, so an
// entry renamed here has to be renamed there too.
HV_CLASS_DEFINE(ZoneInspector,
                {"nowActive:", HVMethodOf(&ZoneInspector::nowActive)},
                {"newMainWindow:", HVMethodOf(&ZoneInspector::newMainWindow)},
                {"somethingChanged:", HVMethodOf(&ZoneInspector::somethingChanged)},
                {"show", HVMethodOf(&ZoneInspector::show)},
                {"showSizes:", HVMethodOf(&ZoneInspector::showSizes)},
                {"forgetZone:", HVMethodOf(&ZoneInspector::forgetZone)},
                {"enterZone:", HVMethodOf(&ZoneInspector::enterZone)},
                {"validateMenuItem:", HVMethodOf(&ZoneInspector::validateMenuItem)})

namespace {
HVRef<ZoneInspector>& shared() {
  static HVRef<ZoneInspector> inspector;
  return inspector;
}
}  // namespace

// Closes the panel before dropping the reference. A later zoneInspector() call builds a fresh
// instance.
void ZoneInspector::releaseShared() {
  if (auto& p = shared()) {
    p->window()->close();
    p.reset();
  }
}

ZoneInspector* ZoneInspector::zoneInspector() {
  if (!shared()) shared() = HVMake<ZoneInspector>();
  return shared().get();
}

ZoneInspector::ZoneInspector() {
  window_ = HVPanel::create(HVMakeRect(820, 400, 260, 300),
                            HVTitledWindowMask | HVClosableWindowMask | HVResizableWindowMask);
  window_->setTitle("Zones");
  // window_ goes on holding the panel after the user closes it, and show() brings the same one
  // back.
  window_->setReleasedWhenClosed(false);
  window_->setDelegate(this);
  HVView* content = window_->contentView();
  browser_ = HVMake<HVBrowser>(HVMakeRect(10, 46, 240, 244));
  browser_->setMaxVisibleColumns(1);
  browser_->setDelegate(this);
  browser_->setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable);
  content->addSubview(browser_);
  auto button = [&](double x, double w, const char* title, const char* action, HVButtonType type) {
    auto b = HVMake<HVButton>(HVMakeRect(x, 12, w, 24));
    b->setButtonType(type);
    b->setTitle(title);
    b->setTarget(this);
    b->setAction(action);
    content->addSubview(b);
    return b;
  };
  button(10, 70, "Forget", "forgetZone:", HVButtonType::MomentaryPush);
  button(85, 70, "Enter", "enterZone:", HVButtonType::MomentaryPush);
  showSizesButton_ = button(165, 85, "Sizes", "showSizes:", HVButtonType::Switch);
  // Set on to agree with the initial showSizes_; checkOutMainWindow later reads the state back
  // from the button.
  showSizesButton_->setState(HVOnState);
  auto* center = HVNotificationCenter::defaultCenter();
  center->addObserver(this, "nowActive:", HVApplicationDidBecomeActiveNotification);
  center->addObserver(this, "newMainWindow:", HVWindowDidBecomeMainNotification);
  center->addObserver(this, "somethingChanged:", HeaplensChangeNotification);
}

// Ends the registrations made in the constructor, so that no notification goes to a destroyed
// object.
ZoneInspector::~ZoneInspector() { HVNotificationCenter::defaultCenter()->removeObserver(this); }

// Adopts the window's delegate if it is a process window. A null window or one of another kind
// leaves currentWindow_ as it was.
void ZoneInspector::checkOutMainWindow(HVWindow* window) {
  // Runs once, before the first column load below: the row builder skips cells that are not
  // BrowserCells, so the cell class has to be set by then.
  if (!inited_) {
    inited_ = true;
    showSizes_ = showSizesButton_->state() == HVOnState;
    browser_->setCellClass(&BrowserCell::staticClass());
    window_->setFrameAutosaveName("ZoneInspector");
  }
  auto* processWindow = window ? dynamic_cast<MainWindow*>(window->delegate()) : nullptr;
  // The column is reloaded only when the process window differs, so callers that need fresh totals
  // for the same window reload it themselves.
  if (processWindow && processWindow != currentWindow_.get()) {
    currentWindow_ = processWindow;
    browser_->loadColumnZero();
  }
}

void ZoneInspector::nowActive(HVObject*) { checkOutMainWindow(HVApplication::sharedApplication()->mainWindow()); }

void ZoneInspector::newMainWindow(HVObject* n) {
  auto* note = dynamic_cast<HVNotification*>(n);
  // A notification without an object ends up as a null window, which keeps the current one.
  HVObject* object = note && note->object().isObject() ? note->object().object().get() : nullptr;
  checkOutMainWindow(dynamic_cast<HVWindow*>(object));
}

void ZoneInspector::somethingChanged(HVObject*) {
  checkOutMainWindow(HVApplication::sharedApplication()->mainWindow());
  // The totals may have changed within the same window, a case checkOutMainWindow does not reload
  // for.
  browser_->loadColumnZero();
}

void ZoneInspector::show() {
  checkOutMainWindow(HVApplication::sharedApplication()->mainWindow());
  browser_->loadColumnZero();
  window_->makeKeyAndOrderFront();
}

void ZoneInspector::showSizes(HVObject*) {
  showSizes_ = showSizesButton_->state() == HVOnState;
  browser_->loadColumnZero();
}

void ZoneInspector::browserCreateRowsForColumn(HVBrowser*, int column, HVMatrix* matrix) {
  MainWindow* w = currentWindow_.get();
  // The zones are leaves, so column 0 is the only one with rows. Without a process window the
  // matrix is left alone.
  if (!w || column != 0) return;
  HeaplensTotals zones = w->zonesShowingSizes(showSizes_);
  // The keys carry the order and the map the numbers, so each row looks its total up by name.
  auto keys = sortedKeysBySize(zones);
  matrix->renewRows(static_cast<int>(keys.size()), 1);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto* cell = dynamic_cast<BrowserCell*>(matrix->cellAtRow(static_cast<int>(i), 0));
    if (!cell) continue;
    cell->setStringValue(keys[i]);
    cell->setLeaf(true);
    cell->setLoaded(true);
    cell->setNumItems(static_cast<std::int64_t>(zones[keys[i]]));
  }
}

// Answers an empty string when nothing is selected; both zone actions take that as nothing to do.
std::string ZoneInspector::selectedZone() const {
  HVCell* c = browser_->selectedCell();
  return c ? c->stringValue() : std::string();
}

void ZoneInspector::forgetZone(HVObject*) {
  std::string zone = selectedZone();
  // The window reference is weak, so it is tested as well as the name.
  if (!zone.empty() && currentWindow_) currentWindow_->forgetStacksWithZone(zone);
}

void ZoneInspector::enterZone(HVObject*) {
  std::string zone = selectedZone();
  if (!zone.empty()) Mapper::mapper()->setArg(zone, GenericMapper::Zone);
}

bool ZoneInspector::validateMenuItem(HVMenuItem* item) {
  std::string action = item ? item->action().name() : std::string();
  // Only these two actions need a selected row. A null item yields an empty action name and is
  // accepted.
  if (action == "enterZone:" || action == "forgetZone:") return browser_->selectedCell() != nullptr;
  return true;
}
