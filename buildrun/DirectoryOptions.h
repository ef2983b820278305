// DirectoryOptions: the source directories of the chosen executable: its
// project's own (in italics, fixed) above those the user added.
#pragma once

#include "buildrun/LauncherOptions.h"
#include "panelor/controls/HVTextField.h"

class DirectoryOptions : public LauncherOptions {
  HV_CLASS(DirectoryOptions, LauncherOptions)
 public:
  DirectoryOptions();
  ~DirectoryOptions() override;

  void addDirectory(HVObject* sender);
  void removeDirectory(HVObject* sender);
  // Appends the directories (what addDirectory: does with its choice).
  void addDirectories(const std::vector<std::string>& paths);
  void revert() override;
  HVTableView* tableView() const { return table_.get(); }
  HVTextField* mainDirectoryField() const { return mainDir_.get(); }

  int numberOfRowsInTableView(HVTableView*) override;
  HVValue tableViewObjectValue(HVTableView*, HVTableColumn*, int row) override;
  void tableViewSetObjectValue(HVTableView*, const HVValue& value, HVTableColumn*, int row) override;
  void tableViewWillDisplayCell(HVTableView*, HVCell* cell, HVTableColumn*, int row) override;
  bool tableViewShouldSelectRow(HVTableView*, int row) override { return row >= projectCount(); }
  bool tableViewShouldEditTableColumn(HVTableView*, HVTableColumn*, int row) override { return row >= projectCount(); }

 protected:
  void makeView(HVView* box) override;

 private:
  int projectCount() const;
  HVArray* added() const;
  HVRef<HVTableView> table_;
  HVRef<HVTextField> mainDir_;
};
