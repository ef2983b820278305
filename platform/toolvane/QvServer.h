// The index server's objects, vended over distributed objects: the server
// (root object), projects (one index database each), sources, file scopes,
// symbol queries, iterators and sort orders. Symbols cross as QvSymbolInfo
// dictionaries. Indexing runs on worker threads, one translation unit at a
// time each, and reports to every client's delegate as it goes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "plinthar/HVClass.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVValue.h"
#include "toolvane/QvIndexStore.h"
#include "toolvane/QvPathCache.h"
#include "toolvane/QvSymbolInfo.h"

class QvProject;
class QvSource;
class QvServer;

class QvSymbolSortOrder : public HVObject {
  HV_CLASS(QvSymbolSortOrder, HVObject)
 public:
  // Criteria, most significant first, ending at 0: 1 kind, 2 the relative
  // class's own symbols first, 3 name, 5 file, 7 position (file, line, column).
  explicit QvSymbolSortOrder(std::vector<int> criteria = {7});
  HVArray criteria() const;
  const std::vector<int>& list() const { return criteria_; }
  void sort(std::vector<QvSymbolInfo>& symbols, const std::string& relativeClass, QvIndexStore& store) const;

 private:
  std::vector<int> criteria_;
};

class QvSymbolQuery : public HVObject {
  HV_CLASS(QvSymbolQuery, HVObject)
 public:
  void setNamePattern(std::string p) { name_ = std::move(p); }
  std::string namePattern() { return name_; }
  void setIgnoreCase(bool f) { ignoreCase_ = f; }
  void setNamesArePrefixes(bool f) { prefixes_ = f; }
  void setAllowableSymbolTypes(std::int64_t m) { mask_ = static_cast<std::uint32_t>(m); }
  std::int64_t allowableSymbolTypes() { return mask_; }
  // [source, line, column]
  void setRelevantCodePosition(const HVArray& a);
  void setSortOrder(HVObject* order);
  void setRelativeClasslike(const HVValue& v);

  // Runs over a store; file non-empty limits it to that file.
  std::vector<QvSymbolInfo> evaluate(QvIndexStore& store, const std::string& file) const;

 private:
  std::string name_;
  bool ignoreCase_ = false;
  bool prefixes_ = false;
  std::uint32_t mask_ = 0xFFFFFFFF;
  std::string positionFile_;
  int line_ = 0, column_ = 0;
  bool positionSet_ = false;
  std::vector<int> sort_ = {7};
  std::string relativeClass_;
};

class QvIterator : public HVObject {
  HV_CLASS(QvIterator, HVObject)
 public:
  void makeEmpty() { items_.clear(), at_ = 0; }
  HVValue next() { return at_ < items_.size() ? items_[at_++] : HVValue(); }
  std::int64_t numItems() { return std::int64_t(items_.size()); }
  HVArray symbolArray() { return items_; }
  void add(const HVValue& v) { items_.push_back(v); }

 private:
  HVArray items_;
  size_t at_ = 0;
};

// What a project and a file scope share: queries over a store.
class QvScope : public HVObject {
  HV_CLASS(QvScope, HVObject)
 public:
  QvScope() = default;
  QvScope(HVRef<QvProject> project, std::string file) : project_(std::move(project)), file_(std::move(file)) {}
  HVArray batchQueryResults(HVObject* query);
  HVArray evaluateQuery(HVObject* query);
  std::int64_t evaluateQueryInto(const HVArray& a);
  void performQueryNotifying(const HVArray& a);
  HVRef<QvProject> toplevelProject();

 protected:
  std::vector<QvSymbolInfo> run(HVObject* query);
  HVRef<QvProject> project_;
  std::string file_;
};

class QvSource : public HVObject {
  HV_CLASS(QvSource, HVObject)
 public:
  QvSource() = default;
  QvSource(QvProject* project, std::string path) : project_(project), path_(std::move(path)) {}
  void loadInBackground(bool flag);
  HVRef<QvProject> toplevelProject();
  HVRef<QvScope> strictFileScope();
  HVArray symbolsEnclosingPoint(const HVArray& lineColumn);
  std::string baseFileName();
  std::string fileName() { return path_; }
  std::int64_t lastKnownModifiedTime();
  void fileContentsChanged(const HVArray& a);

