/*
 * Gives the options panes their shared parts: a view built once, file choosing, delayed change
 * reports, and helpers for tables and buttons. A pane's makeView fills the box with those helpers,
 * which make the pane itself the data source, delegate and button target.
 */
#include "buildrun/LauncherOptions.h"

#include "buildrun/Launcher.h"
#include "core/BWAlerts.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVSavePanel.h"
#include "panelor/controls/HVScrollView.h"
#include "panelor/controls/HVTableColumn.h"
#include "plinthar/HVRunLoop.h"

HV_CLASS_DEFINE(LauncherOptions)

LauncherOptions::LauncherOptions() = default;

LauncherOptions::~LauncherOptions() {
  if (pending_) pending_->invalidate();
}

HVView* LauncherOptions::view() {
  if (!box_) {
    // box_ is set before makeView runs, so a call to view() from there gets this box instead of
    // building another.
    box_ = HVMake<HVView>(HVMakeRect(0, 0, 440, 260));
    makeView(box_.get());
  }
  return box_.get();
}

std::vector<std::string> LauncherOptions::choose(bool directories) {
  // An installed chooser replaces the modal panel entirely.
  if (chooser_) return chooser_(directories);
  auto panel = HVMake<HVOpenPanel>();
  panel->setAllowsMultipleSelection(true);
  panel->setCanChooseDirectories(directories);
  panel->setCanChooseFiles(!directories);
  if (panel->runModal() != HVOKButton) return {};
  return panel->filenames();
}

void LauncherOptions::reportChange(double seconds) {
  // Each report restarts the pause: calls with 0.5 at times 0 and 0.3 give one optionDidChange, at
  // 0.8. The controller is looked up only when the timer fires.
  if (pending_) pending_->invalidate();
  HVWeak<LauncherOptions> self(this);
  pending_ = HVTimer::scheduledTimer(seconds, false, [self](HVTimer&) {
    if (auto me = self.lock())
      if (Launcher* l = me->controller()) l->optionDidChange(me.get());
  });
}

HVRef<HVTableView> LauncherOptions::table(HVView* box, const HVRect& frame, const std::vector<std::string>& columns,
                                          const std::vector<std::string>& titles, HVRef<HVView>* scrollOut) {
  auto scroll = HVMake<HVScrollView>(frame);
  scroll->setHasVerticalScroller(true);
  auto t = HVMake<HVTableView>(HVMakeRect(0, 0, frame.size.width, frame.size.height));
  // Four points are held back before the equal split: a content width of 404 with two columns
  // gives 200 each.
  double width = (scroll->contentSize().width - 4) / static_cast<double>(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    auto c = HVMake<HVTableColumn>(columns[i]);
    c->setHeaderTitle(i < titles.size() ? titles[i] : columns[i]);
    c->setWidth(width);
    t->addTableColumn(c);
  }
  t->setDataSource(this);
  t->setDelegate(this);
  scroll->setDocumentView(t);
  box->addSubview(scroll);
  if (scrollOut) *scrollOut = scroll;
  return t;
}

void LauncherOptions::addButton(HVView* box, const HVRect& frame, const std::string& title, const char* action) {
  auto b = HVMake<HVButton>(frame);
  // Localized here, so callers pass the untranslated title.
  b->setTitle(BWLocalized(title));
  b->setTarget(this);
  b->setAction(HVSelector(action));
  box->addSubview(b);
}
