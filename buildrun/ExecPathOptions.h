// ExecPathOptions: the executables pane of the Launch options. Its table
// lists the project's executables (in italics), then those the user added;
// Add takes files from an open panel, Remove takes out an added one (a
// project row only beeps). The chosen row is the executable that runs.
#pragma once

#include <string>
#include <vector>

#include "buildrun/LauncherOptions.h"
#include "panelor/controls/HVTextField.h"

class ExecPathOptions : public LauncherOptions {
  HV_CLASS(ExecPathOptions, LauncherOptions)
 public:
  ExecPathOptions();
  ~ExecPathOptions() override;

  void addTarget(HVObject* sender);
  void removeTarget(HVObject* sender);
  // Appends a record for each file (what addTarget: does with its choice).
  void addTargets(const std::vector<std::string>& paths);
  // The table's chosen row (-1 for none); the path field shows its program.
  int selectedRow();
  HVValue selectedExecutableDictionary() const;
  void revert() override;
  // After a build: the list computed again, the chosen name chosen again.
  void updateTargetsList();
  HVTableView* tableView() const { return table_.get(); }
  HVTextField* pathField() const { return path_.get(); }

  int numberOfRowsInTableView(HVTableView*) override;
  HVValue tableViewObjectValue(HVTableView*, HVTableColumn* column, int row) override;
  void tableViewWillDisplayCell(HVTableView*, HVCell* cell, HVTableColumn*, int row) override;
  bool tableViewShouldEditTableColumn(HVTableView*, HVTableColumn*, int) override { return false; }
  void tableViewSelectionDidChange(HVTableView*) override;

 protected:
  void makeView(HVView* box) override;

 private:
  int projectCount() const;
  void reload();
  HVRef<HVTableView> table_;
  HVRef<HVTextField> path_;
  bool shouldNotifyOfChange_ = true;
};
