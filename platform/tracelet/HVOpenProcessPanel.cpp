/*
 * Lets the user pick a process from a one-column browser in a modal panel. runModal() refills the
 * list and blocks until ok() or cancel() stops the modal loop with a code; ok() stores the picked
 * entry in chosen_ before stopping it. Browser rows index straight into shown_, so refresh()
 * reloads the browser whenever it rebuilds that list.
 */
#include "tracelet/HVOpenProcessPanel.h"

#include "panelor/HVApplication.h"
#include "plinthar/HVFormat.h"

// The constructor hands these same strings to the buttons and the browser as actions, so both
// places must change together.
HV_CLASS_DEFINE(HVOpenProcessPanel,
                {"ok:", HVMethodOf(&HVOpenProcessPanel::ok)},
                {"cancel:", HVMethodOf(&HVOpenProcessPanel::cancel)},
                {"refresh", HVMethodOf(&HVOpenProcessPanel::refresh)},
                {"browserDoubleClicked:", HVMethodOf(&HVOpenProcessPanel::browserDoubleClicked)})

HVOpenProcessPanel::HVOpenProcessPanel() : HVPanel(HVMakeRect(240, 240, 360, 330), HVTitledWindowMask) {
  setTitle("Processes");
  setReleasedWhenClosed(false);
  setWorksWhenModal(true);
  browser_ = HVMake<HVBrowser>(HVMakeRect(10, 46, 340, 274));
  browser_->setMaxVisibleColumns(1);
  browser_->setDelegate(this);
  browser_->setDoubleAction("browserDoubleClicked:");
  browser_->setTarget(this);
  browser_->setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable);
  auto button = [this](double x, const char* title, const char* action, const char* key) {
    auto b = HVMake<HVButton>(HVMakeRect(x, 10, 85, 26));
    b->setTitle(title);
    b->setTarget(this);
    b->setAction(action);
    // A null key leaves the button without a shortcut; Cancel gets Escape and OK gets Return.
    if (key) b->setKeyEquivalent(key);
    contentView()->addSubview(b);
    return b;
  };
  contentView()->addSubview(browser_);
  refresh_ = button(10, "Refresh", "refresh", nullptr);
  cancel_ = button(170, "Cancel", "cancel:", "\x1b");
  ok_ = button(265, "OK", "ok:", "\r");
}

void HVOpenProcessPanel::refresh() {
  shown_.clear();
  for (auto& p : HVProcessesOfThisUser())
    if (!filter_ || filter_(p.pid)) shown_.push_back(std::move(p));
  browser_->loadColumnZero();
}

int HVOpenProcessPanel::browserNumberOfRowsInColumn(HVBrowser*, int column) {
  return column == 0 ? static_cast<int>(shown_.size()) : 0;
}

void HVOpenProcessPanel::browserWillDisplayCell(HVBrowser*, HVBrowserCell* cell, int row, int column) {
  if (column != 0 || row < 0 || row >= static_cast<int>(shown_.size())) return;
  const auto& p = shown_[static_cast<std::size_t>(row)];
  cell->setStringValue(HVFormat("%@  (%d)", p.name, static_cast<int>(p.pid)));
  cell->setLeaf(true);
}

int HVOpenProcessPanel::runModal() {
  // Holds a reference so the panel outlives the modal loop even if other owners let go meanwhile.
  HVRef<HVOpenProcessPanel> hold(this);
  // Drops the pick of an earlier run, so cancelling does not leave it behind.
  chosen_ = HVProcessEntry();
  refresh();
  makeKeyAndOrderFront();
  int code = HVApplication::sharedApplication()->runModalForWindow(this);
  orderOut(nullptr);
  // A code other than the panel's own, from a loop stopped elsewhere, counts as Cancelled.
  return code == ChoseProcess || code == NoProcessChosen ? code : Cancelled;
}

HVImage* HVOpenProcessPanel::applicationImage() const { return nullptr; }

void HVOpenProcessPanel::ok(HVObject*) {
  int row = browser_->selectedRowInColumn(0);
  // Without a valid row the run still ends, and chosen_ stays as runModal() reset it.
  if (row < 0 || row >= static_cast<int>(shown_.size())) {
    HVApplication::sharedApplication()->stopModalWithCode(NoProcessChosen);
    return;
  }
  chosen_ = shown_[static_cast<std::size_t>(row)];
  HVApplication::sharedApplication()->stopModalWithCode(ChoseProcess);
}

void HVOpenProcessPanel::cancel(HVObject*) { HVApplication::sharedApplication()->stopModalWithCode(Cancelled); }

void HVOpenProcessPanel::browserDoubleClicked(HVObject* sender) {
  // ok() would end the run even with nothing selected, so such a double-click is ignored here.
  if (browser_->selectedRowInColumn(0) >= 0) ok(sender);
}
