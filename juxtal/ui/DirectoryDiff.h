// DirectoryDiff: one directory comparison window: a column browser of the
// compared tree, four toggles that hide groups of entries, the description
// of the selection, and the buttons that open file comparisons and merge the
// selected entries into the merge directory. The walk runs on a thread of
// its own and is polled; every operation on the selection runs through a
// work queue, one entry per turn of the run loop; merge failures collect in
// a problems window.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "juxtal/DirectoryDiffContents.h"
#include "juxtal/ui/DirectoryDiffLink.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVBrowser.h"
#include "panelor/controls/HVBrowserCell.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVScrollView.h"
#include "panelor/controls/HVTableView.h"
#include "panelor/controls/HVTextField.h"
#include "panelor/text/view/HVTextView.h"
#include "plinthar/HVTimer.h"

namespace juxtal::ui {

class DiffAppController;

// A browser row: its node, drawn with the merged mark in a strip at the left.
class DiffBrowserCell : public HVBrowserCell {
  HV_CLASS(DiffBrowserCell, HVBrowserCell)

 public:
  HVRef<FileDiffValue> node;
  void drawInteriorWithFrame(const HVRect& frame, HVView* view) override;
};

class DirectoryDiff : public HVObject,
                      public DirectoryWalkDelegate,
                      public DirectoryDiffLink,
                      public HVBrowserDelegate,
                      public HVWindowDelegate,
                      public HVTableDataSource,
                      public HVTableViewDelegate {
  HV_CLASS(DirectoryDiff, HVObject)

 public:
  enum Toggle { kIdenticalToggle = 0, kLeftToggle = 1, kRightToggle = 2, kAddedToggle = 3 };
  struct Problem {
    std::string semiPath;
    std::string failureMode;
  };

  explicit DirectoryDiff(DiffAppController* app = nullptr);
  ~DirectoryDiff() override;
  // Makes the window (not shown) from the interface file "dirdiff" of the
  // main bundle; false when the file is missing or lacks one of the views.
  bool loadInterface();

  // Outlets of "dirdiff" and of the problems window's "filesalert".
  void setWindow(HVWindow* window);
  void setBrowser(HVBrowser* browser);
  // A view holding the four toggles, tagged by their row.
  void setToggles(HVView* toggles);
  void setMessage(HVTextField* field) { message_ = HVRef<HVTextField>(field); }
  void setSelectedName(HVTextField* field) { selectedName_ = HVRef<HVTextField>(field); }
  void setViewButton(HVButton* b) { view_ = HVRef<HVButton>(b); }
  void setMergeButton(HVButton* b) { merge_ = HVRef<HVButton>(b); }
  void setCancelButton(HVButton* b) { cancel_ = HVRef<HVButton>(b); }
  void setProblemsWindow(HVWindow* w) { problemsWindow_ = HVRef<HVWindow>(w); }
  void setProblemsScrollView(HVScrollView* sv);

  void initFromFileSet(const HVValue& fileSet);
  // The walk's end: the window fills in (or, when it was cancelled or
  // failed, closes). Polled on the main thread.
  void checkForCompletedInitialization();
  bool isInitialized() const { return contents_ && contents_->isInitialized(); }
  bool walkRunning() const { return walkRunning_; }

  // DirectoryWalkDelegate.
  bool currentOperationCanceled() const override { return canceled_.load(std::memory_order_acquire); }
  // DirectoryDiffLink.
  std::string versusString() const override;
  std::string mergeDirectory() override;
  void removeSubsidiary(FileDiffController* window) override;
  void postSuccessNotificationForFDV(FileDiffValue& node) override;
  void postFailureNotificationForFDV(FileDiffValue& node, const std::string& failureMode);

  HVWindow* window() const { return window_.get(); }
  HVBrowser* browser() const { return browser_.get(); }
  HVButton* toggle(int row) const { return toggles_[static_cast<std::size_t>(row)].get(); }
  void setToggle(int row, bool on);
  HVTextField* messageField() const { return message_.get(); }
  DirectoryDiffContents* contents() const { return contents_.get(); }
  const HVValue& fileSet() const { return fileSet_; }
  const std::vector<Problem>& problems() const { return problems_; }
  std::vector<FileDiffValue*> subsidiaries() const;

  // Browser rows.
  bool visibleInBrowser(const FileDiffValue& node) const;
  std::vector<std::pair<std::string, HVRef<FileDiffValue>>> visibleEntries(const FileDiffValue& dir) const;
  int browserNumberOfRowsInColumn(HVBrowser*, int column) override;
  void browserWillDisplayCell(HVBrowser*, HVBrowserCell* cell, int row, int column) override;
  // The nodes the browser has selected.
  std::vector<HVRef<FileDiffValue>> selectedNodes() const;
  // Selects entries by their path below the compared directories.
  bool selectSemiPath(const std::string& semiPath);
  void doSingleAction(HVObject* sender);
  std::string descriptionString(FileDiffValue& node) const;

  // Actions on the selection.
  void compareSelectedFiles(HVObject* sender);
  void mergeSelectedFiles(HVObject* sender);
  void mergeSelectedFilesLeft(HVObject* sender);
  void mergeSelectedFilesRight(HVObject* sender);
  void markSelectedFilesAsMerged(HVObject* sender);
  void markSelectedFilesAsNotMerged(HVObject* sender);
  void deleteSelectedFilesFromMerge(HVObject* sender);
  void cancelOperation(HVObject* sender);
  void redoDiff(HVObject* sender);
  void update(HVObject* sender);
  void selectAll(HVObject* sender);
  void copySelectedItems(HVObject* sender);
  // Runs the queued work to its end (the run loop does it one entry a turn).
  void runQueue();
  bool queueEmpty() const { return queue_.empty(); }

  // The problems table: "SemiPath" and "FailureMode" of each problem; a
  // selected row shows its entry in the browser.
  int numberOfRowsInTableView(HVTableView*) override { return static_cast<int>(problems_.size()); }
  HVValue tableViewObjectValue(HVTableView*, HVTableColumn* column, int row) override;
  void tableViewSelectionDidChange(HVTableView* table) override;
  HVTableView* problemsTable() const { return problemsTable_.get(); }

  // Window.
  bool windowShouldClose(HVWindow* sender) override;
  void windowDidBecomeMain(HVWindow*) override;
  void windowDidResignMain(HVWindow*) override;
  void close();
  std::string copyMenuItemText() const { return "Copy Selected Files"; }

 private:
  enum class Op { Compare, Merge, MergeLeft, MergeRight, CopyLeft, CopyRight, MarkMerged, MarkNotMerged, Remove,
                  MergeNode, CheckState };
  struct Work {
    HVRef<FileDiffValue> node;
    Op op;
  };
  void startWalk();
  void performForEachFileSet(Op op, HVButton* sender);
  void enableItems(bool on);
  void scheduleWork();
  void doWork();
  void perform(const Work& w);
  bool ensureMergeDirectory();
  std::string pathIn(const std::string& dir, const FileDiffValue& node) const;
  void doDiffForFileSetSansDirectories(FileDiffValue& node);
  void mergeFDV(FileDiffValue& node);
  void mergeDirectoryFDV(FileDiffValue& node);
  void mergeIndividualFDV(FileDiffValue& node);
  void mergeTextually(FileDiffValue& node);
  void copySideToMerge(FileDiffValue& node, bool left, bool queueChildren = true);
  void removeMerge(FileDiffValue& node);
  void markFileAsNotMerged(FileDiffValue& node);
  void checkSelfForMergeState(FileDiffValue& node);
  void updateParents(FileDiffValue& node);
  void markEdited();
  void showProblems();
  void closeSubsidiaries();
  void finishClose();

  DiffAppController* app_ = nullptr;  // not owned: outlives its windows
  HVRef<HVWindow> window_;
  HVRef<HVBrowser> browser_;
  std::array<HVRef<HVButton>, 4> toggles_;
  HVRef<HVTextField> message_, selectedName_;
  HVRef<HVButton> view_, merge_, cancel_;
  HVRef<HVWindow> problemsWindow_;
  HVRef<HVTableView> problemsTable_;
  HVRef<DirectoryDiffContents> contents_;
  HVValue fileSet_;
  std::vector<Problem> problems_;
  std::deque<Work> queue_;
  std::vector<HVRef<FileDiffValue>> subsidiaries_;
  std::atomic<bool> canceled_{false};
  bool walkRunning_ = false;
  bool closed_ = false;
  int blink_ = 0;
  std::thread walk_;
  mutable std::mutex failureLock_;
  std::string walkFailure_;  // guarded by failureLock_
  HVRef<HVTimer> checkTimer_, workTimer_;
};

}  // namespace juxtal::ui
