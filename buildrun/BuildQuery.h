// BuildResult: one listed build message as a result-list row; BuildQuery:
// the Build panel's messages as the query its result list observes.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "buildrun/MessageInfo.h"
#include "core/services/BWQueryServices.h"

class HVBox;

class BuildResult : public QueryResult {
 public:
  BuildResult() = default;
  explicit BuildResult(MessageInfo info) : info_(std::move(info)) {}
  const MessageInfo& info() const { return info_; }

  std::string text() const override { return info_.message; }
  std::string file() const override { return info_.file().value_or(""); }
  int line() const override { return info_.line; }
  bool isError() const override { return info_.isError(); }
  std::string fileDisplayName() const override { return info_.fileDisplayName(); }
  int internalFileTime() const override { return info_.internalFileTime; }
  long externalFileTime() const override { return info_.externalFileTime; }
  bool isSameSectionAs(const QueryResult& other) const override;
  bool isSamePlaceAs(const QueryResult& other) const override;

 private:
  MessageInfo info_;
};

class BuildQuery : public Query {
 public:
  BuildQuery() = default;
  // What execute and stop do (the panel's build and stop).
  void setActions(std::function<void()> execute, std::function<void()> stop) {
    execute_ = std::move(execute);
    stop_ = std::move(stop);
  }
  // Lists a message and tells the observer.
  void add(const MessageInfo& info);
  // Tells the observer the build has ended.
  void done();

  int numResults() const override { return static_cast<int>(results_.size()); }
  std::string searchText() const override { return ""; }
  QueryResult* resultAt(int index) const override;
  void clear() override;
  void execute() override {
    if (execute_) execute_();
  }
  void stop() override {
    if (stop_) stop_();
  }
  void setObserver(QueryObserver* observer) override;
  void resultWasSelected(QueryResult*, unsigned) override {}
  QueryResult* selectedResult() const override { return nullptr; }

 private:
  std::vector<HVRef<BuildResult>> results_;
  QueryObserver* observer_ = nullptr;
  std::function<void()> execute_, stop_;
};

// The result list the panel shows its query in. It lives on another floor
// (beside this one), so the application hands the panel a factory for it.
class BuildResultList {
 public:
  virtual ~BuildResultList() = default;
  virtual QueryObserver& observer() = 0;
  // The list becomes the box's content.
  virtual void setResultBox(HVBox* box) = 0;
  virtual bool nextResult() = 0;
  virtual bool prevResult() = 0;
  virtual void currentResult() = 0;
};
using BuildResultListFactory = std::function<std::unique_ptr<BuildResultList>(QueryViewerDelegate& owner)>;
// Set once at start-up (or by a test); panels made later use it.
void BWSetBuildResultListFactory(BuildResultListFactory factory);
const BuildResultListFactory& BWBuildResultListFactory();
