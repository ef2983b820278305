// EnvironmentOptions: the arguments, environment and DLL paths of the
// chosen executable, one table at a time (chosen with a pop-up). Argument
// rows are strings, the chosen one is what the program gets; environment
// rows ("var", "value") and DLL path rows ("Path") are used when their
// "UseThisRow" is "YES", which a click on that column toggles.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "buildrun/LauncherOptions.h"
#include "panelor/controls/HVPopUpButton.h"

class EnvironmentOptions : public LauncherOptions {
  HV_CLASS(EnvironmentOptions, LauncherOptions)
 public:
  enum Table { Arguments = 0, Environment = 1, DllPaths = 2 };
  EnvironmentOptions();
  ~EnvironmentOptions() override;

  void addArgumentsRow(HVObject* sender);
  void removeArgumentsRow(HVObject* sender);
  void addEnvVar(HVObject* sender);
  void removeEnvVar(HVObject* sender);
  void addDllPath(HVObject* sender);
  void removeDllPath(HVObject* sender);
  // A click in a table: toggles the "UseThisRow" cell clicked.
  void tableClicked(HVObject* sender);
  void popupDidChange(HVObject* sender);
  // Toggles a row's "UseThisRow" (what a click on the column does).
  void toggleUseThisRow(Table table, int row);

  int selectedArgumentsRow() const;
  std::string selectedArgumentsString() const;
  std::vector<std::string> selectedArgumentsArray() const;
  std::map<std::string, std::string> selectedEnvironment() const;
  std::vector<std::string> selectedDllPaths() const;
  void revert() override;

  HVTableView* tableView(Table t) const { return tables_[t].get(); }
  HVPopUpButton* popUp() const { return popup_.get(); }
  int shownTable() const { return shown_; }

  int numberOfRowsInTableView(HVTableView* t) override;
  HVValue tableViewObjectValue(HVTableView* t, HVTableColumn* column, int row) override;
  void tableViewSetObjectValue(HVTableView* t, const HVValue& value, HVTableColumn* column, int row) override;
  bool tableViewShouldEditTableColumn(HVTableView*, HVTableColumn* column, int) override;
  void tableViewSelectionDidChange(HVTableView* t) override;

 protected:
  void makeView(HVView* box) override;

 private:
  Table which(HVTableView* t) const;
  // The chosen record's list for the table (null without a record).
  HVArray* rows(Table t) const;
  void addRow(Table t, HVValue row, double pause);
  void removeRow(Table t, double pause);
  HVRef<HVTableView> tables_[3];
  HVRef<HVView> scrolls_[3];
  HVRef<HVView> area_;
  HVRef<HVPopUpButton> popup_;
  int shown_ = Arguments;
  bool showPreferredRow_ = true;
};
