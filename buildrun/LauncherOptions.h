// LauncherOptions: a pane of the Launch panel's options window. It edits
// the Launch panel's executable records in place and tells the panel of a
// change (optionDidChange), at once or after a pause so that typing in a
// cell stores once. Added files and directories come from an open panel
// (a chooser the owner may replace).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "panelor/HVView.h"
#include "panelor/controls/HVTableView.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVTimer.h"

class Launcher;
class HVScrollView;

class LauncherOptions : public HVObject, public HVTableDataSource, public HVTableViewDelegate {
  HV_CLASS(LauncherOptions, HVObject)
 public:
  LauncherOptions();
  ~LauncherOptions() override;

  Launcher* controller() const { return controller_.get(); }
  void setController(Launcher* launcher) { controller_ = launcher; }
  // The pane's view, made on first use.
  HVView* view();
  // Takes the controller's settings again.
  virtual void revert() {}

  // Several files or directories chosen by the user; empty when cancelled.
  using Chooser = std::function<std::vector<std::string>(bool directories)>;
  void setChooser(Chooser c) { chooser_ = std::move(c); }

  // HVTableDataSource (overridden by the panes)
  int numberOfRowsInTableView(HVTableView*) override { return 0; }
  HVValue tableViewObjectValue(HVTableView*, HVTableColumn*, int) override { return {}; }

 protected:
  virtual void makeView(HVView* box) = 0;
  std::vector<std::string> choose(bool directories);
  // optionDidChange: to the controller after the pause (0: on the next pass).
  void reportChange(double seconds);
  // A table with one column per identifier in a scroll view added to the box.
  HVRef<HVTableView> table(HVView* box, const HVRect& frame, const std::vector<std::string>& columns,
                           const std::vector<std::string>& titles, HVRef<HVView>* scroll = nullptr);
  void addButton(HVView* box, const HVRect& frame, const std::string& title, const char* action);

 private:
  HVWeak<Launcher> controller_;
  HVRef<HVView> box_;
  Chooser chooser_;
  HVRef<HVTimer> pending_;
};