 private:
  QvProject* project_ = nullptr;  // the project holds its sources
  std::string path_;
};

class QvProject : public HVObject {
  HV_CLASS(QvProject, HVObject)
 public:
  QvProject() = default;
  QvProject(QvServer* server, std::string projectFile, QvProject* super);
  ~QvProject() override;

  bool isValid() const { return store_ && store_->isOpen(); }
  std::string projectName();
  std::string projectPath() { return projectFile_; }
  HVValue owningSuperProject();
  std::string computeProjectFlags();
  void loadProjectDataInBackground(const HVArray& flags);
  bool isLoading();
  HVArray batchQueryResults(HVObject* query) { return scope()->batchQueryResults(query); }
  HVArray evaluateQuery(HVObject* query) { return scope()->evaluateQuery(query); }
  std::int64_t evaluateQueryInto(const HVArray& a) { return scope()->evaluateQueryInto(a); }
  void performQueryNotifying(const HVArray& a) { scope()->performQueryNotifying(a); }
  HVArray fileNameList();
  std::int64_t fileNameListChangeCount();
  void projectFileHasChanged();
  HVArray traverse(const HVArray& idAndRelation);
  HVArray referencesTo(const HVArray& symbolAndOrder);
  HVArray symbolsInFile(std::string file);
  HVArray errorsInFile(std::string file);
  std::int64_t symbolCount() { return top()->store().symbolCount(); }
  HVRef<QvProject> toplevelProject() { return HVRef<QvProject>(top()); }

  QvIndexStore& store() { return *store_; }
  HVRef<QvSource> sourceFor(const std::string& path);
  QvProject* top();
  // Indexes the files (translation units) on the workers; with force, even
  // when current. The top project does the work for its subprojects.
  void index(std::vector<std::string> units, bool force, bool reportProject);
  // Waits until no indexing is left (for tests and shutdown).
  void waitUntilIdle();

 private:
  HVRef<QvScope> scope();
  void readProject();
  void worker();
  void indexUnit(const std::string& unit, bool force);
  void finishRun();

  QvServer* server_ = nullptr;
  std::string projectFile_;
  std::string dir_;
  QvProject* super_ = nullptr;
  std::vector<HVRef<QvProject>> subprojects_;
  std::unique_ptr<QvIndexStore> store_;
  QvPathCache paths_;
  std::string flags_;
  std::string name_;
  std::vector<std::string> units_;  // translation units of this project and its subprojects
  std::vector<std::string> headers_;
  std::map<std::string, HVRef<QvSource>> sources_;

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::pair<std::string, bool>> queue_;
  int busy_ = 0;
  bool reportProject_ = false;
  bool bulkLoad_ = false;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  std::set<std::string> writtenThisRun_;
  struct Written;
  std::mutex writeLock_;
  std::vector<std::unique_ptr<Written>> toWrite_;
  bool writing_ = false;
  std::vector<QvIndexError> runErrors_;
};

class QvServer : public HVObject {
  HV_CLASS(QvServer, HVObject)
 public:
  QvServer();
  ~QvServer() override;
  HVRef<QvSymbolQuery> newSymbolQuery() { return HVMake<QvSymbolQuery>(); }
  HVRef<QvIterator> newIterator() { return HVMake<QvIterator>(); }
  HVRef<QvSymbolSortOrder> newSortOrder(const HVArray& criteria);
  HVValue openProject(std::string path);
  HVValue openSourceForInProject(const HVArray& a);
  void addDelegate(HVObject* delegate);
  void removeDelegate(HVObject* delegate);
  void shutdown(HVObject* delegate);
  std::int64_t processIdentifier();

  // Sends a one-way callback to every live delegate.
  void tellDelegates(const char* selector, const HVValue& arg);
  // The number of workers a project starts.
  static int workerCount();

 private:
  std::mutex lock_;
  std::map<std::string, HVRef<QvProject>> projects_;
  std::vector<HVRef<HVObject>> delegates_;
};
