// HVOpenProcessPanel: the process chooser. Lists this user's processes
// (name and process id), those the filter function lets through, and runs
// modally: 1 when a process was chosen, 57 for OK without a choice, 0 for
// Cancel. The chosen process's id, name, path and image follow.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "panelor/HVPanel.h"
#include "panelor/controls/HVBrowser.h"
#include "panelor/controls/HVButton.h"
#include "tracelet/HVProcessList.h"

class HVImage;

class HVOpenProcessPanel : public HVPanel, public HVBrowserDelegate {
  HV_CLASS(HVOpenProcessPanel, HVPanel)
 public:
  static constexpr int ChoseProcess = 1;
  static constexpr int NoProcessChosen = 57;
  static constexpr int Cancelled = 0;
  using FilterFunction = std::function<bool(pid_t)>;

  HVOpenProcessPanel();

  void setFilterFunction(FilterFunction f) { filter_ = std::move(f); }
  // Without a filter every process is listed. The flag is kept: on this
  // system every process is a program.
  void setAppsOnly(bool f) { appsOnly_ = f; }
  bool appsOnly() const { return appsOnly_; }

  // Reads the process list again and shows it.
  void refresh();
  const std::vector<HVProcessEntry>& processes() const { return shown_; }
  int runModal();

  pid_t applicationTask() const { return chosen_.pid; }
  pid_t applicationPID() const { return chosen_.pid; }
  const std::string& applicationName() const { return chosen_.name; }
  const std::string& applicationPathName() const { return chosen_.path; }
  HVImage* applicationImage() const;

  HVBrowser* browser() const { return browser_.get(); }
  void ok(HVObject* sender);
  void cancel(HVObject* sender);
  void browserDoubleClicked(HVObject* sender);

  int browserNumberOfRowsInColumn(HVBrowser*, int column) override;
  void browserWillDisplayCell(HVBrowser*, HVBrowserCell* cell, int row, int column) override;

 private:
  FilterFunction filter_;
  bool appsOnly_ = true;
  std::vector<HVProcessEntry> shown_;
  HVProcessEntry chosen_;
  HVRef<HVBrowser> browser_;
  HVRef<HVButton> ok_, cancel_, refresh_;
};
