// Find: one textual or regular-expression search across a project, as a
// query. It owns its results, runs the search through a FindTaskManager
// (a worker thread, or at once for the current file only), and replaces
// all (or the selected) results in one pass, each checked first.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/services/BWQueryServices.h"
#include "plinthar/HVClass.h"
#include "find/FindInfo.h"
#include "find/FindResult.h"
#include "find/TextMatch.h"

class BWProjectFileSource;
class FindDocuments;
class FindTaskManager;

class Find : public Query, public FindMatchHandler {
  HV_CLASS(Find, HVObject)
 public:
  Find();
  ~Find() override;
  // Copies the settings and compiles the search; compileError() says why
  // nothing can be searched (empty string, bad regular expression).
  void initFromInfo(const FindInfo& info, FindOwner* owner, FindDocuments* documents, BWProjectFileSource* files);

  const FindInfo& info() const { return info_; }
  const std::string& findText() const { return info_.findText; }
  const std::string& replaceText() const { return info_.replaceText; }
  const TextMatcher* matcher() const { return matcher_.get(); }
  const std::string& compileError() const { return compileError_; }
  FindDocuments* documents() const { return documents_; }
  BWProjectFileSource* fileSource() const { return files_; }
  FindOwner* owner() const { return owner_; }

  // Query
  int numResults() const override { return static_cast<int>(results_.size()); }
  std::string searchText() const override { return info_.findText; }
  QueryResult* resultAt(int index) const override;
  void clear() override;
  void execute() override;
  void stop() override {}
  void setObserver(QueryObserver* observer) override;
  void resultWasSelected(QueryResult* result, unsigned flags) override { selected_ = HVRef<QueryResult>(result); }
  QueryResult* selectedResult() const override { return selected_.get(); }

  // Results arrive on the main thread.
  void addResult(FindMatch match) override;
  virtual void stopExecution();
  virtual void executionFinished();
  bool isRunning() const { return task_ != nullptr; }
  FindTaskManager* task() const { return task_.get(); }
  bool wasStopped() const { return stopped_; }
  // Files that could not be read in the last run.
  const std::vector<std::string>& unreadableFiles() const { return unreadable_; }
  void noteUnreadable(const std::string& path) { unreadable_.push_back(path); }

  // Replaces the observer's selected rows (all rows when none is selected);
  // answers the number replaced.
  int replaceAllWithText(const std::string& replacement);
  // Rows the last replace-all left alone (their text had changed, or
  // their file could not be opened).
  int skippedRows() const { return skipped_; }

  virtual bool isEqual(const Find& other) const;
  std::string description() const override;

 protected:
  FindInfo info_;
  FindOwner* owner_ = nullptr;
  QueryObserver* observer_ = nullptr;
  HVRef<QueryResult> selected_;
  int executionTime_ = 0;

 private:
  std::unique_ptr<TextMatcher> matcher_;
  std::string compileError_;
  FindDocuments* documents_ = nullptr;
  BWProjectFileSource* files_ = nullptr;
  std::vector<HVRef<FindResult>> results_;
  std::unique_ptr<FindTaskManager> task_;
  bool stopped_ = false;
  int skipped_ = 0;
  std::vector<std::string> unreadable_;
};
